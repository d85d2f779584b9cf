# Signals and a terminal that hangs up, at every kind of prompt; a signal
# in the middle of a long search.
add_library(no_terminal_name_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_terminal_name_preload.cc)
add_executable(signals_test ${CMAKE_CURRENT_LIST_DIR}/signals_test.cc)
target_link_libraries(signals_test PRIVATE pty_driver GTest::gtest_main)
target_compile_definitions(signals_test PRIVATE
  NO_TERMINAL_NAME_PRELOAD="$<TARGET_FILE:no_terminal_name_preload>")
add_dependencies(signals_test velnordm no_terminal_name_preload)
gtest_discover_tests(signals_test DISCOVERY_TIMEOUT 30)
