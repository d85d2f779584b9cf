/*
 * Checks by table that locale values yield their codeset with its spelling kept, and that this
 * result is then told apart as Shift-JIS or not.
 */
#include "text/codeset.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Codeset, FromLocaleValues) {
  struct Case {
    const char* value;
    const char* codeset;
    bool shift_jis;
  };
  const Case cases[] = {
      {"ja_JP.SJIS", "SJIS", true},         {"ja_JP.Shift_JIS", "Shift_JIS", true},
      {"ja_JP.cp932", "cp932", true},       {"ja_JP.Windows-31J", "Windows-31J", true},
      {"ja_JP.UTF-8", "UTF-8", false},      {"ru_RU.utf8@euro", "utf8", false},
      {"ja_JP.eucJP", "eucJP", false},      {"C", "", false},
  };
  for (const Case& c : cases) {
    // Names the failing value, since all rows share the same expectations.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(locale_codeset(c.value), c.codeset);
    EXPECT_EQ(is_shift_jis_codeset(locale_codeset(c.value)), c.shift_jis);
  }
}

}  // namespace
