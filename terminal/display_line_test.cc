#include "terminal/display_line.h"
#include "text/converter_check.h"
#include "text/shift_jis_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The bytes a UTF-8 terminal gets for Shift-JIS console output.
std::string shown(const std::string& sjis) {
  Recoder r;
  open_recoder(r, "UTF-8");
  DisplayLine line;
  std::string out;
  display_write(r, line, sjis.data(), sjis.size(), out);
  display_settle(r, line, out);
  close_recoder(r);
  return out;
}

TEST(Display, CharactersAndCursorMovesFollowTheTerminalsColumns) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  struct Case {
    const char* name;
    std::string sjis;
    std::string terminal;
  };
  const Case cases[] = {
      {"text passes recoded", shift_jis<"> ан">, reinterpret_cast<const char*>(u8"> ан")},
      // A letter is two columns on the Shift-JIS console, one here: the
      // console's erase of two columns becomes the erase of one.
      {"erase a Cyrillic letter", shift_jis<"> а\b\b  \b\b">,
       reinterpret_cast<const char*>(u8"> а\b  \b \b\b")},
      {"erase a one-column byte", "> x\b \b", "> x\b \b"},
      // A kanji is two columns on both.
      {"erase a kanji", shift_jis<"> 語\b\b  \b\b">, reinterpret_cast<const char*>(u8"> 語\b\b  \b \b\b")},
      {"bell and CR LF", "a\a\r\n", "a\a\r\n"},
      {"control bytes as pictures", "\x1B", reinterpret_cast<const char*>(u8"␛")},
      {"a lead byte without its trail", "\x84\r", "\xEF\xBF\xBD\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.sjis), c.terminal);
  }
}

TEST(Display, TypingAfterAnEraseLeavesTheLineRight) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  // f d Backspace y in the Russian input: а, в, erase в, н.
  std::string out = shown(shift_jis<"> а" "в" "\b\b  \b\b" "н">);
  // Replaying the bytes on a one-column-per-letter screen gives "> ан".
  std::u32string screen;
  size_t cursor = 0;
  std::u32string text = U"> ав";
  for (size_t i = 0; i < out.size();) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    char32_t cp;
    int len = b < 0x80 ? 1 : b >= 0xE0 ? 3 : 2;
    if (len == 1) cp = b;
    else if (len == 2) cp = ((b & 0x1F) << 6) | (out[i + 1] & 0x3F);
    else cp = ((b & 0x0F) << 12) | ((out[i + 1] & 0x3F) << 6) | (out[i + 2] & 0x3F);
    i += static_cast<size_t>(len);
    if (cp == '\b') {
      if (cursor > 0) --cursor;
      continue;
    }
    if (cursor < screen.size()) screen[cursor] = cp;
    else screen.push_back(cp);
    ++cursor;
  }
  while (!screen.empty() && screen.back() == U' ') screen.pop_back();
  EXPECT_TRUE(screen == U"> ан");
  EXPECT_EQ(cursor, 4u);
}

}  // namespace
