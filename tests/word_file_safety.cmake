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
# The copy killed halfway writes and copies a file of 256 MiB twice: its
# time is the disk's; the lock never let go waits out the 10 s the program
# waits for a lock, twice.  Both carry the label slow.
velnordm_driven_test(word_file_safety_test TIMEOUT 300
  STARTS velnordm no_locks_preload fake_locks_preload no_notes_preload no_unnamed_files_preload
  DEFINITIONS
    NO_LOCKS_PRELOAD="$<TARGET_FILE:no_locks_preload>"
    FAKE_LOCKS_PRELOAD="$<TARGET_FILE:fake_locks_preload>"
    NO_UNNAMED_FILES_PRELOAD="$<TARGET_FILE:no_unnamed_files_preload>"
  SLOW "Backup.ACopyKilledHalfwayLeavesNothing:Locks.ALockNeverLetGoEndsInCantWrite")
