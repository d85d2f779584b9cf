# Cyrillic line input, driven key by key through a small probe program.
add_executable(cyrillic_probe cyrillic_probe.cc)
target_link_libraries(cyrillic_probe PRIVATE console)

velnordm_driven_test(cyrillic_input_test STARTS cyrillic_probe
  DEFINITIONS CYRILLIC_PROBE="$<TARGET_FILE:cyrillic_probe>")
