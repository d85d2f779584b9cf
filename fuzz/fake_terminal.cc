// The console's platform layer over a byte string.
#include "fuzz/fake_terminal.h"

#include <cstring>
#include <string>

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

void terminal_restart() {}

KeyEvent terminal_read_event() {
  KeyEvent e;
  if (input_left == 0) return e;
  --input_left;
  e.kind = KeyEvent::Key;
  e.bytes = std::string(1, static_cast<char>(*input++));
  return e;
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

void terminal_write_file_text(const char*, size_t) {}

bool terminal_input_is_console() { return false; }

bool terminal_output_is_console() { return false; }

std::string terminal_system_text(const char* shift_jis) { return shift_jis; }

void terminal_restore() {}

void terminal_check_signals() {}
