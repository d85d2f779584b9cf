# Word files kept whole through the real program: instances appending at
# once, instances killed, files changed meanwhile, links at the backup name,
# a file system without locks or with locks that exclude nobody (libraries
# loaded into the program), limits.
add_library(no_locks_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_locks_preload.cc)
add_library(fake_locks_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_locks_preload.cc)
# What bench/torn_records.py loads to measure appends without notes.
add_library(no_notes_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_notes_preload.cc)
add_library(no_unnamed_files_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/no_unnamed_files_preload.cc)
target_link_libraries(no_unnamed_files_preload PRIVATE ${CMAKE_DL_LIBS})
add_executable(word_file_safety_test ${CMAKE_CURRENT_LIST_DIR}/word_file_safety_test.cc)
target_link_libraries(word_file_safety_test PRIVATE pty_driver GTest::gtest_main)
target_compile_definitions(word_file_safety_test PRIVATE
  NO_LOCKS_PRELOAD="$<TARGET_FILE:no_locks_preload>"
  FAKE_LOCKS_PRELOAD="$<TARGET_FILE:fake_locks_preload>"
  NO_UNNAMED_FILES_PRELOAD="$<TARGET_FILE:no_unnamed_files_preload>")
add_dependencies(word_file_safety_test velnordm no_locks_preload fake_locks_preload no_notes_preload no_unnamed_files_preload)
# The copy killed halfway writes and copies a file of 256 MiB twice: its
# time is the disk's; the lock never let go waits out the 10 s the program
# waits for a lock, twice.  Both carry the label slow.
set(word_file_safety_slow "Backup.ACopyKilledHalfwayLeavesNothing:Locks.ALockNeverLetGoEndsInCantWrite")
gtest_discover_tests(word_file_safety_test TEST_FILTER "-${word_file_safety_slow}"
  DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
gtest_discover_tests(word_file_safety_test TEST_FILTER "${word_file_safety_slow}"
  DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS slow)
