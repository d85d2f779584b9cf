/*
 * Converts between code page 932 and UTF-16 with the system's calls, each conversion made twice:
 * once without a buffer to learn the length, once to fill the string sized by it.
 */
#include "text/utf16.h"

#include <windows.h>

#include "text/typed_spelling.h"

namespace {

constexpr UINT kShiftJis = 932;

}  // namespace

bool utf16_from_sjis(const std::string& sjis, std::wstring& out) {
  out.clear();
  // The system call fails on a length of 0, which would read as bad bytes.
  if (sjis.empty()) return true;
  int n = static_cast<int>(sjis.size());
  int length = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis.data(), n, nullptr, 0);
  bool exact = length > 0;
  DWORD flags = exact ? MB_ERR_INVALID_CHARS : 0;
  // Strict conversion gave no length, so measure again leniently; the filling call must use the
  // same flags.
  if (!exact) length = MultiByteToWideChar(kShiftJis, 0, sjis.data(), n, nullptr, 0);
  out.resize(static_cast<size_t>(length));
  MultiByteToWideChar(kShiftJis, flags, sjis.data(), n, out.data(), length);
  return exact;
}

bool utf16_name_from_sjis(const std::string& sjis, std::wstring& out) {
  bool exact = utf16_from_sjis(sjis, out);
  apply_typed_spellings(sjis, out);
  return exact;
}

bool sjis_from_utf16(const std::wstring& utf16, std::string& out) {
  out.clear();
  if (utf16.empty()) return true;
  int n = static_cast<int>(utf16.size());
  BOOL defaulted = FALSE;
  // Without this flag a look-alike could stand in for a missing character and defaulted would stay
  // FALSE.
  int length = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, utf16.data(), n, nullptr, 0, "?", &defaulted);
  out.resize(static_cast<size_t>(length));
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, utf16.data(), n, out.data(), length, "?", &defaulted);
  return !defaulted;
}
