// The recoder over iconv.
#include "text/recoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "text/byte_rules.h"
#include "text/codeset.h"
#include "text/typed_spelling.h"
#include "text/uncounted.h"

namespace {

const char kSjisName[] = "CP932";

// Runs one iconv conversion over the whole of in.  Returns false at the
// first character that cannot be converted; with a replacement (for
// Shift-JIS input), that character becomes the replacement instead and the
// conversion goes on.
bool convert(void* handle, const std::string& in, std::string& out, const char* replacement) {
  out.clear();
  if (!handle) {
    out = in;
    return true;
  }
  iconv_t cd = static_cast<iconv_t>(handle);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  bool all = true;
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  // Converted straight into out, which grows as it fills: each call of
  // iconv costs much more than the bytes it converts when its room is small.
  size_t used = 0;
  while (src_left > 0) {
    if (out.size() - used < 64) out.resize(used + src_left * 2 + 64);
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = static_cast<size_t>(dst - out.data());
    // A positive count tells of characters the system only approximated:
    // no such character is stored.
    if (r != static_cast<size_t>(-1) && (r == 0 || replacement)) continue;
    if (r == static_cast<size_t>(-1) && errno == E2BIG) continue;
    all = false;
    out.resize(used);
    if (!replacement) return false;
    // Skip the character that could not be converted.
    size_t skip = 1;
    if (src_left >= 2 && is_sjis_lead(static_cast<unsigned char>(src[0])) &&
        is_sjis_trail(static_cast<unsigned char>(src[1])))
      skip = 2;
    src += skip;
    src_left -= skip;
    out += replacement;
    used = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  char buf[64];
  char* dst = buf;
  size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buf, static_cast<size_t>(dst - buf));
  return all;
}

// What Recoder::known holds for a character the other codeset lacks, and
// for one that takes more than three bytes there (converted each time).
constexpr unsigned kNoEquivalent = 0xFF000000u;
constexpr unsigned kLongConversion = 0xFE000000u;

// The packed conversion of one character (see Recoder::known).
unsigned convert_packed(Recoder& r, const unsigned char* p, size_t n);

UNCOUNTED inline unsigned packed_conversion(Recoder& r, const unsigned char* p, size_t n) {
  if (!r.known.empty()) {
    unsigned k = r.known[known_index(p, n)];
    if (k != 0) return k;
  }
  return convert_packed(r, p, n);
}

unsigned convert_packed(Recoder& r, const unsigned char* p, size_t n) {
  if (r.known.empty()) r.known.assign(256 + (0x80 << 8), 0);
  unsigned& k = r.known[known_index(p, n)];
  std::string one;
  if (!convert(r.from_sjis, std::string(reinterpret_cast<const char*>(p), n), one, nullptr) || one.empty() ||
      one.size() > 3) {
    k = one.size() > 3 ? kLongConversion : kNoEquivalent;
    return k;
  }
  unsigned bytes = 0;
  for (size_t i = 0; i < one.size(); ++i) bytes |= static_cast<unsigned>(static_cast<unsigned char>(one[i])) << (8 * i);
  k = static_cast<unsigned>(one.size()) << 24 | bytes;
  return k;
}

// Appends a packed conversion to out; false when there is none.
bool append_packed(Recoder& r, const unsigned char* p, size_t n, unsigned k, std::string& out) {
  if (k == kNoEquivalent) return false;
  if (k == kLongConversion) {
    std::string one;
    convert(r.from_sjis, std::string(reinterpret_cast<const char*>(p), n), one, nullptr);
    out += one;
    return true;
  }
  char bytes[3] = {static_cast<char>(k & 0xFF), static_cast<char>((k >> 8) & 0xFF), static_cast<char>((k >> 16) & 0xFF)};
  out.append(bytes, k >> 24);
  return true;
}

}  // namespace

bool recode_char_from_sjis(Recoder& r, const char* sjis, size_t n, std::string& out) {
  if (r.pass_through) {
    out.append(sjis, n);
    return true;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis);
  if (n == 0 || n > 2 || (n == 2 && p[0] < 0x80)) {
    std::string one;
    bool all = convert(r.from_sjis, std::string(sjis, n), one, nullptr);
    if (all) out += one;
    return all;
  }
  return append_packed(r, p, n, packed_conversion(r, p, n), out);
}

bool open_recoder(Recoder& r, const std::string& codeset) {
  r = Recoder{};
  if (is_shift_jis_codeset(codeset)) return true;
  iconv_t to = iconv_open(kSjisName, codeset.c_str());
  iconv_t from = iconv_open(codeset.c_str(), kSjisName);
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    return false;
  }
  r.pass_through = false;
  r.utf8 = is_utf8_codeset(codeset);
  r.to_sjis = to;
  r.from_sjis = from;
  return true;
}

void close_recoder(Recoder& r) {
  if (r.to_sjis) iconv_close(static_cast<iconv_t>(r.to_sjis));
  if (r.from_sjis) iconv_close(static_cast<iconv_t>(r.from_sjis));
  r = Recoder{};
}

bool recode_from_sjis(Recoder& r, const std::string& in, std::string& out) {
  return convert(r.from_sjis, in, out, "?");
}

UNCOUNTED void recode_from_sjis_replacing(Recoder& r, std::string_view in, std::string& out,
                                          const char* replacement) {
  if (r.pass_through) {
    out.assign(in);
    return;
  }
  // Character by character, each converted by the system once and then
  // taken from Recoder::known: far quicker than the system's conversion
  // over long text.  Written straight into out, which has room for the
  // longest outcome: three bytes or the replacement for each byte.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size(), replacement_size = std::strlen(replacement);
  size_t most = replacement_size > 3 ? replacement_size : 3;
  out.resize(n * most + 16);
  char* o = out.data();
  for (size_t i = 0; i < n;) {
    size_t length = (kSjisBytes.of[p[i]] & kLeadByte) && i + 1 < n && (kSjisBytes.of[p[i + 1]] & kSjisTrailBit) ? 2 : 1;
    unsigned k = packed_conversion(r, p + i, length);
    if (k == kNoEquivalent) {
      std::memcpy(o, replacement, replacement_size);
      o += replacement_size;
    } else if (k == kLongConversion) {
      size_t used = static_cast<size_t>(o - out.data());
      out.resize(used);
      append_packed(r, p + i, length, k, out);
      used = out.size();
      out.resize(used + (n - i) * most + 16);
      o = out.data() + used;
    } else {
      o[0] = static_cast<char>(k & 0xFF);
      o[1] = static_cast<char>((k >> 8) & 0xFF);
      o[2] = static_cast<char>((k >> 16) & 0xFF);
      o += k >> 24;
    }
    i += length;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

bool recode_to_sjis(Recoder& r, const std::string& in, std::string& out) {
  if (!convert(r.to_sjis, in, out, nullptr)) return false;
  // What is typed or read is the text for names and command lines too.
  if (r.utf8) note_typed_spellings(in);
  return true;
}
