# Widths of ambiguous characters measured where the terminal can tell.
add_executable(widths_test ${CMAKE_CURRENT_LIST_DIR}/widths_test.cc)
target_link_libraries(widths_test PRIVATE pty_driver GTest::gtest_main)
target_compile_definitions(widths_test PRIVATE CYRILLIC_PROBE="$<TARGET_FILE:cyrillic_probe>")
add_dependencies(widths_test velnordm cyrillic_probe)
gtest_discover_tests(widths_test DISCOVERY_TIMEOUT 30)
