// The display model with the widths a console was seen to give (the
// Windows console measures each character): what a console with those
// widths shows after the model's output.
#include "terminal/display_line.h"
#include "text/converter_check.h"
#include "text/shift_jis_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string u(const char8_t* s) { return reinterpret_cast<const char*>(s); }

/// A console row that gives а, б, н and 語 the columns wide, all else one.
struct FakeRow {
  int wide;
  std::vector<std::string> cells = std::vector<std::string>(40, " ");
  int column = 0;

  void show(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
      unsigned char b = static_cast<unsigned char>(utf8[i]);
      size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      std::string ch = utf8.substr(i, n);
      i += n;
      if (ch == "\b") {
        if (column > 0) --column;
        continue;
      }
      int w = n == 1 ? 1 : wide;
      cells[column] = ch;
      for (int k = 1; k < w; ++k) cells[column + k] = "";
      column += w;
    }
  }
  std::string text() const {
    std::string t;
    for (const std::string& c : cells) t += c;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

TEST(DisplayWidths, AConsoleShowsTheLineWithTheWidthsItGives) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  struct Case {
    const char* name;
    int wide;  // the columns the console gives а, б, н and 語
    std::string sjis;
    std::string shown;
    int column;
  };
  const Case cases[] = {
      // A code page 932 console gives a Cyrillic letter two columns, as a
      // Shift-JIS console does.
      {"Cyrillic two columns wide, erased", 2, shift_jis<"> а\b\b  \b\b">, ">", 2},
      {"Cyrillic two columns wide, typed after an erase", 2, shift_jis<"> аб\b\b  \b\bн">, u(u8"> ан"), 6},
      // Wine gives every character one column.
      {"a kanji one column wide, erased", 1, shift_jis<"> 語\b\b  \b\b">, ">", 2},
      {"Cyrillic one column wide, typed after an erase", 1, shift_jis<"> аб\b\b  \b\bн">, u(u8"> ан"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recoder r;
    ASSERT_TRUE(open_recoder(r, "UTF-8"));
    DisplayLine line;
    for (const char* ch : {shift_jis<"а">, shift_jis<"б">, shift_jis<"н">, shift_jis<"語">}) line.known_widths[ch] = c.wide;
    std::string out;
    display_write(r, line, c.sjis.data(), c.sjis.size(), out);
    display_settle(r, line, out);
    FakeRow row{c.wide};
    row.show(out);
    EXPECT_EQ(row.text(), c.shown);
    EXPECT_EQ(row.column, c.column);
    close_recoder(r);
  }
}

}  // namespace
