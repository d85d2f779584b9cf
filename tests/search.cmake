# The search dialogs, end to end.
add_executable(search_test ${CMAKE_CURRENT_LIST_DIR}/search_test.cc)
target_link_libraries(search_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(search_test velnordm)
gtest_discover_tests(search_test DISCOVERY_TIMEOUT 30)
