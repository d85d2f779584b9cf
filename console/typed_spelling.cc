/*
 * Remembers which of two UTF-8 spellings was last seen for certain Shift-JIS characters. Noting
 * text fills file-wide state, lookups by Shift-JIS code read it, and forgetting empties it.
 */
#include "console/typed_spelling.h"

#include <cstring>

namespace {

// Each character of two spellings: its Shift-JIS code and both spellings
// in UTF-8.
struct TwoSpellings {
  unsigned char lead, trail;
  const char* spellings[2];
};

constexpr TwoSpellings kTwoSpellings[] = {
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
// Changes together with noted: true exactly when some entry there is non-null.
bool any_noted = false;

}  // namespace

void note_typed_spellings(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    // A table row whose spelling starts with another byte would never match unless that byte is
    // added here.
    if (b != 0xC2 && b != 0xE2 && b != 0xE3 && b != 0xEF) continue;  // no lead of one of them
    for (size_t k = 0; k < kCount; ++k)
      for (const char* spelling : kTwoSpellings[k].spellings) {
        size_t n = std::strlen(spelling);
        // compare stops at the string's end, so a truncated character matches nothing. Later
        // matches overwrite: 〜 then ～ leaves noted[0] at ～.
        if (utf8.compare(i, n, spelling) == 0) {
          noted[k] = spelling;
          any_noted = true;
        }
      }
  }
}

// Null means either a code outside the table or one not noted since the last forget.
const char* typed_spelling(unsigned char lead, unsigned char trail) {
  for (size_t k = 0; k < kCount; ++k)
    if (kTwoSpellings[k].lead == lead && kTwoSpellings[k].trail == trail) return noted[k];
  return nullptr;
}

bool any_typed_spelling() { return any_noted; }

void forget_typed_spellings() {
  for (const char*& n : noted) n = nullptr;
  any_noted = false;
}
