// The end of the process, for the fuzz targets: an exception, so that the
// fuzzer's process goes on (program_fuzz_end.cc).
#ifndef VELNORDM_FUZZ_PROGRAM_EXIT_H_
#define VELNORDM_FUZZ_PROGRAM_EXIT_H_

/// Thrown where the program would leave the process.
struct ProgramExit {
  int status;
};

#endif  // VELNORDM_FUZZ_PROGRAM_EXIT_H_
