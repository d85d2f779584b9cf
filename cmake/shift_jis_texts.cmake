# The program's texts are written in UTF-8 in the sources and kept as
# Shift-JIS (code page 932) in the program, whatever the compiler.  GCC
# recodes string literals itself (-fexec-charset).  Other compilers cannot:
# there every C++ source and header is compiled from a copy in the build
# folder whose plain narrow literals hold Shift-JIS octal escapes, written
# by tools/shift_jis_literals (u8, u, U and L literals and comments stay as
# they are).  Each folder's CMakeLists.txt starts with
# velnordm_shift_jis_texts(), which, once the folder is read, moves its
# targets onto the copies.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELNORDM_COPIES_TEXTS OFF)  # -fexec-charset, in the root CMakeLists.txt
else()
  set(VELNORDM_COPIES_TEXTS ON)
  if(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "cross builds need GCC: the texts' tool runs where it is built")
  endif()
endif()

# The tool where it runs, and where its tests run.
if(NOT CMAKE_CROSSCOMPILING AND (VELNORDM_COPIES_TEXTS OR VELNORDM_TESTS))
  add_subdirectory(tools)
endif()

set(VELNORDM_TEXTS_COPY_DIR ${CMAKE_BINARY_DIR}/shift_jis)

if(VELNORDM_COPIES_TEXTS)
  # The headers, copied once for every target: the folder of the copies
  # comes first in each target's include path.
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*/*.h)
  set(header_copies)
  foreach(header ${headers})
    cmake_path(GET header PARENT_PATH folder)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeCache.txt)
      continue()  # a build folder
    endif()
    set(copy ${VELNORDM_TEXTS_COPY_DIR}/${header})
    file(MAKE_DIRECTORY ${VELNORDM_TEXTS_COPY_DIR}/${folder})
    add_custom_command(OUTPUT ${copy}
      COMMAND shift_jis_literals ${CMAKE_SOURCE_DIR}/${header} ${copy}
      DEPENDS ${CMAKE_SOURCE_DIR}/${header} shift_jis_literals
      COMMENT "Shift-JIS texts of ${header}" VERBATIM)
    list(APPEND header_copies ${copy})
  endforeach()
  add_custom_target(shift_jis_headers DEPENDS ${header_copies})
endif()

# Moves the current folder's targets onto copies of their C++ sources, once
# the folder is read; nothing where the compiler recodes texts itself.
function(velnordm_shift_jis_texts)
  if(VELNORDM_COPIES_TEXTS)
    cmake_language(DEFER CALL velnordm_copy_texts_of_folder)
  endif()
endfunction()

function(velnordm_copy_texts_of_folder)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(copied)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(compiled)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(cc|cpp|cxx)$")
        list(APPEND compiled ${source})
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
                 OUTPUT_VARIABLE absolute)
      cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
      # In this folder's build folder: a source two folders compile has a
      # copy, and a rule, in each.
      set(copy ${CMAKE_CURRENT_BINARY_DIR}/shift_jis/${relative})
      if(NOT copy IN_LIST copied)
        cmake_path(GET copy PARENT_PATH copy_folder)
        file(MAKE_DIRECTORY ${copy_folder})
        add_custom_command(OUTPUT ${copy}
          COMMAND shift_jis_literals ${absolute} ${copy}
          DEPENDS ${absolute} shift_jis_literals
          COMMENT "Shift-JIS texts of ${relative}" VERBATIM)
        list(APPEND copied ${copy})
      endif()
      list(APPEND compiled ${copy})
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${compiled})
    target_include_directories(${target} BEFORE PRIVATE ${VELNORDM_TEXTS_COPY_DIR})
    add_dependencies(${target} shift_jis_headers)
  endforeach()
endfunction()
