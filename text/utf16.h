// Shift-JIS (code page 932) and the UTF-16 of the Windows calls, for the
// Windows backends: file names, command lines, console characters.
#ifndef VELNORDM_TEXT_UTF16_H_
#define VELNORDM_TEXT_UTF16_H_

#include <string>

/// The UTF-16 of a Shift-JIS text.  False when the bytes are no Shift-JIS
/// text (out then holds what could be made of them).
bool utf16_from_sjis(const std::string& sjis, std::wstring& out);

/// The UTF-16 of a file name or a command line in Shift-JIS, as
/// utf16_from_sjis makes it but with each character Unicode spells two
/// ways in the spelling typed.
bool utf16_name_from_sjis(const std::string& sjis, std::wstring& out);

/// The Shift-JIS of a UTF-16 text.  False when a character has no
/// Shift-JIS form (out then holds '?' in its place).
bool sjis_from_utf16(const std::wstring& utf16, std::string& out);

#endif  // VELNORDM_TEXT_UTF16_H_
