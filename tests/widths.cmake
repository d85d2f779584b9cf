# Widths of ambiguous characters measured where the terminal can tell.
velnordm_driven_test(widths_test STARTS velnordm cyrillic_probe
  DEFINITIONS CYRILLIC_PROBE="$<TARGET_FILE:cyrillic_probe>")
