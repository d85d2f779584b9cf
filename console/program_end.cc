#include "console/program_end.h"

#include <unistd.h>

#include "console/console.h"
#include "console/terminal.h"

namespace {

/// A record is being entered.
bool record_unfinished = false;

[[noreturn]] void finish(int status) {
  terminal_restore();
  exit_process(status);
}

}  // namespace

void end_program(int status) {
  flush_output();
  finish(status);
}

void end_program_abruptly(int status) { finish(status); }

void end_program_at_end_of_input() { end_program(record_unfinished ? 1 : 0); }

void mark_record_unfinished() { record_unfinished = true; }

void clear_record_unfinished() { record_unfinished = false; }
