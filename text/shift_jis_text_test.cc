/*
 * Checks the compile-time Shift-JIS texts from two sides. One test takes the table row by row,
 * builds each character's UTF-8 at run time and has a Recoder convert it, so it is skipped where
 * the system has no such conversion. The other compares whole converted texts with bytes written
 * out by hand and needs no converter.
 */
#include "text/shift_jis_text.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "text/converter_check.h"
#include "text/recoder.h"

namespace {

template <std::size_t N>
std::string bytes_of(const char (&text)[N]) {
  // The length is passed, so a NUL inside the text survives and only the closing one is dropped:
  // the 5-byte array of "a\0語" gives 4 bytes.
  return std::string(text, N - 1);
}

// c must be 0x80 or above, as in every row of the table: the shortest form made here is two bytes.
// § (U+00A7) gives C2 A7.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
  } else {
    if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    }
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// Each row of the table is the character as the system converts it to
// Shift-JIS, and no character has two rows.
TEST(ShiftJisText, EveryCharacterOfTheTableAsTheSystemConvertsIt) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  Recoder r;
  ASSERT_TRUE(open_recoder(r, "UTF-8"));
  std::set<char32_t> seen;
  for (const ShiftJisCharacter& row : kShiftJisCharacters) {
    SCOPED_TRACE(utf8_of(row.code_point));
    EXPECT_TRUE(seen.insert(row.code_point).second) << "a second row";
    std::string want;
    if (row.code > 0xFF) want += static_cast<char>(row.code >> 8);
    want += static_cast<char>(row.code & 0xFF);
    std::string sjis;
    EXPECT_TRUE(recode_to_sjis(r, utf8_of(row.code_point), sjis));
    EXPECT_EQ(sjis, want);
  }
  close_recoder(r);
}

TEST(ShiftJisText, TextsAsTheProgramKeepsThem) {
  struct Case {
    const char* what;
    std::string text, bytes;
  };
  const Case cases[] = {
      {"ASCII and escapes stay", bytes_of(shift_jis<"Please keyin\r\n\x1b[0m\a">), "Please keyin\r\n\x1b[0m\a"},
      {"kanji and the ideographic space", bytes_of(shift_jis<"検索結果　: ">),
       "\x8C\x9F\x8D\xF5\x8C\x8B\x89\xCA\x81\x40: "},
      {"Cyrillic", bytes_of(shift_jis<"ая ё">), "\x84\x70\x84\x91 \x84\x76"},
      {"half-width katakana of one byte each", bytes_of(shift_jis<"ﾌｧｲﾙ">), "\xCC\xA7\xB2\xD9"},
      {"a NUL inside is kept", bytes_of(shift_jis<"a\0語">), std::string("a\0\x8C\xEA", 4)},
      {"the empty text", bytes_of(shift_jis<"">), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, c.bytes);
  }
  // An array ended by NUL, as a literal is: its size counts the Shift-JIS
  // bytes.
  static_assert(sizeof(shift_jis<"追加ﾌｧｲﾙ  : ">) == 13);
  // 4 bytes of kanji, 4 of half-width katakana and 4 of ASCII fill indexes 0 to 11.
  static_assert(shift_jis<"追加ﾌｧｲﾙ  : ">[12] == '\0');
}

}  // namespace
