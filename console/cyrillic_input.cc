// Russian typed on a Latin keyboard (Russian layout on a JIS keyboard).
//
// Each letter key becomes a lowercase Cyrillic letter of the Shift-JIS
// Cyrillic row (lead byte 0x84) the moment it is typed; every other key is
// stored as it is.  The line is edited here, key by key, without the
// terminal's line editor.
#include "console/cyrillic_input.h"

#include <cstring>

#include "text/byte_rules.h"

namespace {

// Keys of а to н (second bytes 0x70 to 0x7E), in order.
constexpr char kFirstKeys[] = "f,dult];pbqrkvy";
// Keys of о to я (second bytes 0x80 to 0x91), in order.
constexpr char kSecondKeys[] = "jghcnea@wxio[sm:.z";

constexpr unsigned char kCyrillicLead = 0x84;
constexpr unsigned char kFirstSecondByte = 0x70;
constexpr unsigned char kSecondSecondByte = 0x80;

// The line being typed.  The buffer holds count bytes; one byte is always
// kept free for the NUL that Enter stores.
struct LineState {
  unsigned char* buffer;
  size_t capacity;
  size_t count;
  bool no_text;  // a Ctrl-Z was typed: the line gives no text
};

// The second byte of the letter on key, or 0 when key is no letter key.
unsigned char letter_second_byte(unsigned char key) {
  if (key == 0) return 0;
  if (const char* at = std::strchr(kFirstKeys, key))
    return static_cast<unsigned char>(kFirstSecondByte + (at - kFirstKeys));
  if (const char* at = std::strchr(kSecondKeys, key))
    return static_cast<unsigned char>(kSecondSecondByte + (at - kSecondKeys));
  return 0;
}

// True when n more bytes fit, with room left for the NUL of Enter.
bool room_for(const LineState& s, size_t n) {
  return s.capacity > s.count && s.capacity - s.count > n;
}

// True for a byte shown as ^ and a letter, in two columns: a Ctrl key.
bool shown_as_caret(unsigned char c) { return c < KeyEscape; }

// Writes one byte as the user sees it: ^ and a letter for Ctrl keys, a full
// stop for the other control bytes.
void echo_byte(unsigned char c) {
  if (c >= ' ') {
    write_char(c);
  } else if (shown_as_caret(c)) {
    write_char('^');
    write_char(static_cast<unsigned char>(c + 0x40));
  } else {
    write_char('.');
  }
}

// A key without a character: its second byte is dropped.
void refuse_key_without_character() {
  read_key_raw();
  write_char(KeyBell);
}

void cancel_line() {
  write_char('^');
  write_char('C');
  write_char(KeyNewline);
}

// Ctrl-Z: stored like any byte, and the line gives no text.
void end_text(LineState& s) {
  write_char('^');
  write_char('Z');
  s.no_text = true;
  if (room_for(s, 1)) s.buffer[s.count++] = KeyCtrlZ;
}

LineResult finish_line(LineState& s) {
  if (s.capacity > 0) s.buffer[s.count] = '\0';
  write_char(KeyNewline);
  return s.no_text || s.capacity == 0 ? LineResult::NoText : LineResult::Text;
}

// Stores a two-byte character, a NUL behind it, and shows it.
void insert_double(LineState& s, unsigned char lead, unsigned char trail) {
  if (!room_for(s, 2)) {
    write_char(KeyBell);
    return;
  }
  s.buffer[s.count] = lead;
  s.buffer[s.count + 1] = trail;
  s.buffer[s.count + 2] = '\0';
  s.count += 2;
  const char shown[] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
  write_text(shown);
}

void insert_byte(LineState& s, unsigned char c) {
  if (!room_for(s, 1)) {
    write_char(KeyBell);
    return;
  }
  s.buffer[s.count++] = c;
  echo_byte(c);
}

// Pasted text goes in as the text it is, character by character, each
// shown as if typed: Cyrillic stays Cyrillic and no key is turned into a
// letter.  Line ends are dropped; control bytes, characters that cannot be
// stored and what does not fit are left out, with one bell for all.
void insert_pasted(LineState& s, const std::string& text) {
  bool refused = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t n = sjis_whole_char_length(text, i);
    unsigned char trail = n == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
    i += n;
    if (b == KeyEnter || b == KeyNewline) continue;
    if (is_control_character(b) || (n == 1 && is_sjis_lead(b)) || !room_for(s, n)) {
      refused = true;
    } else if (n == 2) {
      insert_double(s, b, trail);
    } else {
      insert_byte(s, b);
    }
  }
  if (refused) write_char(KeyBell);
}

// Where the last character begins.  Characters are counted from the first
// byte: a lead byte and the byte after it are one character.
size_t last_character_start(const LineState& s) {
  size_t start = 0;
  size_t i = 0;
  while (i < s.count) {
    start = i;
    i += sjis_char_length(s.buffer, s.count, i);
  }
  return start;
}

// A stored character takes two columns on the line when it is a two-byte
// character or a Ctrl key shown as ^ and its letter.
bool shown_in_two_columns(const LineState& s, size_t start) {
  return s.count - start == 2 || shown_as_caret(s.buffer[start]);
}

// Backspace blanks every column of the character it removes, so that the
// line shows exactly what is stored.
void delete_last_character(LineState& s) {
  if (s.count == 0) return;
  size_t start = last_character_start(s);
  bool two_columns = shown_in_two_columns(s, start);
  s.count = start;
  s.buffer[s.count] = '\0';
  if (two_columns)
    write_text("\b\b  \b\b");
  else
    write_text("\b \b");
}

// The next key; text pasted meanwhile goes in on the way.
unsigned char next_key(LineState& s) {
  for (;;) {
    KeyOrPaste got = read_key_or_paste();
    if (!got.pasted) return got.key;
    insert_pasted(s, got.text);
  }
}

}  // namespace

LineResult read_cyrillic_line(char* buffer, size_t capacity) {
  LineState s = {reinterpret_cast<unsigned char*>(buffer), capacity, 0, false};
  unsigned char key = next_key(s);
  for (;;) {
    switch (key) {
      case KeyNone:
        refuse_key_without_character();
        break;
      case KeyCtrlC:
        cancel_line();
        return LineResult::NoText;
      case KeyCtrlZ:
        end_text(s);
        break;
      case KeyEnter:
        return finish_line(s);
      case KeyNewline:
        // A line end inside an answer would split its record in two.
        write_char(KeyBell);
        break;
      case KeyBackspace:
        delete_last_character(s);
        break;
      default:
        if (unsigned char second = letter_second_byte(key)) {
          insert_double(s, kCyrillicLead, second);
        } else if (is_sjis_lead(key)) {
          // A two-byte character typed as it is: the next key is its second
          // byte, never a letter key.  A lead byte without one is refused,
          // and the key after it is taken on its own.
          unsigned char trail = read_key_raw();
          if (!is_sjis_trail(trail)) {
            write_char(KeyBell);
            key = trail;
            continue;
          }
          insert_double(s, key, trail);
        } else {
          insert_byte(s, key);
        }
        break;
    }
    key = next_key(s);
  }
}
