// A system that cannot convert between the terminal's encoding and
// Shift-JIS: the program says so and ends before its menu, so that no text
// typed in another encoding reaches a word file.  A Shift-JIS terminal needs
// no conversion and works as ever.
#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"

namespace {

TEST(NoConverter, NothingStartsButOnAShiftJisTerminal) {
  struct Case {
    const char* locale;
    bool pty;
    int status;
  } cases[] = {
      {"LC_ALL=C.UTF-8", false, 1},
      {"LC_ALL=C.UTF-8", true, 1},
      {"LC_ALL=ja_JP.eucJP", false, 1},
      {"LC_ALL=ja_JP.SJIS", false, 0},
      {"LC_ALL=ja_JP.SJIS", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.pty ? " on a terminal" : " through pipes"));
    ScratchDir dir;
    RunOptions o;
    o.cwd = dir.path;
    o.use_pty = c.pty;
    o.env = {c.locale, "LD_PRELOAD=" NO_CP932_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
    o.argv = {"/bin/sh", "-c", std::string("exec ") + VELNORDM_BINARY + " 2>&1"};
    int status;
    // A new file with one word, then q.
    std::string out = run_piped("nw.csv\ngxbnfnm\rx\n\r\r\r\r\r\rnq", &status, o);
    EXPECT_EQ(status, c.status);
    if (c.status == 1) {
      EXPECT_NE(out.find("velnordm: this system has no conversion between"), std::string::npos) << out;
      EXPECT_EQ(out.find("velnor15"), std::string::npos) << out;
      EXPECT_FALSE(file_exists(dir.file("w.csv")));
    } else {
      EXPECT_NE(out.find("velnor15 data manager"), std::string::npos) << out;
      EXPECT_TRUE(file_exists(dir.file("w.csv")));
    }
  }
}

}  // namespace
