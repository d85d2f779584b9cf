// The console's platform layer and the program's end, over a byte string.
#include "fuzz/fake_terminal.h"

#include <cstring>
#include <string>

#include "console/program_end.h"
#include "console/terminal.h"

namespace {

const uint8_t* input;
size_t input_left;
size_t part_bytes = 1;
bool ff_unstorable;

}  // namespace

void fake_terminal_input(const uint8_t* data, size_t size, size_t part_size, bool unstorable_ff) {
  input = data;
  input_left = size;
  part_bytes = part_size > 0 ? part_size : 1;
  ff_unstorable = unstorable_ff;
}

size_t fake_terminal_left() { return input_left; }

void terminal_start() {}

int terminal_read_key() {
  if (input_left == 0) return -1;
  --input_left;
  return *input++;
}

ConsoleLine terminal_read_line(std::string& line) {
  line.clear();
  if (input_left == 0) return ConsoleLine::End;
  // The whole line goes; of a line longer than part_bytes the first part
  // is kept.
  bool cut = false;
  for (;;) {
    unsigned char b = *input++;
    --input_left;
    if (line.size() < part_bytes)
      line += static_cast<char>(b);
    else
      cut = true;
    if (b == '\n' || input_left == 0) break;
  }
  if (ff_unstorable && line.find('\xFF') != std::string::npos) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

void terminal_write(const char*, size_t) {}

bool terminal_output_is_console() { return false; }

std::string terminal_system_text(const char* shift_jis) { return shift_jis; }

void terminal_restore() {}

void terminal_check_signals() {}

void end_program(int status) { throw FakeProgramEnd{status}; }

void end_program_abruptly(int status) { throw FakeProgramEnd{status}; }

void end_program_at_end_of_input() { throw FakeProgramEnd{0}; }

void mark_record_unfinished() {}

void clear_record_unfinished() {}
