// Keys that a terminal sends as byte sequences (cursor, function and Alt
// keys), turned into DOS key bytes: 0x00 and the key's scan code.
#ifndef VELNORDM_TERMINAL_KEY_SEQUENCES_H_
#define VELNORDM_TERMINAL_KEY_SEQUENCES_H_

#include <string>

#include "terminal/keys.h"

/// A sequence being read after its Escape byte.
struct KeyDecoder {
  enum Stage { AfterEscape, Parameters, LinuxFunctionKey } stage = AfterEscape;
  bool csi = false;  ///< ESC [ (else ESC O)
  int numbers[2] = {0, 0};
  int separators = 0;
  bool any_digit = false;
  bool cursor_report_expected = false;  ///< ESC [ row ; column R may come
  int paste_start_seen = 1;  ///< bytes of kPasteStart the sequence is so
                             ///< far; 0 once it is no start of a paste
  bool report_so_far = true;  ///< ESC [ and digits with at most one ';':
                              ///< what a cursor report begins with
};

/// How the byte just given to a decoder was taken.
enum class Decoded {
  More,       ///< the sequence goes on
  Key,        ///< the byte ended the sequence; key holds its DOS bytes
  KeyBefore,  ///< the sequence ended before the byte, which is a key of
              ///< its own; key holds the sequence's DOS bytes
  PasteStart, ///< the byte ended ESC [ 200 ~: pasted text follows, up to
              ///< kPasteEnd
  CursorReport,  ///< the byte ended the terminal's report of the cursor
                 ///< position (only where one is expected; else it is a
                 ///< modified F3)
};

/// The bytes that start pasted text.
constexpr char kPasteStart[] = "\x1B[200~";

/// The bytes that end pasted text.
constexpr char kPasteEnd[] = "\x1B[201~";

/// Modifier keys held with a key: the bits of a terminal's modifier
/// parameter less one.
enum DosModifier : unsigned { DosShift = 1, DosAlt = 2, DosCtrl = 4 };

/// The DOS key bytes (0x00 and the scan code) of a key without a character
/// with the modifiers held; Alt wins over Ctrl, Ctrl over Shift.
std::string dos_key_bytes(DosKey key, unsigned modifiers);

/// The DOS key bytes of Alt with a letter, a digit or Backspace (0x7F or
/// 0x08: 0x00 0x0E); 0x00 0x00 for any other character.
std::string alt_key_bytes(unsigned char c);

/// Starts a sequence: the Escape byte has been read.  With
/// cursor_report_expected, ESC [ row ; column R is a cursor report.
void start_key_sequence(KeyDecoder& d, bool cursor_report_expected = false);

/// Takes the next byte of a sequence.  A control byte or one of 0x80 and
/// above inside its parameters ends it before that byte, a key of its own.
Decoded next_key_byte(KeyDecoder& d, unsigned char b, std::string& key);

/// True when the sequence so far may still be the terminal's report of
/// the cursor position where one is expected: ESC [, digits, at most one
/// ';'.
bool may_be_cursor_report(const KeyDecoder& d);

/// No further byte came in time: key gets what the sequence so far stands
/// for (Escape alone is the Escape key).
void end_key_sequence(const KeyDecoder& d, std::string& key);

#endif  // VELNORDM_TERMINAL_KEY_SEQUENCES_H_
