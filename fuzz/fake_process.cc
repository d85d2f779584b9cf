// The command interpreter, for the fuzzer: nothing is run.  A command line
// ending in x stands for an interpreter that cannot be started.
#include "app/command_line.h"

std::string default_interpreter() { return "/bin/sh"; }

bool run_interpreter(const std::string&, const std::string* command) {
  return !command || command->empty() || command->back() != 'x';
}
