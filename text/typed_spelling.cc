/*
 * Remembers, for a few Shift-JIS codes with two Unicode spellings, which spelling was seen last,
 * and puts it back into UTF-16 made from Shift-JIS. Noting scans UTF-8 and fills one slot per
 * table row; applying walks the Shift-JIS text and its UTF-16 in step and overwrites single units.
 * The slots are shared by all callers, so text must be noted before the conversion that should
 * reflect it.
 */
#include "text/typed_spelling.h"

#include <cstring>

#include "text/byte_rules.h"

namespace {

// Each character of two spellings: its Shift-JIS code and both spellings
// in UTF-8.
struct TwoSpellings {
  unsigned char lead, trail;
  const char* spellings[2];
};

constexpr TwoSpellings kTwoSpellings[] = {
    {0x81, 0x5C, {"\xE2\x80\x94", "\xE2\x80\x95"}},  // — ―
    {0x81, 0x60, {"\xE3\x80\x9C", "\xEF\xBD\x9E"}},  // 〜 ～
    {0x81, 0x7C, {"\xE2\x88\x92", "\xEF\xBC\x8D"}},  // − －
    {0x81, 0x61, {"\xE2\x80\x96", "\xE2\x88\xA5"}},  // ‖ ∥
    {0x81, 0x91, {"\xC2\xA2", "\xEF\xBF\xA0"}},      // ¢ ￠
    {0x81, 0x92, {"\xC2\xA3", "\xEF\xBF\xA1"}},      // £ ￡
    {0x81, 0xCA, {"\xC2\xAC", "\xEF\xBF\xA2"}},      // ¬ ￢
};

constexpr size_t kCount = sizeof kTwoSpellings / sizeof kTwoSpellings[0];

// The spelling noted last of each, null while none was.
const char* noted[kCount];
bool any_noted = false;

}  // namespace

void note_typed_spellings(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    // These four are the lead bytes of all spellings in the table; a new row with another lead
    // byte must be added here too, or it is never noted.
    if (b != 0xC2 && b != 0xE2 && b != 0xE3 && b != 0xEF) continue;  // no lead of one of them
    for (size_t k = 0; k < kCount; ++k)
      for (const char* spelling : kTwoSpellings[k].spellings) {
        size_t n = std::strlen(spelling);
        if (utf8.compare(i, n, spelling) == 0) {
          // Points into the constant table, not into utf8, so it outlives the text scanned.
          noted[k] = spelling;
          any_noted = true;
        }
      }
  }
}

const char* typed_spelling(unsigned char lead, unsigned char trail) {
  for (size_t k = 0; k < kCount; ++k)
    if (kTwoSpellings[k].lead == lead && kTwoSpellings[k].trail == trail) return noted[k];
  return nullptr;
}

void note_typed_unit(char16_t c) {
  if (c < 0x80) return;
  std::string utf8;
  append_utf8(c, utf8);
  note_typed_spellings(utf8);
}

void apply_typed_spellings(const std::string& sjis, std::wstring& utf16) {
  if (!any_noted) return;
  size_t characters = 0;
  for (size_t i = 0; i < sjis.size(); ++characters)
    i += sjis_char_length(sjis, i);
  // The walk below uses the character count as the index into utf16, so with unequal counts a
  // spelling could land on the wrong unit.
  if (characters != utf16.size()) return;  // not one unit for each
  size_t unit = 0;
  for (size_t i = 0; i < sjis.size(); ++unit) {
    bool two = sjis_char_length(sjis, i) == 2;
    if (two) {
      if (const char* spelling =
              typed_spelling(static_cast<unsigned char>(sjis[i]), static_cast<unsigned char>(sjis[i + 1]))) {
        // Each spelling is one unit: two or three bytes of UTF-8.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(spelling);
        // With E3 80 9C noted for 81 60, the unit becomes U+301C; with EF BD 9E, U+FF5E.
        utf16[unit] = static_cast<wchar_t>(utf8_code_point(b, utf8_char_length(b[0])));
      }
    }
    i += two ? 2 : 1;
  }
}

bool any_typed_spelling() { return any_noted; }

void forget_typed_spellings() {
  for (const char*& n : noted) n = nullptr;
  any_noted = false;
}
