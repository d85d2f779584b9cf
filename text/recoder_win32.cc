// The recoder on Windows: code page 932 and UTF-8, or any other code page
// the system has ("CP1252"), through UTF-16, with MultiByteToWideChar and
// WideCharToMultiByte.
#include "text/recoder.h"

#include <windows.h>

#include "text/byte_rules.h"
#include "text/codeset.h"
#include "text/utf16.h"

namespace {

// What from_sjis and to_sjis hold: the other side's code page.
void* code_page_handle(UINT cp) { return reinterpret_cast<void*>(static_cast<uintptr_t>(cp)); }

UINT code_page_of(void* handle) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(handle)); }

// The code page a codeset names: UTF-8, or "CP" and its number; 0 for
// none this system has.
UINT code_page_named(const std::string& codeset) {
  if (is_utf8_codeset(codeset)) return CP_UTF8;
  if (codeset.size() < 3 || (codeset[0] != 'C' && codeset[0] != 'c') || (codeset[1] != 'P' && codeset[1] != 'p'))
    return 0;
  UINT cp = 0;
  for (size_t i = 2; i < codeset.size(); ++i) {
    if (codeset[i] < '0' || codeset[i] > '9' || cp > 100000) return 0;
    cp = cp * 10 + static_cast<UINT>(codeset[i] - '0');
  }
  return IsValidCodePage(cp) ? cp : 0;
}

}  // namespace

bool open_recoder(Recoder& r, const std::string& codeset) {
  r = Recoder{};
  if (is_shift_jis_codeset(codeset)) return true;
  UINT cp = code_page_named(codeset);
  if (cp == 0) return false;
  r.pass_through = false;
  r.utf8 = cp == CP_UTF8;
  r.to_sjis = r.from_sjis = code_page_handle(cp);
  return true;
}

void close_recoder(Recoder& r) { r = Recoder{}; }

bool recode_from_sjis(Recoder& r, const std::string& in, std::string& out) {
  if (r.pass_through) {
    out = in;
    return true;
  }
  std::wstring wide;
  bool exact = utf16_from_sjis(in, wide);
  out.clear();
  if (wide.empty()) return exact;
  UINT cp = code_page_of(r.from_sjis);
  // A character of another code page that has no equivalent is no
  // character approximated, but one that cannot be shown.
  DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* used_default = cp == CP_UTF8 ? nullptr : &defaulted;
  int n = WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, used_default);
  return exact && !defaulted;
}

void recode_from_sjis_replacing(Recoder& r, std::string_view in, std::string& out,
                                const char* replacement) {
  if (recode_from_sjis(r, std::string(in), out)) return;
  // Character by character: each that has no equivalent is replaced.
  out.clear();
  std::string one;
  for (size_t i = 0; i < in.size();) {
    size_t length = sjis_whole_char_length(in, i);
    if (recode_from_sjis(r, std::string(in.substr(i, length)), one)) out += one;
    else out += replacement;
    i += length;
  }
}

bool recode_char_from_sjis(Recoder& r, const char* sjis, size_t n, std::string& out) {
  std::string one;
  if (!recode_from_sjis(r, std::string(sjis, n), one)) return false;
  out += one;
  return true;
}

bool recode_to_sjis(Recoder& r, const std::string& in, std::string& out) {
  if (r.pass_through) {
    out = in;
    return true;
  }
  out.clear();
  if (in.empty()) return true;
  UINT cp = code_page_of(r.to_sjis);
  int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), wide.data(), n);
  return sjis_from_utf16(wide, out);
}
