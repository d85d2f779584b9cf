# Broken standard output, word files that are no ordinary files or hold odd
# bytes, overlong lines of input.
velnordm_driven_test(odd_files_test STARTS velnordm TIMEOUT 300)
