// The whole program run in the fuzzer's own process: its end becomes an
// exception (program_exit.h), its files stay inside a scratch folder.
#ifndef VELNORDM_FUZZ_PROGRAM_FUZZ_H_
#define VELNORDM_FUZZ_PROGRAM_FUZZ_H_

#include <string>

#include "fuzz/program_exit.h"

/// The folder every file name of the program is taken into.
extern std::string fuzz_scratch_folder;

/// Sets up the console as the program's start does, once.
void fuzz_terminal_start();

/// Gets the console ready for a new run on a pipe whose other end speaks
/// UTF-8 (utf8) or Shift-JIS.
void fuzz_terminal_reset(bool utf8);

#endif  // VELNORDM_FUZZ_PROGRAM_FUZZ_H_
