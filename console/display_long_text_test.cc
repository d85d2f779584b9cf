// Long text on a UTF-8 terminal goes to it in pieces, without a cell for
// each character; what the terminal gets is the same as when the text
// comes character by character.
#include "console/display_line.h"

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
  std::mt19937 random(5);
  // Kanji, Cyrillic, kana, ASCII, half-width katakana, punctuation, box
  // drawing, arrows and full-width letters, bytes that are no
  // character (80, FF, 85 40), a lead byte alone, controls and erases.
  const std::string pieces[] = {"語", "検索", "новый", "ア", "abc,", " ", "ｱﾝ", "、々ー", "─→Ａ", "\x80", "\xFF",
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

TEST(DisplayLongText, FileTextShowsItsControlBytes) {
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
