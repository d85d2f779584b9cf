# A system without a conversion to Shift-JIS (a library loaded into the
# program takes it away): nothing starts but on a Shift-JIS terminal.
add_library(no_cp932_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_cp932_preload.cc)
target_link_libraries(no_cp932_preload PRIVATE ${CMAKE_DL_LIBS})
add_executable(no_converter_test ${CMAKE_CURRENT_LIST_DIR}/no_converter_test.cc)
target_link_libraries(no_converter_test PRIVATE pty_driver GTest::gtest_main)
target_compile_definitions(no_converter_test PRIVATE NO_CP932_PRELOAD="$<TARGET_FILE:no_cp932_preload>")
add_dependencies(no_converter_test velnordm no_cp932_preload)
gtest_discover_tests(no_converter_test DISCOVERY_TIMEOUT 30)
