// The names of character sets, and the length of a character in each.
#ifndef VELNORDM_TEXT_CODESET_H_
#define VELNORDM_TEXT_CODESET_H_

#include <string>

/// The codeset name of a locale value such as "ja_JP.UTF-8" or "C"; empty
/// when the value names none.
std::string locale_codeset(const std::string& locale_value);

/// True when a codeset name means Shift-JIS (SJIS, Shift_JIS, CP932, ...).
bool is_shift_jis_codeset(const std::string& codeset);

/// True when a codeset name means UTF-8.
bool is_utf8_codeset(const std::string& codeset);

/// How many bytes the character that begins with lead (0x80 or above) has
/// in codeset.
int codeset_char_length(const std::string& codeset, unsigned char lead);

#endif  // VELNORDM_TEXT_CODESET_H_
