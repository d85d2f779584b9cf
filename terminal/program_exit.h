// The last step of every end of the program.  One implementation leaves
// the process (program_exit.cc); the fuzz targets link one that throws.
#ifndef VELNORDM_TERMINAL_PROGRAM_EXIT_H_
#define VELNORDM_TERMINAL_PROGRAM_EXIT_H_

/// Leaves the process with status.
[[noreturn]] void exit_process(int status);

#endif  // VELNORDM_TERMINAL_PROGRAM_EXIT_H_
