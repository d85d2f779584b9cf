#include "console/program_end.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "terminal/platform.h"
#include "terminal/terminal.h"
#include "terminal/terminal_output.h"

namespace {

// The status of an end of input at a key read.
int end_of_input_status = 0;

[[noreturn]] void finish(int status) {
  terminal_restore();
  exit_process(status);
}

// The handler of errors nothing catches that was set before ours.
std::terminate_handler handler_before = nullptr;

// An error nothing catches: the terminal is given back (its settings,
// bracketed paste off) through the one way it is always given back, the
// cursor first at the start of a fresh row, as the end on a signal leaves
// it.  What was gathered for a file or a pipe is dropped, as after a
// signal.  Nothing here asks for memory: it may be what ran out.
[[noreturn]] void terminate_giving_terminal_back() {
  static bool once = false;
  if (!once) {
    once = true;
    if (terminal_output_is_console() && !(row_shown().empty() && row_whole())) platform_write("\r\n", 2);
    terminal_restore();
  }
  if (handler_before) handler_before();
  std::abort();
}

}  // namespace

void end_program(int status) {
  output_flush();
  finish(status);
}

void end_program_abruptly(int status) { finish(status); }

void end_program_at_end_of_input() { end_program(end_of_input_status); }

void set_end_of_input_status(int status) { end_of_input_status = status; }

void give_terminal_back_on_uncaught_errors() {
  std::terminate_handler before = std::set_terminate(terminate_giving_terminal_back);
  if (before != terminate_giving_terminal_back) handler_before = before;
}
