#include "console/console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/editor_terminal.h"
#include "console/line_editor.h"
#include "console/program_end.h"
#include "console/terminal.h"

namespace {

// Output is gathered here.  On the console it is handed over at the end of
// every write; to a file or a pipe, in blocks of this size.
constexpr size_t kBlockSize = 1024;

std::string pending_output;

// Standard input as read_line sees it: the last line the console gave,
// how much of it has been consumed, and the end-of-input mark.
struct InputLine {
  std::string delivered;
  size_t consumed = 0;
  bool cut = false;  // the rest of delivered was dropped: the line is too long
  bool ended = false;
};

InputLine input;

// The bytes of the last key event not yet given out: a scan code after its
// 0x00, the second byte of a character.
std::string keys_ahead;

// To a file or a pipe: hands over the whole blocks gathered.
void flush_blocks() {
  if (terminal_output_is_console() || pending_output.size() < kBlockSize) return;
  size_t whole = pending_output.size() / kBlockSize * kBlockSize;
  terminal_write(pending_output.data(), whole);
  pending_output.erase(0, whole);
}

void put(unsigned char c) {
  pending_output += static_cast<char>(c);
  flush_blocks();
}

// Adds the first n bytes of text (n: up to its NUL), each newline as CR LF.
void put_text(const char* text, size_t n = std::string::npos) {
  if (n == std::string::npos) n = std::strlen(text);
  while (n > 0) {
    const void* nl = std::memchr(text, '\n', n);
    size_t run = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : n;
    pending_output.append(text, run);
    if (!nl) break;
    pending_output += "\r\n";
    text += run + 1;
    n -= run + 1;
  }
  flush_blocks();
}

// The end of one write operation: on the console nothing is held back.
void written() {
  if (terminal_output_is_console()) flush_output();
}

enum class Fetch { Byte, End, Unstorable, TooLong };

// A line typed at the terminal through the program's line editor, taken as
// the console takes a typed line: with its newline behind it.
void edit_terminal_line(size_t capacity, LineKind kind) {
  flush_output();
  std::string line;
  EditEnd end = edit_line(line, capacity > 0 ? capacity - 1 : 0, kind);
  if (end == EditEnd::Break) {
    terminal_show("^C\r\n");
    end_program_abruptly(1);
  }
  write_char('\n');
  input.consumed = 0;
  if (end == EditEnd::End) {
    input.delivered.clear();
    input.ended = true;
  } else {
    input.delivered = line + '\n';
  }
}

// The next unconsumed byte of standard input, asking the console for a new
// line when none is left.
Fetch next_input_byte(unsigned char* b, size_t capacity, LineKind kind) {
  while (input.consumed == input.delivered.size()) {
    if (input.cut) {
      input.cut = false;
      return Fetch::TooLong;
    }
    if (input.ended) return Fetch::End;
    if (terminal_input_is_console()) {
      edit_terminal_line(capacity, kind);
      continue;
    }
    // Key bytes not yet taken were typed ahead of the line.
    std::string ahead;
    ahead.swap(keys_ahead);
    ConsoleLine got = terminal_read_line(input.delivered);
    if (!ahead.empty() && got != ConsoleLine::Unstorable) {
      if (got == ConsoleLine::End) got = ConsoleLine::Line;
      input.delivered.insert(0, ahead);
    }
    input.consumed = 0;
    input.cut = got == ConsoleLine::Cut;
    if (got == ConsoleLine::End) {
      input.ended = true;
      return Fetch::End;
    }
    if (got == ConsoleLine::Unstorable) return Fetch::Unstorable;
  }
  *b = static_cast<unsigned char>(input.delivered[input.consumed++]);
  return Fetch::Byte;
}

// Drops the rest of the current line.
void drop_rest_of_line() {
  input.consumed = input.delivered.size();
  input.cut = false;
}

LineResult refuse(char* buffer, const char* why) {
  buffer[0] = '\0';
  terminal_note_read();
  write_line(why);
  return LineResult::Refused;
}

LineResult refuse_too_long(char* buffer, size_t capacity) {
  char why[80];
  std::snprintf(why, sizeof why, "The line is too long: at most %zu bytes.\a", capacity - 1);
  return refuse(buffer, why);
}

// Waits for the next key event; pasted text is never taken as keys: it
// goes whole, with one bell, or into pasted where one is given (true).
bool next_key_event(std::string* pasted = nullptr) {
  while (keys_ahead.empty()) {
    KeyEvent e = terminal_read_event();
    switch (e.kind) {
      case KeyEvent::End:
        end_program_at_end_of_input();
      case KeyEvent::Key:
        keys_ahead = e.bytes;
        break;
      case KeyEvent::Paste:
        if (pasted) {
          *pasted = e.bytes;
          return true;
        }
        put(KeyBell);
        written();
        break;
      case KeyEvent::Continued:
        terminal_show_again();
        break;
      case KeyEvent::Resized:
        break;
    }
  }
  return false;
}

unsigned char take_key_byte() {
  unsigned char key = static_cast<unsigned char>(keys_ahead[0]);
  keys_ahead.erase(0, 1);
  return key;
}

}  // namespace

