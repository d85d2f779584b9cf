// The console's platform layer over a byte string.
#include "fuzz/fake_terminal.h"

#include <cstring>
#include <string>

#include "text/byte_rules.h"
#include "terminal/terminal.h"

namespace {

const uint8_t* input;
size_t input_left;
size_t part_bytes = 1;
bool ff_unstorable;
bool is_console = false;
int columns = 0;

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

void fake_terminal_console(bool console, int columns_now) {
  is_console = console;
  columns = columns_now;
}

int fake_terminal_columns() { return columns; }

KeyEvent fake_terminal_event(const uint8_t** data, size_t* left) {
  KeyEvent e;
  if (*left == 0) return e;
  const uint8_t* p = *data;
  size_t n = 1;
  if (p[0] == 0xFF) {
    e.kind = KeyEvent::Paste;
    while (n < *left && p[n] != 0xFF) e.bytes += static_cast<char>(p[n++]);
    if (n < *left) ++n;
  } else if (p[0] == 0xFD) {
    e.kind = KeyEvent::Continued;
  } else if (p[0] == 0xFE) {
    e.kind = KeyEvent::Resized;
  } else {
    e.kind = KeyEvent::Key;
    if ((p[0] == 0x00 || is_sjis_lead(p[0])) && *left > 1) n = 2;
    e.bytes.assign(reinterpret_cast<const char*>(p), n);
  }
  *data += n;
  *left -= n;
  return e;
}

KeyEvent terminal_read_event() {
  if (is_console) {
    KeyEvent e = fake_terminal_event(&input, &input_left);
    if (e.kind == KeyEvent::Resized && columns > 1) --columns;
    return e;
  }
  KeyEvent e;
  if (input_left == 0) return e;
  --input_left;
  e.kind = KeyEvent::Key;
  e.bytes = std::string(1, static_cast<char>(*input++));
  return e;
}

bool terminal_stream_key(char& key) {
  if (is_console || input_left == 0) return false;
  --input_left;
  key = static_cast<char>(*input++);
  return true;
}

size_t terminal_read_block(char* buffer, size_t size) {
  size_t n = size < input_left ? size : input_left;
  std::memcpy(buffer, input, n);
  input += n;
  input_left -= n;
  return n;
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

void terminal_hand_over() {}

void terminal_write_raw(const char*, size_t) {}

void terminal_write_file_text(const char*, size_t) {}

void terminal_write_key(const char*, size_t) {}

bool terminal_input_is_console() { return is_console; }

int terminal_columns() { return columns; }

int terminal_char_width(const std::string& sjis) { return sjis.size() == 2 ? 2 : 1; }

void terminal_show(const std::string&) {}

void terminal_move_cursor(int, int, int) {}

void terminal_clear_below() {}

bool terminal_output_is_console() { return false; }

std::string terminal_system_text(const char* shift_jis) { return shift_jis; }

std::string terminal_text_from_system(const std::string& system) { return system; }

void terminal_note_read() {}

void terminal_show_again() {}

void terminal_restore() {}

void terminal_check_signals() {}
