# Keys at single-key prompts, pasted text, stop and continue, and the
# terminal given back: through a pseudo-terminal.
add_executable(keys_test ${CMAKE_CURRENT_LIST_DIR}/keys_test.cc)
target_link_libraries(keys_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(keys_test velnordm)
# A paste whose end never comes waits out the 5 s a paste may pause, and
# so does the paste delayed past it: those tests carry the label slow.
set(keys_slow "Paste.AtTheMenuNothingRuns:Paste.ADelayedPasteRunsNothing")
gtest_discover_tests(keys_test TEST_FILTER "-${keys_slow}" DISCOVERY_TIMEOUT 30)
gtest_discover_tests(keys_test TEST_FILTER "${keys_slow}" DISCOVERY_TIMEOUT 30 PROPERTIES LABELS slow)

# The driver of these tests gives back every pty it opens.
add_executable(pty_driver_test ${CMAKE_CURRENT_LIST_DIR}/pty_driver_test.cc)
target_link_libraries(pty_driver_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(pty_driver_test velnordm)
gtest_discover_tests(pty_driver_test DISCOVERY_TIMEOUT 30)
