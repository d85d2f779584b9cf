/*
 * Table-driven checks of how console events become program input. The first test passes key events
 * to decode_console_key and compares both the kind returned and the bytes written; the second
 * gives control events to console_event_status and compares exit statuses. Each row runs inside a
 * trace, so a failure names the row or event it came from.
 */
#include "console/console_keys.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The expected bytes are empty for Character and Nothing, because the decoder reports those kinds
// without writing key bytes.
struct Case {
  const char* what;
  ConsoleKeyEvent key;
  ConsoleKey kind;
  std::string bytes;
};

// The string is built by length because a literal starting with NUL would convert to an empty
// string. For example, dos(0x48) is the two bytes 00 48.
std::string dos(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(ConsoleKeys, KeysAsDosKeyBytes) {
  const unsigned S = ConsoleShift, C = ConsoleCtrl, A = ConsoleAlt;
  // The function key rows follow from a base per modifier plus the key's offset: Shift+F5 is 0x54
  // + 4 = 0x58, and Alt+F12 is 0x8B + 1 = 0x8C. Alt with a letter counts along its keyboard row,
  // so Alt+M is 0x2C + 6 = 0x32. C | A stands for AltGr, which must yield the typed character.
  const Case cases[] = {
      {"a", {0x41, u'a', 0}, ConsoleKey::Character, ""},
      {"Z", {0x5A, u'Z', S}, ConsoleKey::Character, ""},
      {"ф typed without a key", {0, u'ф', 0}, ConsoleKey::Character, ""},
      {"AltGr character", {0x51, u'@', C | A}, ConsoleKey::Character, ""},
      {"Enter", {0x0D, u'\r', 0}, ConsoleKey::Bytes, "\r"},
      {"Backspace", {0x08, 0x08, 0}, ConsoleKey::Bytes, "\b"},
      {"Alt+Backspace", {0x08, 0x08, A}, ConsoleKey::Bytes, dos(0x0E)},
      {"Tab", {0x09, u'\t', 0}, ConsoleKey::Bytes, "\t"},
      {"Shift+Tab", {0x09, u'\t', S}, ConsoleKey::Bytes, dos(0x0F)},
      {"Escape with no character", {0x1B, 0, 0}, ConsoleKey::Bytes, "\x1b"},
      {"Escape", {0x1B, 0x1B, 0}, ConsoleKey::Bytes, "\x1b"},
      {"Ctrl-C", {0x43, 0x03, C}, ConsoleKey::Bytes, "\x03"},
      {"Ctrl-Z", {0x5A, 0x1A, C}, ConsoleKey::Bytes, "\x1a"},
      {"Up", {0x26, 0, 0}, ConsoleKey::Bytes, dos(0x48)},
      {"Shift+Up", {0x26, 0, S}, ConsoleKey::Bytes, dos(0x48)},
      {"Ctrl+Left", {0x25, 0, C}, ConsoleKey::Bytes, dos(0x73)},
      {"Alt+Delete", {0x2E, 0, A}, ConsoleKey::Bytes, dos(0xA3)},
      {"Home", {0x24, 0, 0}, ConsoleKey::Bytes, dos(0x47)},
      {"PgDn", {0x22, 0, 0}, ConsoleKey::Bytes, dos(0x51)},
      {"F1", {0x70, 0, 0}, ConsoleKey::Bytes, dos(0x3B)},
      {"Shift+F5", {0x74, 0, S}, ConsoleKey::Bytes, dos(0x58)},
      {"Ctrl+F10", {0x79, 0, C}, ConsoleKey::Bytes, dos(0x67)},
      {"Alt+F10", {0x79, 0, A}, ConsoleKey::Bytes, dos(0x71)},
      {"F12", {0x7B, 0, 0}, ConsoleKey::Bytes, dos(0x86)},
      {"Alt+F12", {0x7B, 0, A}, ConsoleKey::Bytes, dos(0x8C)},
      {"Alt+A", {0x41, u'a', A}, ConsoleKey::Bytes, dos(0x1E)},
      {"Alt+Q", {0x51, u'q', A}, ConsoleKey::Bytes, dos(0x10)},
      {"Alt+M", {0x4D, u'm', A}, ConsoleKey::Bytes, dos(0x32)},
      {"Alt+1", {0x31, u'1', A}, ConsoleKey::Bytes, dos(0x78)},
      {"Alt+0", {0x30, u'0', A}, ConsoleKey::Bytes, dos(0x81)},
      {"Shift alone", {0x10, 0, S}, ConsoleKey::Nothing, ""},
      {"Ctrl alone", {0x11, 0, C}, ConsoleKey::Nothing, ""},
      {"Alt alone", {0x12, 0, A}, ConsoleKey::Nothing, ""},
      {"the input method at work", {0xE5, 0, 0}, ConsoleKey::Nothing, ""},
      {"a key unknown here", {0, 0, 0}, ConsoleKey::Bytes, dos(0x00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting with old content shows that the decoder clears the string even when it gives no
    // bytes.
    std::string bytes = "left over";
    EXPECT_EQ(decode_console_key(c.key, bytes), c.kind);
    EXPECT_EQ(bytes, c.bytes);
  }
}

// What wine cannot send (closing the window, logging off, shutting down)
// ends the program as the POSIX program's signals do.
TEST(ConsoleKeys, ControlEvents) {
  // Event 3 has no ConsoleEvent name and stands for those left to the system, hence -1.
  const struct {
    unsigned event;
    bool console;
    int status;
  } cases[] = {
      {ConsoleCtrlC, true, 0},       {ConsoleCtrlBreak, true, 0}, {ConsoleCtrlC, false, 1},
      {ConsoleCtrlBreak, false, 1},  {ConsoleClose, true, 129},   {ConsoleClose, false, 129},
      {ConsoleLogoff, true, 143},    {ConsoleShutdown, true, 143}, {3, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EQ(console_event_status(c.event, c.console), c.status);
  }
}

}  // namespace
