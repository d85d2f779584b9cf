/*
 * Checks over one open recoder that text goes from UTF-8 to Shift-JIS and back unchanged, and that
 * unconvertible input is refused.
 */
#include "console/recoder.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Recoder, RoundTripsAndRefusesWhatShiftJisLacks) {
  Recoder r;
  ASSERT_TRUE(open_recoder(r, "UTF-8"));
  std::string sjis, utf8;
  ASSERT_TRUE(recode_to_sjis(r, reinterpret_cast<const char*>(u8"単語 ая ﾌｧｲﾙ"), sjis));
  EXPECT_EQ(sjis, "単語 ая ﾌｧｲﾙ");  // this file's literals are Shift-JIS
  ASSERT_TRUE(recode_from_sjis(r, sjis, utf8));
  EXPECT_EQ(utf8, reinterpret_cast<const char*>(u8"単語 ая ﾌｧｲﾙ"));
  // Only recode_from_sjis puts '?' for a failure; this direction stops there and returns false.
  EXPECT_FALSE(recode_to_sjis(r, "\xF0\x9F\x98\x80", sjis));  // an emoji
  EXPECT_FALSE(recode_to_sjis(r, "\xFF", sjis));              // no UTF-8 at all
  close_recoder(r);
}

}  // namespace
