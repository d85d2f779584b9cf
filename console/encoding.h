// The bridge between the program's Shift-JIS and the terminal's encoding,
// and the model of the display line that keeps cursor movement honest when
// the terminal gives characters other widths than a Shift-JIS console.
#ifndef VELNORDM_CONSOLE_ENCODING_H_
#define VELNORDM_CONSOLE_ENCODING_H_

#include <cstddef>
#include <string>
#include <vector>

/// True for a byte that begins a Shift-JIS two-byte character.
inline bool is_sjis_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// True for a byte that can end a Shift-JIS two-byte character.
inline bool is_sjis_trail(unsigned char b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

/// The codeset name of a locale value such as "ja_JP.UTF-8" or "C"; empty
/// when the value names none.
std::string locale_codeset(const std::string& locale_value);

/// True when a codeset name means Shift-JIS (SJIS, Shift_JIS, CP932, ...).
bool is_shift_jis_codeset(const std::string& codeset);

/// The terminal's codeset from LC_ALL, LC_CTYPE or LANG: "SHIFT_JIS" for any
/// Shift-JIS name, "UTF-8" for the C locale and where nothing is set.
std::string terminal_codeset_from_environment();

/// Conversion between Shift-JIS and one other codeset.
struct Recoder {
  bool pass_through = true;  ///< the terminal speaks Shift-JIS
  bool utf8 = false;         ///< the terminal speaks UTF-8
  void* to_sjis = nullptr;   ///< iconv descriptors
  void* from_sjis = nullptr;
};

/// Sets up a recoder for codeset; false when the system cannot convert it
/// (the recoder is then left passing bytes through).
bool open_recoder(Recoder& r, const std::string& codeset);

/// Releases what open_recoder took.
void close_recoder(Recoder& r);

/// Converts Shift-JIS to the terminal's codeset.  False when a character
/// has no equivalent; out then holds what could be converted, with '?' in
/// its place.
bool recode_from_sjis(Recoder& r, const std::string& in, std::string& out);

/// Converts the terminal's codeset to Shift-JIS.  False when a character
/// cannot be stored in Shift-JIS or the input is malformed.
bool recode_to_sjis(Recoder& r, const std::string& in, std::string& out);

/// Display columns of a Unicode code point on a UTF-8 terminal (1 or 2).
int unicode_width(char32_t cp);

/// One character on the display line.
struct DisplayCell {
  std::string shown;  ///< bytes sent to the terminal
  int sjis_width;     ///< columns on a Shift-JIS console
  int width;          ///< columns on this terminal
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
};

/// Columns this terminal gives one Shift-JIS character.
int display_char_width(Recoder& r, const std::string& sjis);

/// Turns Shift-JIS console output into bytes for this terminal: characters
/// recoded, and backspaces and overwrites moved by this terminal's columns.
void display_write(Recoder& r, DisplayLine& line, const char* bytes, size_t n,
                   std::string& out);

/// Brings the terminal cursor to where the Shift-JIS cursor stands (done
/// before every read, and at the end).
void display_settle(Recoder& r, DisplayLine& line, std::string& out);

#endif  // VELNORDM_CONSOLE_ENCODING_H_
