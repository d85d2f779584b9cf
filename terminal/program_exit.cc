// The process ends here.
#include <cstdlib>

#include "terminal/program_exit.h"

void exit_process(int status) { std::_Exit(status); }
