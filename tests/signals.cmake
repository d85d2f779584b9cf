# Signals and a terminal that hangs up, at every kind of prompt; a signal
# in the middle of a long search.
add_executable(signals_test ${CMAKE_CURRENT_LIST_DIR}/signals_test.cc)
target_link_libraries(signals_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(signals_test velnordm)
gtest_discover_tests(signals_test DISCOVERY_TIMEOUT 30)
