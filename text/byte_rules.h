// The rules of the bytes of text, each written once: which bytes make a
// Shift-JIS character and a UTF-8 one, how long a character is, and which
// bytes are control bytes.
#ifndef VELNORDM_TEXT_BYTE_RULES_H_
#define VELNORDM_TEXT_BYTE_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

/// The byte values from first to last.
struct ByteRange {
  unsigned char first;
  unsigned char last;
};

/// True when b lies in range (one compare: below first, b - first wraps
/// round to a high value).
constexpr bool within(ByteRange range, unsigned char b) {
  return static_cast<unsigned char>(b - range.first) <= range.last - range.first;
}

/// The two ranges of the bytes that begin a Shift-JIS two-byte character.
constexpr ByteRange kSjisLeads[2] = {{0x81, 0x9F}, {0xE0, 0xFC}};

/// The range of the second byte of a Shift-JIS two-byte character; Delete,
/// inside it, is none.
constexpr ByteRange kSjisTrails = {0x40, 0xFC};

/// The control bytes below the blank; Delete is the other one.
constexpr ByteRange kLowControls = {0x00, 0x1F};

/// Delete, the control byte above the ASCII characters.
constexpr unsigned char kDelete = 0x7F;

/// True for a byte that begins a Shift-JIS two-byte character.
constexpr bool is_sjis_lead(unsigned char b) { return within(kSjisLeads[0], b) || within(kSjisLeads[1], b); }

/// True for a byte that can end a Shift-JIS two-byte character.
constexpr bool is_sjis_trail(unsigned char b) { return within(kSjisTrails, b) && b != kDelete; }

/// True for a printable ASCII character: the blank to the tilde.
constexpr bool is_printable_ascii(unsigned char b) { return b > kLowControls.last && b < kDelete; }

/// True for a control character: 0x00 to 0x1F and Delete (a byte, or a
/// UTF-16 unit or code point of the same value).
constexpr bool is_control_character(unsigned c) { return c <= kLowControls.last || c == kDelete; }

/// How many bytes the Shift-JIS character at s[i] of the n bytes at s
/// takes: two for a lead byte with a byte behind it, one for any other.
constexpr size_t sjis_char_length(const unsigned char* s, size_t n, size_t i) {
  return i + 1 < n && is_sjis_lead(s[i]) ? 2 : 1;
}

/// sjis_char_length over the bytes of s.
inline size_t sjis_char_length(std::string_view s, size_t i) {
  return sjis_char_length(reinterpret_cast<const unsigned char*>(s.data()), s.size(), i);
}

/// How many bytes the Shift-JIS character at s[i] takes when only whole
/// characters count: two for a lead byte and a byte that can end it, one
/// for any other byte (a lead byte without its second byte among them).
inline size_t sjis_whole_char_length(std::string_view s, size_t i) {
  return i + 1 < s.size() && is_sjis_lead(static_cast<unsigned char>(s[i])) &&
                 is_sjis_trail(static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

/// What a byte is in Shift-JIS text, for the loops over long text that look
/// each byte up: the low bits of its entry in kSjisBytes.
enum SjisByteKind : unsigned char {
  kControlByte = 0,  ///< a control byte
  kSingleByte = 1,   ///< a character of one byte
  kLeadByte = 2,     ///< the first of two (the kind is the bytes to step)
};

/// The bits of an entry of kSjisBytes that hold the byte's kind.
constexpr unsigned char kSjisKindBits = 3;

/// The bit of an entry of kSjisBytes set for a byte that can end a
/// two-byte character.
constexpr unsigned char kSjisTrailBit = 4;

/// The entry of each byte value: its kind and its trail bit, so that one
/// look-up answers both.
struct SjisByteTable {
  unsigned char of[256];
  constexpr SjisByteTable() : of() {
    for (unsigned c = 0; c < 256; ++c) {
      unsigned char b = static_cast<unsigned char>(c);
      of[c] = static_cast<unsigned char>(
          (is_control_character(b) ? kControlByte : is_sjis_lead(b) ? kLeadByte : kSingleByte) |
          (is_sjis_trail(b) ? kSjisTrailBit : 0));
    }
  }
};

/// The table of every byte value.
inline constexpr SjisByteTable kSjisBytes{};

/// The first byte of a UTF-8 character of two, three and four bytes.
constexpr unsigned char kUtf8TwoByteLead = 0xC0, kUtf8ThreeByteLead = 0xE0, kUtf8FourByteLead = 0xF0;

/// True for a byte that begins a well-formed UTF-8 character of two to
/// four bytes (0xC2 to 0xF4: 0xC0 and 0xC1 would begin an overlong form,
/// 0xF5 and above a code point beyond U+10FFFF).
constexpr bool is_utf8_lead(unsigned char b) { return b >= 0xC2 && b <= 0xF4; }

/// True for a byte that continues a UTF-8 character (0x80 to 0xBF).
constexpr bool is_utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

/// How many bytes the UTF-8 character whose first byte is lead takes (one
/// for an ASCII byte and for a byte that begins none).
constexpr size_t utf8_char_length(unsigned char lead) {
  return lead >= kUtf8FourByteLead ? 4 : lead >= kUtf8ThreeByteLead ? 3 : lead >= kUtf8TwoByteLead ? 2 : 1;
}

/// The code point of the UTF-8 character of length bytes (its
/// utf8_char_length) at p.
constexpr char32_t utf8_code_point(const unsigned char* p, size_t length) {
  if (length == 1) return p[0];
  char32_t cp = p[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

/// Appends the UTF-8 bytes of code point cp (below U+10000) to out.
inline void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return;
  }
  if (cp < 0x800) {
    out += static_cast<char>(kUtf8TwoByteLead | (cp >> 6));
  } else {
    out += static_cast<char>(kUtf8ThreeByteLead | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

#endif  // VELNORDM_TEXT_BYTE_RULES_H_
