// Shift-JIS (code page 932) and UTF-16 over iconv: utf16.h on a system
// without the Windows calls, where the Windows console's keys are tested.
// Each wchar_t holds one UTF-16 unit, as on Windows.
#include "text/utf16.h"

#include <iconv.h>

#include "text/typed_spelling.h"

namespace {

const char kSjisName[] = "CP932";

// Converts the bytes from one character set into another, all at once;
// false when some of them would not convert.
bool convert_all(const char* to, const char* from, const std::string& in, std::string& out) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string room(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = room.data();
  size_t dst_left = room.size();
  bool all = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0;
  iconv_close(cd);
  out.assign(room.data(), room.size() - dst_left);
  return all;
}

std::string utf16le_of(const std::wstring& units, size_t from, size_t count) {
  std::string bytes;
  for (size_t i = from; i < from + count; ++i) {
    bytes += static_cast<char>(units[i] & 0xFF);
    bytes += static_cast<char>((units[i] >> 8) & 0xFF);
  }
  return bytes;
}

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool utf16_from_sjis(const std::string& sjis, std::wstring& out) {
  out.clear();
  std::string utf16;
  bool exact = convert_all("UTF-16LE", kSjisName, sjis, utf16);
  for (size_t i = 0; i + 1 < utf16.size(); i += 2)
    out += static_cast<wchar_t>(static_cast<unsigned char>(utf16[i]) | static_cast<unsigned char>(utf16[i + 1]) << 8);
  return exact;
}

bool utf16_name_from_sjis(const std::string& sjis, std::wstring& out) {
  bool exact = utf16_from_sjis(sjis, out);
  apply_typed_spellings(sjis, out);
  return exact;
}

bool sjis_from_utf16(const std::wstring& utf16, std::string& out) {
  // Character by character: each that has no Shift-JIS form is '?'.  A
  // form that does not give the character back is none (iconv fits 〜 to
  // ～ and ¥ to \, which code page 932 does not).
  out.clear();
  bool exact = true;
  for (size_t i = 0; i < utf16.size();) {
    size_t count = is_high_surrogate(utf16[i]) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1]) ? 2 : 1;
    std::string character = utf16le_of(utf16, i, count), one, back;
    if (convert_all(kSjisName, "UTF-16LE", character, one) && convert_all("UTF-16LE", kSjisName, one, back) &&
        back == character) {
      out += one;
    } else {
      out += '?';
      exact = false;
    }
    i += count;
  }
  return exact;
}
