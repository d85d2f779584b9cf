#include "console/program_end.h"

#include <unistd.h>

#include "console/terminal.h"
#include "console/terminal_output.h"

namespace {

// The status of an end of input at a key read.
int end_of_input_status = 0;

[[noreturn]] void finish(int status) {
  terminal_restore();
  exit_process(status);
}

}  // namespace

void end_program(int status) {
  output_flush();
  finish(status);
}

void end_program_abruptly(int status) { finish(status); }

void end_program_at_end_of_input() { end_program(end_of_input_status); }

void set_end_of_input_status(int status) { end_of_input_status = status; }
