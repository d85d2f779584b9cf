// The model of the display line: the line the cursor is on as a Shift-JIS
// console would hold it, and where this terminal's cursor really is, so
// that cursor movement stays honest when the terminal gives characters
// other widths than a Shift-JIS console.
#ifndef VELNORDM_TERMINAL_DISPLAY_LINE_H_
#define VELNORDM_TERMINAL_DISPLAY_LINE_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "text/recoder.h"

/// Display columns of a Unicode code point on a UTF-8 terminal (1 or 2).
int unicode_width(char32_t cp);

/// One character on the display line.
struct DisplayCell {
  std::string shown;  ///< bytes sent to the terminal
  int sjis_width;     ///< columns on a Shift-JIS console
  int width;          ///< columns on this terminal
};

/// A piece of text on the display line without cells of its own; its
/// bytes follow those of the pieces before it in DisplayLine::unmade_text.
struct UnmadeText {
  size_t size;  ///< bytes of whole characters; as many Shift-JIS columns
  int width;    ///< columns on this terminal
};

/// The line the cursor is on, as a Shift-JIS console would hold it, and
/// where this terminal's cursor really is.
struct DisplayLine {
  std::vector<DisplayCell> cells;
  int width = 0;            ///< Shift-JIS columns of all the cells
  int terminal_width = 0;   ///< terminal columns of all the cells
  int cursor = 0;           ///< Shift-JIS column of the cursor
  int terminal_cursor = 0;  ///< terminal column of the cursor
  int pending_lead = -1;    ///< a lead byte waiting for its trail
  int dropped = 0;          ///< Shift-JIS columns of the line let go, which
                            ///< still count for the tab stops
  /// Long text shown last on the line, in pieces of whole Shift-JIS
  /// characters with their terminal widths, whose cells are made only when
  /// the line is edited: long text goes to the terminal without a cell for
  /// each of its characters.
  std::vector<UnmadeText> unmade;
  std::string unmade_text;  ///< the Shift-JIS bytes of the unmade pieces
  /// Control bytes are shown (as pictures, or as dots where the terminal
  /// has none), never obeyed: for text taken from a file.  Tab and the
  /// line end stay what they are.
  bool show_controls = false;
  int ambiguous_width = 0;  ///< columns this terminal was seen to give a
                            ///< character of ambiguous width; 0: not seen
  /// Columns this terminal was seen to give characters (by their
  /// Shift-JIS bytes); the others go by their codeset.
  std::map<std::string, int> known_widths;
};

/// Columns this terminal gives one Shift-JIS character.
int display_char_width(Recoder& r, const DisplayLine& line, const std::string& sjis);

/// True for a Shift-JIS character that terminals show one or two columns
/// wide, as they are set (East Asian ambiguous width): the Greek and
/// Cyrillic letters and the box-drawing pieces.
bool is_ambiguous_width(unsigned char lead, unsigned char trail);

/// The offset of the first character of ambiguous width in Shift-JIS
/// text, or -1.
long first_ambiguous_width(const char* bytes, size_t n);

/// True when output to this terminal needs the model: its encoding is not
/// Shift-JIS, or it gives characters other widths than a Shift-JIS console.
bool display_model_needed(const Recoder& r, const DisplayLine& line);

/// Where the run of whole Shift-JIS characters from i on among the n bytes
/// at b ends: before the first control byte, the first lead byte without
/// its second byte, the end of the bytes or longest bytes on (its last
/// character may reach one byte further); i when the run is shorter than
/// 64 bytes.
size_t long_run_end(const unsigned char* b, size_t i, size_t n, size_t longest);

/// Turns Shift-JIS console output into bytes for this terminal: characters
/// recoded, and backspaces and overwrites moved by this terminal's columns.
void display_write(Recoder& r, DisplayLine& line, const char* bytes, size_t n,
                   std::string& out);

/// Appends to out the Shift-JIS text of n bytes with every control byte
/// (0x00-0x1F but Tab, CR and LF, and 0x7F) as ^ and a letter: ^[ for
/// Escape, ^? for 0x7F.
void caret_notation(const char* bytes, size_t n, std::string& out);

/// Brings the terminal cursor to where the Shift-JIS cursor stands (done
/// before every read, and at the end).
void display_settle(Recoder& r, DisplayLine& line, std::string& out);

#endif  // VELNORDM_TERMINAL_DISPLAY_LINE_H_
