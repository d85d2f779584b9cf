# Hostile input and hard faults: the file model, the soak, signals at every
# prompt, broken output and word files that are no ordinary files.
add_executable(hardening_test ${CMAKE_CURRENT_LIST_DIR}/hardening_test.cc)
target_link_libraries(hardening_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(hardening_test velnordm)
gtest_discover_tests(hardening_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
