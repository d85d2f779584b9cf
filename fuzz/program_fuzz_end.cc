// The process end of the fuzz builds: the program's end throws instead.
#include "terminal/program_exit.h"
#include "fuzz/program_exit.h"

void exit_process(int status) { throw ProgramExit{status}; }
