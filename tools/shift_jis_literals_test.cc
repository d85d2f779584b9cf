#include "tools/shift_jis_literals.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// The source text as its UTF-8 bytes: written as u8 literals here, since
// this file's own narrow texts are Shift-JIS.
std::string utf8(std::u8string_view text) { return {text.begin(), text.end()}; }

TEST(ShiftJisLiterals, RewritesNarrowTextsOnly) {
  struct Case {
    std::u8string_view in;
    std::u8string_view out;  // empty: the source as it is
  };
  const Case cases[] = {
      {u8R"(s = "я";)", u8R"(s = "\204\221";)"},
      // Second bytes that are backslashes in ASCII.
      {u8R"("ソ表")", u8R"("\203\134\225\134")"},
      // Three digits always: a digit after the character stays a digit.
      {u8R"("я1")", u8R"("\204\2211")"},
      {u8R"("ｱ")", u8R"("\261")"},
      {u8R"('я')", u8R"('\204\221')"},
      {u8R"(u8"я" u"я" U"я" L"я" u8'a' L'я')", u8""},
      // Escapes already written stay as they are.
      {u8R"("\x84\x91я\"я\\")", u8R"("\x84\x91\204\221\"\204\221\\")"},
      {u8R"("a" "я" /*"я"*/ 'b')", u8R"("a" "\204\221" /*"я"*/ 'b')"},
      // Raw strings are cut around their characters.
      {u8R"c(R"(aяb)")c", u8R"c(R"(a)" "\204\221" R"(b)")c"},
      {u8R"c(R"x(")яя")x")c", u8R"c(R"x("))x" "\204\221\204\221" R"x(")x")c"},
      {u8R"c(u8R"(я)" LR"(я)")c", u8""},
      // Not literals: comments, digit separators, names.
      {u8"// \"я\" 'я'\n/* \"я\" */ \"я\"", u8"// \"я\" 'я'\n/* \"я\" */ \"\\204\\221\""},
      {u8"// a \\\n\"я\"\n\"я\"", u8"// a \\\n\"я\"\n\"\\204\\221\""},
      {u8R"(n = 1'000'000 + 'я';)", u8R"(n = 1'000'000 + '\204\221';)"},
      {u8R"(int я = 1;)", u8""},
      // An apostrophe that opens no literal ends at the end of its line.
      {u8"#error don't\n\"я\"", u8"#error don't\n\"\\204\\221\""},
      {u8R"(Rx"я")", u8R"(Rx"\204\221")"},
  };
  for (const Case& c : cases) {
    std::string in = utf8(c.in);
    SCOPED_TRACE(in);
    EXPECT_EQ(shift_jis_literals(in), c.out.empty() ? in : utf8(c.out));
  }
}

TEST(ShiftJisLiterals, RefusesWhatShiftJisCannotHold) {
  struct Case {
    std::string in;
    const char* message;
  };
  const Case cases[] = {
      {utf8(u8"\"a\"\n\"😀\""), "2: \""},
      {"\n\n\"\xff\"", "3: bytes that are not UTF-8"},
      {"\"\xd1\"", "1: bytes that are not UTF-8"},
      {utf8(u8"R\"(\n€)\""), "2: \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    try {
      shift_jis_literals(c.in);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
