# The program's arguments: --help, --version and the others.
add_executable(arguments_test ${CMAKE_CURRENT_LIST_DIR}/arguments_test.cc)
target_link_libraries(arguments_test PRIVATE pty_driver GTest::gtest_main)
target_compile_definitions(arguments_test PRIVATE VELNORDM_VERSION="${PROJECT_VERSION}")
add_dependencies(arguments_test velnordm)
gtest_discover_tests(arguments_test DISCOVERY_TIMEOUT 30)
