# A system without a conversion to Shift-JIS (a library loaded into the
# program takes it away): nothing starts but on a Shift-JIS terminal.
add_library(no_cp932_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_cp932_preload.cc)
target_link_libraries(no_cp932_preload PRIVATE ${CMAKE_DL_LIBS})
velnordm_driven_test(no_converter_test STARTS velnordm no_cp932_preload
  DEFINITIONS NO_CP932_PRELOAD="$<TARGET_FILE:no_cp932_preload>")
