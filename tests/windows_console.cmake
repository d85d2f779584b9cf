# velnordm.exe on wine's console in tmux; with VELNORDM_WINDOWS_PROGRAM set
# (.ci/windows does that), skipped otherwise.
add_executable(windows_console_test ${CMAKE_CURRENT_LIST_DIR}/windows_console_test.cc)
target_link_libraries(windows_console_test PRIVATE pty_driver GTest::gtest_main)
gtest_discover_tests(windows_console_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
