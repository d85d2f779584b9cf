/*
 * Checks codeset_from_environment against a table of LC_ALL, LC_CTYPE and LANG values. Scoped
 * guards set or unset all three for each row, so the caller's own locale cannot sway a result.
 */
#include "terminal/locale_codeset.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Sets one of the locale's variables for a test, or unsets it (nullptr),
// and puts it back afterwards.
class LocaleVariable {
 public:
  LocaleVariable(const char* name, const char* value) : name_(name) {
    const char* before = getenv(name);
    had_ = before != nullptr;
    // Copied before the change below, since setenv or unsetenv may invalidate what getenv
    // returned.
    if (had_) before_ = before;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~LocaleVariable() {
    if (had_) setenv(name_, before_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Not copied: the name must outlive the object, as the literals used here do.
  const char* name_;
  // Tells a variable that was unset from one set to empty.
  bool had_ = false;
  std::string before_;
};

// Empty counts as unset: "", "", "ja_JP.SJIS" falls through to LANG and gives SHIFT_JIS.
TEST(LocaleCodeset, TheFirstVariableSetNamesIt) {
  const struct {
    const char *all, *ctype, *lang, *codeset;
  } cases[] = {
      {nullptr, nullptr, nullptr, "UTF-8"},
      {"C", nullptr, "ja_JP.SJIS", "UTF-8"},
      {"POSIX", nullptr, nullptr, "UTF-8"},
      {"", "", "ja_JP.SJIS", "SHIFT_JIS"},
      {"ja_JP.SJIS", nullptr, "ru_RU.UTF-8", "SHIFT_JIS"},
      {nullptr, "ja_JP.CP932", nullptr, "SHIFT_JIS"},
      {nullptr, nullptr, "ja_JP.Shift_JIS@euro", "SHIFT_JIS"},
      {nullptr, "ru_RU.utf8", "ja_JP.SJIS", "UTF-8"},
      {nullptr, nullptr, "ru_RU.KOI8-R", "KOI8-R"},
      // A locale the system lacks, its name without a codeset.
      {nullptr, nullptr, "xx_YY", "UTF-8"},
  };
  for (const auto& c : cases) {
    LocaleVariable all("LC_ALL", c.all), ctype("LC_CTYPE", c.ctype), lang("LANG", c.lang);
    EXPECT_EQ(codeset_from_environment(), c.codeset)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
