# The search's hits: whole characters only, and the same as a plain model
# of the rules over random word files.
velnordm_driven_test(search_hits_test STARTS velnordm TIMEOUT 300)
