#include "text/byte_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Each border of each class, from both sides, by the rules and by the
// table the loops over long text look bytes up in.
TEST(ByteRules, ClassBorders) {
  struct Case {
    unsigned char b;
    bool lead, trail, control, continuation;
  };
  const Case cases[] = {
      {0x00, false, false, true, false},  {0x1F, false, false, true, false},
      {0x20, false, false, false, false}, {0x3F, false, false, false, false},
      {0x40, false, true, false, false},  {0x7E, false, true, false, false},
      {0x7F, false, false, true, false},  {0x80, false, true, false, true},
      {0x81, true, true, false, true},    {0x9F, true, true, false, true},
      {0xA0, false, true, false, true},   {0xBF, false, true, false, true},
      {0xC0, false, true, false, false},  {0xDF, false, true, false, false},
      {0xE0, true, true, false, false},   {0xFC, true, true, false, false},
      {0xFD, false, false, false, false}, {0xFF, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.b));
    EXPECT_EQ(is_sjis_lead(c.b), c.lead);
    EXPECT_EQ(is_sjis_trail(c.b), c.trail);
    EXPECT_EQ(is_control_character(c.b), c.control);
    EXPECT_EQ(is_utf8_continuation(c.b), c.continuation);
    EXPECT_EQ(kSjisBytes.of[c.b] & kSjisKindBits, c.control ? kControlByte : c.lead ? kLeadByte : kSingleByte);
    EXPECT_EQ((kSjisBytes.of[c.b] & kSjisTrailBit) != 0, c.trail);
  }
  // The printable ASCII characters are the blank to the tilde.
  for (unsigned char b : {0x00, 0x1F, 0x7F, 0x80, 0xFF}) EXPECT_FALSE(is_printable_ascii(b)) << int{b};
  for (unsigned char b : {0x20, 0x41, 0x7E}) EXPECT_TRUE(is_printable_ascii(b)) << int{b};
  // A well-formed UTF-8 character begins at 0xC2 to 0xF4.
  for (unsigned char b : {0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xF5, 0xFF}) EXPECT_FALSE(is_utf8_lead(b)) << int{b};
  for (unsigned char b : {0xC2, 0xDF, 0xE0, 0xF0, 0xF4}) EXPECT_TRUE(is_utf8_lead(b)) << int{b};
  // A UTF-16 unit is no control character for its low byte alone.
  EXPECT_FALSE(is_control_character(u'\u0101'));
  EXPECT_FALSE(is_control_character(u'\u017F'));
}

TEST(ByteRules, ShiftJisCharacterLengths) {
  struct Case {
    const char* text;
    size_t at, length, whole_length;
  };
  const Case cases[] = {
      {"a\x82\xA0", 0, 1, 1},  // ASCII
      {"\x82\xA0", 0, 2, 2},   // a kana
      {"\x82\xA0", 1, 1, 1},   // its second byte, taken alone
      {"\x82", 0, 1, 1},       // a lead byte at the end
      {"\x82\x7F", 0, 2, 1},   // a lead byte before Delete
      {"\x82\x20", 0, 2, 1},   // a lead byte before a blank
      {"\xB1\xB2", 0, 1, 1},   // half-width katakana
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    SCOPED_TRACE(s);
    EXPECT_EQ(sjis_char_length(s, c.at), c.length);
    EXPECT_EQ(sjis_whole_char_length(s, c.at), c.whole_length);
  }
}

TEST(ByteRules, Utf8Characters) {
  struct Case {
    const char* bytes;
    size_t length;
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xC2\xA2", 2, U'\u00A2'},
      {"\xDF\xBF", 2, U'\u07FF'},
      {"\xE0\xA0\x80", 3, U'\u0800'},
      {"\xE2\x90\xA1", 3, U'\u2421'},
      {"\xEF\xBF\xBD", 3, U'\uFFFD'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
  };
  for (const Case& c : cases) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c.bytes);
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_char_length(p[0]), c.length);
    EXPECT_EQ(utf8_code_point(p, c.length), c.code_point);
    if (c.length < 4) {
      std::string made;
      append_utf8(c.code_point, made);
      EXPECT_EQ(made, c.bytes);
    }
  }
  // A byte that continues a character begins none: one byte.
  EXPECT_EQ(utf8_char_length(0x80), 1u);
  EXPECT_EQ(utf8_char_length(0xBF), 1u);
}

}  // namespace
