/*
 * Runs key_echo over a table of keys and output kinds, checking the bytes and the picture flag of
 * each echo.
 */
#include "terminal/key_echo.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(KeyEcho, ControlKeysShownNeverObeyed) {
  const struct {
    const char* what;
    // A std::string built with a length, where needed, keeps a key's 0x00 byte from ending it
    // early.
    std::string key;
    bool console, unicode;
    std::string bytes;
    // Ctrl-C to a pipe and on a Unicode console give the same byte 0x03; this flag alone tells
    // them apart.
    bool picture;
  } cases[] = {
      {"a letter", "a", true, true, "a", false},
      {"a kanji", "\x92\x50", true, false, "\x92\x50", false},
      {"a key without a character", std::string("\0H", 2), true, true, std::string("\0H", 2), false},
      {"the 0x00 alone", std::string(1, '\0'), true, false, std::string(1, '\0'), false},
      {"Enter returns the cursor", "\r", true, false, "\r", false},
      {"Ctrl-C to a pipe", "\x03", false, false, "\x03", false},
      {"Ctrl-C, Unicode", "\x03", true, true, "\x03", true},
      {"Ctrl-C, Shift-JIS", "\x03", true, false, "^C", false},
      {"Escape, Shift-JIS", "\x1B", true, false, "^[", false},
      {"Delete, Shift-JIS", "\x7F", true, false, "^?", false},
      {"Delete, Unicode", "\x7F", true, true, "\x7F", true},
      {"Tab, Shift-JIS", "\t", true, false, "^I", false},
      {"Tab, Unicode", "\t", true, true, "\t", true},
      {"Ctrl-J, Unicode", "\n", true, true, "^J", false},
      {"Ctrl-J to a file", "\n", false, true, "\n", false},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as the rows share the checks below.
    SCOPED_TRACE(c.what);
    KeyEcho echo = key_echo(c.key.data(), c.key.size(), c.console, c.unicode);
    EXPECT_EQ(echo.bytes, c.bytes);
    EXPECT_EQ(echo.picture, c.picture);
  }
}

}  // namespace
