// The spelling typed of the characters of JIS X 0208 that Unicode spells
// two ways (— and ―, 〜 and ～, − and －, ‖ and ∥, ¢ £ ¬ and their full-width
// forms):
// Shift-JIS keeps each as its one code, while a name or a command line
// reaches the system in the spelling that was typed.
#ifndef VELNORDM_TEXT_TYPED_SPELLING_H_
#define VELNORDM_TEXT_TYPED_SPELLING_H_

#include <string>

/// Notes the spelling UTF-8 text typed (or read) gives each such
/// character in it; the one noted last is the one the system is given.
void note_typed_spellings(const std::string& utf8);

/// The UTF-8 spelling noted last of the Shift-JIS character lead, trail
/// when it is one of those; null when it is none or none was noted.
const char* typed_spelling(unsigned char lead, unsigned char trail);

/// Notes the spelling of one UTF-16 unit typed (a key of the Windows
/// console).
void note_typed_unit(char16_t c);

/// Puts the spelling noted last of each such character into utf16, the
/// UTF-16 of the Shift-JIS text sjis made one unit for each of its
/// characters (as code page 932 makes it); else leaves it as it is.
void apply_typed_spellings(const std::string& sjis, std::wstring& utf16);

/// True once any spelling was noted.
bool any_typed_spelling();

/// Forgets every spelling noted (for tests).
void forget_typed_spellings();

#endif  // VELNORDM_TEXT_TYPED_SPELLING_H_
