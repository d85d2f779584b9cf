// The terminal's way in over a byte string, as events and lines, and a
// platform under the terminal's way out that shows nothing: a terminal
// or a stream that speaks Shift-JIS, whose output goes nowhere.
#include "fuzz/fake_terminal.h"

#include <cstring>
#include <string>

#include "text/byte_rules.h"
#include "terminal/platform.h"
#include "terminal/terminal.h"
#include "terminal/terminal_output.h"

namespace {

// The readers below share this position: each takes bytes by moving input on and input_left down
// by the same amount. The bytes are not copied, so the caller's buffer must outlive the reading.
const uint8_t* input;
size_t input_left;
size_t part_bytes = 1;
bool ff_unstorable;
int columns = 0;
Recoder shift_jis;

}  // namespace

PlatformText platform_taken = [] {
  PlatformText t;
  t.codeset = "SHIFT_JIS";
  t.input = &shift_jis;
  t.output = &shift_jis;
  return t;
}();

void fake_terminal_input(const uint8_t* data, size_t size, size_t part_size, bool unstorable_ff) {
  input = data;
  input_left = size;
  // A size of 0 becomes 1, so that terminal_read_line keeps at least the first byte of a line.
  part_bytes = part_size > 0 ? part_size : 1;
  ff_unstorable = unstorable_ff;
}

size_t fake_terminal_left() { return input_left; }

void terminal_start() { output_start(); }

void fake_terminal_console(bool console, int columns_now) {
  platform_taken.input_is_console = console;
  columns = columns_now;
}

int fake_terminal_columns() { return columns; }

// The bytes FF 61 62 FF give a paste of "ab" and move *data on by 4. A paste without its closing
// 0xFF takes the rest of the bytes.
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
    // A lead byte or 0x00 at the very end has no partner and becomes a key of one byte, so n stays
    // within *left.
    if ((p[0] == 0x00 || is_sjis_lead(p[0])) && *left > 1) n = 2;
    // The length is passed along because the first byte may be 0x00, which would end a C string.
    e.bytes.assign(reinterpret_cast<const char*>(p), n);
  }
  *data += n;
  *left -= n;
  return e;
}

KeyEvent terminal_read_event() {
  if (platform_taken.input_is_console) {
    KeyEvent e = fake_terminal_event(&input, &input_left);
    // The width shrinks before the event is handed out, so a caller that then asks for the columns
    // gets the new number. It stops at 1, and an unknown width of 0 stays 0.
    if (e.kind == KeyEvent::Resized && columns > 1) --columns;
    return e;
  }
  // On a stream each byte is a key of its own: 0xFF and 0xFE mean nothing special, and lead bytes
  // are not paired.
  KeyEvent e;
  if (input_left == 0) return e;
  --input_left;
  e.kind = KeyEvent::Key;
  e.bytes = std::string(1, static_cast<char>(*input++));
  return e;
}

bool terminal_stream_key(char& key) {
  if (platform_taken.input_is_console || input_left == 0) return false;
  --input_left;
  key = static_cast<char>(*input++);
  return true;
}

// The line end counts towards part_bytes. With 3, "ab\n" comes whole as Line, while "abc\n" gives
// "abc" and Cut.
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
  // This looks at the kept part alone, so a 0xFF among the dropped bytes does not matter. It also
  // goes before Cut, and the line is consumed either way.
  if (ff_unstorable && line.find('\xFF') != std::string::npos) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

void terminal_restore() {}

void terminal_check_signals() {}

// The platform.

void platform_start() {}

void platform_key_mode() {}

void platform_give_back() {}

PlatformRead platform_read(char*, size_t size, size_t& got, int, bool) {
  got = 0;
  return size == 0 ? PlatformRead::Timeout : PlatformRead::End;
}

PlatformRead platform_read_records(std::vector<ConsoleRecord>&) { return PlatformRead::End; }

void platform_write(const char*, size_t) {}

void platform_hand_over() {}

void platform_note_row_start(bool) {}

bool platform_answers() { return false; }

int platform_columns() { return columns; }

bool platform_ending_signal() { return false; }

void platform_check_signals() {}

std::string platform_system_text(const char* shift_jis) { return shift_jis; }

bool platform_text_from_system(const std::string& system, std::string& sjis) {
  sjis = system;
  return true;
}

std::string terminal_text_from_system(const std::string& system) { return system; }

ConsoleCell platform_measure(const std::string&) { return {-1, -1}; }

bool platform_cursor(ConsoleCell&, ConsoleCell&) { return false; }

void platform_set_cursor(ConsoleCell) {}

void platform_blank(ConsoleCell, unsigned long) {}