void console_start() { terminal_start(); }

void flush_output() {
  if (pending_output.empty()) return;
  editor_note_output(pending_output.data(), pending_output.size());
  terminal_write(pending_output.data(), pending_output.size());
  pending_output.clear();
}

unsigned char read_key_raw() {
  written();
  next_key_event();
  terminal_note_read();
  return take_key_byte();
}

KeyOrPaste read_key_or_paste() {
  written();
  KeyOrPaste got;
  got.pasted = next_key_event(&got.text);
  if (!got.pasted) got.key = take_key_byte();
  return got;
}

unsigned char read_key_echo() {
  written();
  next_key_event();
  // A character typed is one key: shown once, its lead byte given.  Of a
  // key without a character each byte is a key of its own.
  bool character = keys_ahead.size() == 2 && keys_ahead[0] != KeyNone;
  std::string echo = keys_ahead.substr(0, character ? 2 : 1);
  unsigned char key = take_key_byte();
  if (character) take_key_byte();
  if (!terminal_output_is_console()) {
    for (char c : echo) put(static_cast<unsigned char>(c));  // the bytes themselves
    return key;
  }
  // On the console a control key is shown, never obeyed.
  flush_output();
  editor_note_output(echo.data(), echo.size());
  terminal_write_key(echo.data(), echo.size());
  terminal_note_read();
  return key;
}

LineResult read_line(char* buffer, size_t capacity, LineKind kind) {
  written();
  size_t stored = 0;
  for (;;) {
    unsigned char b;
    Fetch f = next_input_byte(&b, capacity, kind);
    if (f == Fetch::Unstorable) return refuse(buffer, "Shift-JIS cannot store a character of that line.\a");
    if (f == Fetch::TooLong) return refuse_too_long(buffer, capacity);
    if (f == Fetch::End) break;
    if (b == '\r') continue;
    if (b == KeyCtrlZ) {
      input.ended = true;
      break;
    }
    if (b == '\n') break;
    if (stored + 1 >= capacity) {
      drop_rest_of_line();
      return refuse_too_long(buffer, capacity);
    }
    buffer[stored++] = static_cast<char>(b);
  }
  buffer[stored] = '\0';
  terminal_note_read();
  return stored == 0 && input.ended ? LineResult::NoText : LineResult::Text;
}

void discard_typeahead() {
  drop_rest_of_line();
  input.delivered.clear();
  input.consumed = 0;
  input.ended = false;
}

void write_char(unsigned char c) {
  if (c == '\n') put('\r');
  put(c);
  written();
}

void write_text(const char* text) {
  put_text(text);
  written();
}

void write_file_text(const char* text) {
  if (!terminal_output_is_console()) {
    write_text(text);
    return;
  }
  flush_output();
  put_text(text);
  terminal_write_file_text(pending_output.data(), pending_output.size());
  pending_output.clear();
}

void write_line(const char* text) {
  write_text(text);
  write_char('\n');
}

void write_formatted(const char* format, std::initializer_list<const char*> texts) {
  const char* const* next = texts.begin();
  for (const char* p = format; *p;) {
    const char* mark = std::strstr(p, "%s");
    if (!mark) {
      put_text(p);
      break;
    }
    put_text(p, static_cast<size_t>(mark - p));
    if (next != texts.end()) put_text(*next++);
    p = mark + 2;
  }
  written();
}

void restore_terminal() { terminal_restore(); }

void check_signals() { terminal_check_signals(); }

std::string text_from_system(const std::string& system) { return terminal_text_from_system(system); }
