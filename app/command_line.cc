#include "app/command_line.h"

#include <stdlib.h>

#include "console/console.h"
#include "console/program_end.h"

namespace {

constexpr unsigned kCommandSize = 256;  // 255 bytes of command and the NUL

}  // namespace

bool run_command_line() {
  write_text("Command line: ");
  char line[kCommandSize];
  if (read_line(line, sizeof line, LineKind::CommandLine) == LineResult::Refused) return false;
  const char* comspec = getenv("COMSPEC");
  std::string interpreter = comspec && *comspec ? comspec : default_interpreter();
  std::string command = system_text(line);
  flush_output();
  restore_terminal();
  if (!run_interpreter(interpreter, line[0] ? &command : nullptr)) {
    write_formatted("Can't start \"%s\".\a\n", {text_from_system(interpreter).c_str()});
    end_program(1);
  }
  // A signal that came while the interpreter ran ends the program now.
  check_signals();
  return true;
}
