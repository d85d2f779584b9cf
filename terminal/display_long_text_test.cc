// Long text on a UTF-8 terminal goes to it in pieces, without a cell for
// each character; what the terminal gets is the same as when the text
// comes character by character.
#include "terminal/display_line.h"
#include "text/converter_check.h"
#include "text/shift_jis_text.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// What the terminal gets for sjis written in calls of step bytes, on a
// terminal that gives a character of ambiguous width (Cyrillic) the
// columns ambiguous_width (0: those of its code point).
std::string shown_in_steps(const std::string& sjis, size_t step, bool show_controls,
                           int ambiguous_width) {
  Recoder r;
  open_recoder(r, "UTF-8");
  DisplayLine line;
  line.show_controls = show_controls;
  line.ambiguous_width = ambiguous_width;
  std::string out;
  for (size_t i = 0; i < sjis.size(); i += step)
    display_write(r, line, sjis.data() + i, std::min(step, sjis.size() - i), out);
  display_settle(r, line, out);
  close_recoder(r);
  return out;
}

TEST(DisplayLongText, TheSameAsCharacterByCharacter) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  std::mt19937 random(5);
  // Kanji, Cyrillic, kana, ASCII, half-width katakana, punctuation, box
  // drawing, arrows and full-width letters, bytes that are no
  // character (80, FF, 85 40), a lead byte alone, controls and erases.
  const std::string pieces[] = {shift_jis<"語">, shift_jis<"検索">, shift_jis<"новый">, shift_jis<"ア">, "abc,", " ", shift_jis<"ｱﾝ">, shift_jis<"、々ー">, shift_jis<"─→Ａ">, "\x80", "\xFF",
                                "\x85\x40", "\x84", "\x1B", "\t", "\b", "\b\b  \b\b", "\a"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    size_t lines = 1 + random() % 4;
    for (size_t l = 0; l < lines; ++l) {
      size_t length = round % 4 == 3 ? 30000 : random() % 3000;
      for (size_t start = text.size(); text.size() - start < length;)
        text += pieces[random() % (round % 2 ? 7 : std::size(pieces))];
      text += "\r\n";
    }
    text.resize(text.size() - random() % 3);  // maybe no line end, or a CR alone
    SCOPED_TRACE("round " + std::to_string(round));
    for (bool controls : {false, true}) {
      int ambiguous = controls ? 2 : 0;
      std::string slow = shown_in_steps(text, 1, controls, ambiguous);
      ASSERT_EQ(shown_in_steps(text, text.size() + 1, controls, ambiguous), slow);
      ASSERT_EQ(shown_in_steps(text, 1000, controls, ambiguous), slow);
    }
  }
}

// long_run_end as one character at a time finds it.
size_t model_run_end(const std::string& t, size_t i, size_t longest) {
  auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
  auto trail = [](unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; };
  size_t n = t.size(), end = std::min(n, i + longest), j = i;
  while (j < end) {
    unsigned char c = static_cast<unsigned char>(t[j]);
    if (c < 0x20 || c == 0x7F)
      break;
    if (lead(c) && (j + 1 == n || !trail(static_cast<unsigned char>(t[j + 1]))))
      break;
    j += lead(c) ? 2 : 1;
  }
  return j - i >= 64 ? j : i;
}

TEST(DisplayLongText, RunsOfWholeCharactersEndWhereOneByOneTheyWould) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  std::mt19937 random(7);
  // Bytes that can lead or follow a lead, or only one of the two, ASCII
  // that cannot follow a lead, controls: rows of leads of either length.
  const std::string bytes = "\x82\xA0\x81\x9F\xE0\xFC\x84\x40\x7E\xA1\xDF,0 \x7F\x1A\xFD\x80"s;
  for (int round = 0; round < 300; ++round) {
    std::string t;
    size_t length = random() % 400;
    int plain = round % 3;  // how often a byte that can lead comes
    for (size_t k = 0; k < length; ++k) {
      bool rare = random() % (plain == 0 ? 4 : plain == 1 ? 30 : 300) == 0;
      t += rare ? bytes[random() % bytes.size()] : bytes[random() % 4];
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(t.data());
    for (size_t longest : {size_t{64}, size_t{100}, size_t{16384}}) {
      for (size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(long_run_end(b, i, t.size(), longest), model_run_end(t, i, longest))
            << testing::PrintToString(t) << " from " << i << " longest " << longest;
    }
  }
}

TEST(DisplayLongText, FileTextShowsItsControlBytes) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  Recoder r;
  open_recoder(r, "UTF-8");
  DisplayLine line;
  line.show_controls = true;
  std::string out;
  std::string text = "a\x1B\x07\x08\x0E\x7F\tb\r\n";
  display_write(r, line, text.data(), text.size(), out);
  close_recoder(r);
  EXPECT_EQ(out, reinterpret_cast<const char*>(u8"a\u241B\u2407\u2408\u240E\u2421  b\r\n"));
  std::string caret;
  caret_notation(text.data(), text.size(), caret);
  EXPECT_EQ(caret, "a^[^G^H^N^?\tb\r\n");
}

}  // namespace
