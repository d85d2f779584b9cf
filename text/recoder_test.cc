#include "text/recoder.h"
#include "text/converter_check.h"
#include "text/shift_jis_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Recoder, RoundTripsAndRefusesWhatShiftJisLacks) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  Recoder r;
  ASSERT_TRUE(open_recoder(r, "UTF-8"));
  std::string sjis, utf8;
  ASSERT_TRUE(recode_to_sjis(r, reinterpret_cast<const char*>(u8"単語 ая ﾌｧｲﾙ"), sjis));
  EXPECT_EQ(sjis, shift_jis<"単語 ая ﾌｧｲﾙ">);
  ASSERT_TRUE(recode_from_sjis(r, sjis, utf8));
  EXPECT_EQ(utf8, reinterpret_cast<const char*>(u8"単語 ая ﾌｧｲﾙ"));
  EXPECT_FALSE(recode_to_sjis(r, "\xF0\x9F\x98\x80", sjis));  // an emoji
  EXPECT_FALSE(recode_to_sjis(r, "\xFF", sjis));              // no UTF-8 at all
  close_recoder(r);
}

}  // namespace

// On Windows the recoder converts a character at a time already.
#if !defined(_WIN32)
namespace {

// Every byte alone and every lead byte with every byte behind it, bytes
// that are no character and lead bytes cut off included: converted a
// character at a time from what is known, the text comes out as the
// system converts it whole, each character it lacks replaced.
TEST(Recoder, CharacterByCharacterAsTheSystemConvertsTheWhole) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int b = 0; b < 256; ++b) {
      text += static_cast<char>(lead);
      text += static_cast<char>(b);
    }
  for (const char* codeset : {"UTF-8", "EUC-JP"}) {
    Recoder r;
    ASSERT_TRUE(open_recoder(r, codeset));
    std::string whole, each;
    recode_from_sjis(r, text, whole);
    recode_from_sjis_replacing(r, text, each, "?");
    EXPECT_EQ(each, whole) << codeset;
    recode_from_sjis_replacing(r, text, each, "?");  // now all known
    EXPECT_EQ(each, whole) << codeset;
    close_recoder(r);
  }
}

}  // namespace
#endif
