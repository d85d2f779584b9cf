// Fuzzes read_cyrillic_line with arbitrary key streams.  The first byte
// picks the buffer's capacity (0 to 39); the buffer is allocated with exactly
// that size, so the address sanitizer catches any write behind it.  The
// console is replaced here: keys come from the input, and what is written
// goes onto a model of a Shift-JIS console line; some keys are pastes.  After every line that
// gives a text, the text must be well formed and the line must show exactly
// that text, with the cursor behind it; the cursor never moves into the
// prompt.  A control byte shown as ^ and a letter is rubbed out one column
// only, so lines where one was typed skip the comparison of the display.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/cyrillic_input.h"
#include "text/byte_rules.h"

namespace {

struct EndOfKeys {};

const uint8_t* keys;
size_t keys_left;
bool control_typed;  // a key stored as a control byte came in this line

// The console line: one byte per column, as a Shift-JIS console holds it.
std::string screen;
size_t cursor;

void check(bool ok) {
  if (!ok) std::abort();
}

// What a stored text looks like on a Shift-JIS console.
std::string shown_as(const unsigned char* text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = text[i];
    if (is_sjis_lead(c)) {
      check(i + 1 < n && is_sjis_trail(text[i + 1]));
      out += static_cast<char>(c);
      out += static_cast<char>(text[++i]);
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    } else if (c < 0x1B) {
      check(c != 0 && c != KeyCtrlC && c != KeyBackspace && c != KeyEnter && c != KeyCtrlZ);
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else {
      out += '.';
    }
  }
  return out;
}

}  // namespace

unsigned char read_key_raw() {
  if (keys_left == 0) throw EndOfKeys{};
  --keys_left;
  unsigned char key = *keys++;
  if (key < 0x20 && key != KeyNone && key != KeyCtrlC && key != KeyBackspace &&
      key != KeyEnter && key != KeyCtrlZ)
    control_typed = true;
  return key;
}

// A key 0xFF in the stream is a paste: the next byte (mod 16) tells how
// many of the bytes after it were pasted.
KeyOrPaste read_key_or_paste() {
  KeyOrPaste got;
  if (keys_left >= 2 && keys[0] == 0xFF) {
    size_t n = keys[1] % 16;
    keys += 2;
    keys_left -= 2;
    if (n > keys_left) n = keys_left;
    got.pasted = true;
    got.text.assign(reinterpret_cast<const char*>(keys), n);
    keys += n;
    keys_left -= n;
    return got;
  }
  got.key = read_key_raw();
  return got;
}

void write_char(unsigned char c) {
  if (c == KeyBell || c == KeyNewline) return;
  if (c == KeyBackspace) {
    check(cursor > 0);
    --cursor;
    return;
  }
  if (cursor == screen.size()) screen += ' ';
  screen[cursor++] = static_cast<char>(c);
}

void write_text(const char* text) {
  while (*text) write_char(static_cast<unsigned char>(*text++));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t capacity = data[0] % 40;
  keys = data + 1;
  keys_left = size - 1;
  try {
    for (;;) {
      screen.clear();
      cursor = 0;
      control_typed = false;
      std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
      std::memset(buffer.get(), 0xA5, capacity);
      LineResult result = read_cyrillic_line(reinterpret_cast<char*>(buffer.get()), capacity);
      if (result != LineResult::Text) continue;
      const unsigned char* end =
          static_cast<const unsigned char*>(std::memchr(buffer.get(), 0, capacity));
      check(end != nullptr);
      std::string shown = shown_as(buffer.get(), static_cast<size_t>(end - buffer.get()));
      if (control_typed) continue;
      check(screen.compare(0, cursor, shown) == 0 && cursor == shown.size());
      check(screen.find_first_not_of(' ', cursor) == std::string::npos);
    }
  } catch (const EndOfKeys&) {
  }
  return 0;
}
