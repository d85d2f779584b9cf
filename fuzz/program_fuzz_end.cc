// The program's end, with _exit turned into an exception for the fuzzer.
#include <unistd.h>

#include "fuzz/program_fuzz.h"

#define _exit fuzz_program_exit
#include "console/program_end.cc"
#undef _exit

void fuzz_program_exit(int status) { throw ProgramExit{status}; }

void fuzz_program_end_reset() { clear_record_unfinished(); }
