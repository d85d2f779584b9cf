#include "console/console.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/editor_terminal.h"
#include "console/line_editor.h"
#include "console/program_end.h"
#include "terminal/terminal.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"

namespace {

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

enum class Fetch { Byte, End, Unstorable, TooLong };

// A line typed at the terminal through the program's line editor, taken as
// the console takes a typed line: with its newline behind it.
void edit_terminal_line(size_t capacity, LineKind kind) {
  output_pass_on();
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
        keys_ahead = std::move(e.bytes);
        break;
      case KeyEvent::Paste:
        if (pasted) {
          *pasted = e.bytes;
          return true;
        }
        output_put(KeyBell);
        output_written();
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

void console_start() {
  terminal_start();
  give_terminal_back_on_uncaught_errors();
}

void flush_output() { output_flush(); }

unsigned char read_key_raw() {
  output_written();
  next_key_event();
  terminal_note_read();
  return take_key_byte();
}

KeyOrPaste read_key_or_paste() {
  output_written();
  KeyOrPaste got;
  got.pasted = next_key_event(&got.text);
  if (!got.pasted) got.key = take_key_byte();
  return got;
}

unsigned char read_key_echo(AfterKey after) {
  bool console = terminal_output_is_console();
  // A key of a stream already read, echoed to a file or a pipe: the bytes
  // themselves.
  char typed;
  if (!console && keys_ahead.empty() && terminal_stream_key(typed)) {
    output_put(static_cast<unsigned char>(typed));
    return static_cast<unsigned char>(typed);
  }
  if (console) output_pass_on();
  // Keys typed ahead are read two at a time where the second is surely
  // the program's, one at a time where it may be the shell's or another
  // program's.
  set_input_read_limit(after == AfterKey::AnotherKey ? kLongestKeyRead : 1);
  next_key_event();
  set_input_read_limit(1);
  // A character typed is one key: shown once, its lead byte given.  Of a
  // key without a character each byte is a key of its own.
  size_t length = keys_ahead.size() == 2 && keys_ahead[0] != KeyNone ? 2 : 1;
  unsigned char key = static_cast<unsigned char>(keys_ahead[0]);
  if (!console) {
    // The bytes themselves.
    output_put_made_text(keys_ahead.data(), length);
    keys_ahead.erase(0, length);
    return key;
  }
  // On the console a control key is shown, never obeyed.
  output_pass_on();
  terminal_write_key(keys_ahead.data(), length);
  keys_ahead.erase(0, length);
  terminal_note_read();
  return key;
}

LineResult read_line(char* buffer, size_t capacity, LineKind kind) {
  output_written();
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
    // A name or a command line for the system ends at a NUL: one that holds
    // a NUL would reach the system as less than was typed.
    if (b == 0 && (kind == LineKind::FileName || kind == LineKind::CommandLine)) {
      drop_rest_of_line();
      return refuse(buffer, "A name or a command line holds no NUL.\a");
    }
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
  if (c == '\n') output_put_line_end();
  else output_put(c);
  output_written();
}

void write_text(const char* text) {
  output_put_text(text);
  output_written();
}

void write_made_text(const char* bytes, size_t n) { output_write_made_text(bytes, n); }

void write_file_text(const char* text, size_t n) { output_write_file_text(text, n); }

void write_line(const char* text) {
  output_put_text(text);
  output_put_line_end();
  output_written();
}

void write_formatted(const char* format, std::initializer_list<const char*> texts) {
  const char* const* next = texts.begin();
  for (const char* p = format; *p;) {
    const char* mark = std::strstr(p, "%s");
    if (!mark) {
      output_put_text(p);
      break;
    }
    output_put_text(p, static_cast<size_t>(mark - p));
    if (next != texts.end()) output_put_text(*next++);
    p = mark + 2;
  }
  output_written();
}

void restore_terminal() { terminal_restore(); }

void check_signals() { terminal_check_signals(); }

std::string text_from_system(const std::string& system) { return terminal_text_from_system(system); }
