# Cyrillic line input, driven key by key through a small probe program.
add_executable(cyrillic_probe cyrillic_probe.cc)
target_link_libraries(cyrillic_probe PRIVATE console)

add_executable(cyrillic_input_test cyrillic_input_test.cc)
target_link_libraries(cyrillic_input_test PRIVATE pty_driver GTest::gtest_main)
target_compile_definitions(cyrillic_input_test PRIVATE
  CYRILLIC_PROBE="$<TARGET_FILE:cyrillic_probe>")
add_dependencies(cyrillic_input_test cyrillic_probe)
gtest_discover_tests(cyrillic_input_test DISCOVERY_TIMEOUT 30)
