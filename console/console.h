// Keyboard and display operations that every dialog uses.
//
// All text is Shift-JIS (code page 932), ended by a NUL byte.  Keys are
// single bytes as a DOS keyboard delivers them: a key with a character gives
// its code (Enter 0x0D, Backspace 0x08, Ctrl-C 0x03, Ctrl-Z 0x1A); a key
// without one (cursor, function and Alt keys) arrives as 0x00 and then its
// scan code, each read by a call of its own.
#ifndef VELNORDM_CONSOLE_CONSOLE_H_
#define VELNORDM_CONSOLE_CONSOLE_H_

#include <cstddef>
#include <initializer_list>
#include <string>

#include "console/line_editor.h"
#include "terminal/keys.h"

/// What a line read gave.
enum class LineResult {
  Text,     ///< the buffer holds the line read (maybe the empty text)
  NoText,   ///< the input ended before any byte; the buffer holds ""
  Refused,  ///< the line did not fit or held a character Shift-JIS cannot
            ///< store; a message said so, the line is dropped, the buffer
            ///< holds ""
};

/// Prepares the console for the run: terminal settings, signals, encoding.
void console_start();

/// Waits for the next key and returns it; shows nothing.  Ctrl-C is 0x03.
unsigned char read_key_raw();

/// One key, or text pasted into the terminal.
struct KeyOrPaste {
  bool pasted = false;   ///< text holds what was pasted
  unsigned char key = 0; ///< the key, when nothing was pasted
  /// Pasted text in Shift-JIS; a character Shift-JIS cannot store is a
  /// 0x00 byte.
  std::string text;
};

/// As read_key_raw, but pasted text comes whole, where read_key_raw drops
/// it with a bell.
KeyOrPaste read_key_or_paste();

/// What may follow a key question.
enum class AfterKey {
  Anything,  ///< on this key the program may end or start another program
  AnotherKey,  ///< the program surely reads another key first: the key
               ///< typed after this one may be read from the terminal
               ///< with it
};

/// As read_key_raw, then shows the key byte unchanged where the cursor is.
unsigned char read_key_echo(AfterKey after = AfterKey::Anything);

/// Reads one line into buffer (capacity bytes with the NUL), without its
/// newline; on a terminal through the program's line editor.  CR is
/// dropped; Ctrl-Z (0x1A) ends the input.  A break (Ctrl-C) ends the
/// program with status 1.
LineResult read_line(char* buffer, size_t capacity, LineKind kind = LineKind::Other);

/// Drops the unconsumed rest of the last line read and clears the
/// end-of-input mark, so that the next read_line waits for a new line.
void discard_typeahead();

/// Writes one byte; a newline reaches the display as CR LF.
void write_char(unsigned char c);

/// Writes a NUL-terminated text.
void write_text(const char* text);

/// A text of the program with each newline already the CR LF that reaches
/// the display, made when the program is compiled.
template <size_t N>
struct ConsoleText {
  char bytes[2 * N] = {};
  size_t size = 0;
};

/// The ConsoleText of a text constant.
template <size_t N>
constexpr ConsoleText<N> console_text(const char (&text)[N]) {
  ConsoleText<N> made{};
  for (size_t i = 0; i + 1 < N; ++i) {
    if (text[i] == '\n') made.bytes[made.size++] = '\r';
    made.bytes[made.size++] = text[i];
  }
  return made;
}

/// Writes n bytes of text whose newlines are CR LF already.
void write_made_text(const char* bytes, size_t n);

/// Writes a text made by console_text.
template <size_t N>
void write_text(const ConsoleText<N>& text) {
  write_made_text(text.bytes, text.size);
}

/// Writes a text and a newline.
void write_line(const char* text);

/// Writes the n bytes of a line's text taken from a file, which holds a
/// newline only as its last byte.  On the console its control bytes
/// (0x00-0x1F but Tab and the newline, and 0x7F) are shown as ^ and a
/// letter (^[ for Escape), or as their pictures on a UTF-8 terminal, so
/// that no file can drive the terminal; to a file or a pipe every byte
/// goes as write_text sends it.
void write_file_text(const char* text, size_t n);

/// Writes format with each "%s" replaced by the next of texts.
void write_formatted(const char* format, std::initializer_list<const char*> texts);

/// Hands pending output to the display now (before another program writes
/// to it).
void flush_output();

/// Gives the terminal back as it was before the run (before another program
/// uses it); the next read takes it over again.
void restore_terminal();

/// Ends the program now if a signal (a break, SIGTERM, SIGHUP) asked it
/// to end; for long work between two reads.
void check_signals();

/// The Shift-JIS text in the encoding the system uses for file names and
/// command lines.  Never fails: text the system encoding cannot hold keeps
/// its bytes.
std::string system_text(const char* shift_jis);

/// A text in the system's encoding (a name from the environment) as
/// Shift-JIS, to show it.
std::string text_from_system(const std::string& system);

#endif  // VELNORDM_CONSOLE_CONSOLE_H_
