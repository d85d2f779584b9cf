# Broken standard output, word files that are no ordinary files or hold odd
# bytes, overlong lines of input.
add_executable(odd_files_test ${CMAKE_CURRENT_LIST_DIR}/odd_files_test.cc)
target_link_libraries(odd_files_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(odd_files_test velnordm)
gtest_discover_tests(odd_files_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
