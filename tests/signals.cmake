# Signals and a terminal that hangs up, at every kind of prompt; a signal
# in the middle of a long search.
add_library(no_terminal_name_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_terminal_name_preload.cc)
velnordm_driven_test(signals_test STARTS velnordm no_terminal_name_preload
  DEFINITIONS NO_TERMINAL_NAME_PRELOAD="$<TARGET_FILE:no_terminal_name_preload>")
