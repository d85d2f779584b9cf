# Word files kept whole through the real program: instances appending at
# once, instances killed, files changed meanwhile, links at the backup name.
add_executable(word_file_safety_test ${CMAKE_CURRENT_LIST_DIR}/word_file_safety_test.cc)
target_link_libraries(word_file_safety_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(word_file_safety_test velnordm)
gtest_discover_tests(word_file_safety_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
