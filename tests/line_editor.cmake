# The line editor of the line prompts, through a pseudo-terminal and tmux.
add_executable(line_editor_e2e_test line_editor_e2e_test.cc)
target_link_libraries(line_editor_e2e_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(line_editor_e2e_test velnordm)
gtest_discover_tests(line_editor_e2e_test DISCOVERY_TIMEOUT 30)
