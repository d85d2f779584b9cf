/*
 * Checks the console key code with tables and short event sequences, so no real console is needed.
 * Single key-downs go straight to decode_console_key and are compared by kind and bytes. Whole
 * records go through queue_key_record into a ConsoleKeys and come out again through keys_of, which
 * shows order, repeats and joined surrogate halves. The spelling test also depends on state kept
 * outside ConsoleKeys, so it clears that state before and after itself.
 */
#include "terminal/console_keys.h"

#include "text/typed_spelling.h"
#include "text/utf16.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Rows fill this by position, so the order of the fields matters. For Character and Nothing the
// expected bytes are empty, since decode_console_key leaves the Shift-JIS to its caller.
struct Case {
  const char* what;
  ConsoleKeyEvent key;
  ConsoleKey kind;
  std::string bytes;
};

// The NUL is made by count because a string built from the literal "\0" would end at once and be
// empty. dos(0x48) is the two bytes 00 48.
std::string dos(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(ConsoleKeys, KeysAsDosKeyBytes) {
  const unsigned S = ConsoleShift, C = ConsoleCtrl, A = ConsoleAlt;
  // The order of checks in decode_console_key decides several rows. With Alt alone, 0x41 passes
  // the letter test before its character is looked at and gives 00 1E; with Ctrl and Alt together,
  // 0x51 skips that test and its u'@' comes out as Character. Shift+F5 is 0x74 - 0x70 = 4 keys
  // past DosKey::F1.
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
    // Starts non-empty so that the rows expecting "" show that decode_console_key clears the
    // string even when it gives no bytes.
    std::string bytes = "left over";
    EXPECT_EQ(decode_console_key(c.key, bytes), c.kind);
    EXPECT_EQ(bytes, c.bytes);
  }
}

// The keys that records give, one after another, as the program takes
// them: "resized" for a change of size.
std::vector<std::string> keys_of(ConsoleKeys& keys) {
  std::vector<std::string> taken;
  // The queue itself is tested for emptiness, because take_console_key answers an empty queue with
  // an End event rather than failing.
  while (!keys.queue.empty()) {
    KeyEvent e = take_console_key(keys);
    // The "?" makes an event of any other kind show up as a mismatch instead of being dropped.
    taken.push_back(e.kind == KeyEvent::Resized ? "resized" : e.kind == KeyEvent::Key ? e.bytes : "?");
  }
  return taken;
}

TEST(ConsoleKeys, RecordsAsKeys) {
  const unsigned kLeftCtrl = ConsoleLeftCtrl, kRightAlt = ConsoleRightAlt;
  // Two NUL bytes, expected both for a character that Shift-JIS lacks and for a surrogate pair or
  // a lone second half.
  const std::string unknown = dos(0x00);
  const struct {
    const char* what;
    std::vector<ConsoleKeyRecord> records;  // down, repeat, vk, ch, control state
    // One entry for each queued event: a repeat of 3 expects three entries, while the two halves
    // of one character expect a single one.
    std::vector<std::string> keys;
  } cases[] = {
      {"a letter", {{true, 1, 0x41, u'a', 0}}, {"a"}},
      {"a release gives nothing", {{false, 1, 0x41, u'a', 0}}, {}},
      {"a repeat count", {{true, 3, 0x41, u'a', 0}}, {"a", "a", "a"}},
      {"a repeat count of 0 is once", {{true, 0, 0x0D, u'\r', 0}}, {"\r"}},
      {"a key without a character, repeated", {{true, 2, 0x26, 0, 0}}, {dos(0x48), dos(0x48)}},
      {"Shift alone", {{true, 1, 0x10, 0, ConsoleShiftHeld}}, {}},
      {"Cyrillic", {{true, 1, 0, u'ф', 0}}, {"\x84\x86"}},
      {"a kanji", {{true, 1, 0, u'単', 0}}, {"\x92\x50"}},
      {"half-width katakana is one byte", {{true, 1, 0, u'ｱ', 0}}, {"\xB1"}},
      {"〜 is ～", {{true, 1, 0, u'〜', 0}}, {"\x81\x60"}},
      {"～ itself", {{true, 1, 0, u'～', 0}}, {"\x81\x60"}},
      {"− is －", {{true, 1, 0, u'−', 0}}, {"\x81\x7C"}},
      {"‖ is ∥", {{true, 1, 0, u'‖', 0}}, {"\x81\x61"}},
      {"¢ £ ¬", {{true, 1, 0, u'¢', 0}, {true, 1, 0, u'£', 0}, {true, 1, 0, u'¬', 0}},
       {"\x81\x91", "\x81\x92", "\x81\xCA"}},
      {"a character Shift-JIS lacks", {{true, 2, 0, u'é', 0}}, {unknown, unknown}},
      {"¥ is no backslash", {{true, 1, 0, u'¥', 0}}, {unknown}},
      {"a character in two halves", {{true, 1, 0, 0xD83D, 0}, {true, 1, 0, 0xDE00, 0}}, {unknown}},
      {"a first half, then a key", {{true, 1, 0, 0xD83D, 0}, {true, 1, 0x42, u'b', 0}}, {"b"}},
      {"a first half waits across a key without a character",
       {{true, 1, 0, 0xD83D, 0}, {true, 1, 0x26, 0, 0}, {true, 1, 0, 0xDE00, 0}}, {dos(0x48), unknown}},
      {"a second half alone", {{true, 1, 0, 0xDE00, 0}}, {unknown}},
      {"right Alt with a letter", {{true, 1, 0x41, u'a', kRightAlt}}, {dos(0x1E)}},
      {"left Ctrl and right Alt are AltGr", {{true, 1, 0x51, u'@', kLeftCtrl | kRightAlt}}, {"@"}},
      {"right Ctrl with Left", {{true, 1, 0x25, 0, ConsoleRightCtrl}}, {dos(0x73)}},
      {"left Alt with Delete", {{true, 1, 0x2E, 0, ConsoleLeftAlt}}, {dos(0xA3)}},
      {"Shift with Tab", {{true, 1, 0x09, u'\t', ConsoleShiftHeld}}, {dos(0x0F)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each row, since a first half left in high_surrogate would join a second half in a
    // later row.
    ConsoleKeys keys;
    for (const ConsoleKeyRecord& r : c.records) queue_key_record(keys, r);
    EXPECT_EQ(keys_of(keys), c.keys);
  }
}

// A break that came as an event stands behind the keys the console held
// and a change of size keeps its place among them.
TEST(ConsoleKeys, ResizeAndBreakInOrder) {
  ConsoleKeys keys;
  queue_key_record(keys, {true, 1, 0x41, u'a', 0});
  queue_resize(keys);
  queue_key_record(keys, {true, 1, 0x42, u'b', 0});
  // queue_break only appends, so the break comes last here because the held keys were queued
  // before it.
  queue_break(keys);
  EXPECT_EQ(keys_of(keys), (std::vector<std::string>{"a", "resized", "b", "\x03"}));
  EXPECT_EQ(take_console_key(keys).kind, KeyEvent::End);
}

// What wine cannot send (closing the window, logging off, shutting down)
// ends the program as the POSIX program's signals do.
// A character of two spellings is stored as its one code, and the name
// it goes into reaches the system in the spelling typed last.
TEST(ConsoleKeys, ANameGetsTheSpellingTyped) {
  // The typed spellings outlive any ConsoleKeys, and the record table above types both 〜 and ～, so
  // they must be cleared for the "nothing typed" check to hold.
  forget_typed_spellings();
  const std::string name = "a\x81\x60.csv";  // a〜.csv in Shift-JIS
  std::wstring made = L"a\uFF5E.csv";        // as code page 932 makes it
  apply_typed_spellings(name, made);
  EXPECT_EQ(made, L"a\uFF5E.csv");  // nothing typed: as made
  // Nothing is forgotten between the rounds, so the second one also shows that U+FF5E replaces the
  // U+301C remembered from the first.
  for (char16_t typed : {u'\u301C', u'\uFF5E'}) {
    ConsoleKeys keys;
    // The unit is noted before code_page_spelling folds it, which is why both rounds give the
    // bytes 81 60 and still remember different spellings.
    queue_key_record(keys, {true, 1, 0, typed, 0});
    EXPECT_EQ(take_console_key(keys).bytes, "\x81\x60");
    // Starts from the code page's spelling each time: the first round must change it to U+301C,
    // the second must leave it alone.
    std::wstring wide = L"a\uFF5E.csv";
    apply_typed_spellings(name, wide);
    EXPECT_EQ(wide, std::wstring(L"a") + static_cast<wchar_t>(typed) + L".csv");
    // The name as the system gets it, and the same text as it is shown.
    std::wstring named, shown;
    utf16_name_from_sjis(name, named);
    // The shown text ignores what was typed, so it stays U+FF5E even in the round where the name
    // gets U+301C.
    utf16_from_sjis(name, shown);
    EXPECT_EQ(named, wide);
    EXPECT_EQ(shown, L"a\uFF5E.csv");
  }
  // Leaves no remembered spelling behind for tests that run later in the same process.
  forget_typed_spellings();
}

TEST(ConsoleKeys, ControlEvents) {
  const struct {
    unsigned event;
    bool console;
    // Closing gives 128 + 1 = 129, logging off and shutting down 128 + 15 = 143. Only the two
    // breaks depend on console: 0 with it, 1 without. Event 3 is not in ConsoleEvent and falls
    // through to -1.
    int status;
    bool ends_process;
  } cases[] = {
      {ConsoleCtrlC, true, 0, false},      {ConsoleCtrlBreak, true, 0, false},
      {ConsoleCtrlC, false, 1, false},     {ConsoleCtrlBreak, false, 1, false},
      {ConsoleClose, true, 129, true},     {ConsoleClose, false, 129, true},
      {ConsoleLogoff, true, 143, true},    {ConsoleShutdown, true, 143, true},
      {3, true, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EQ(console_event_status(c.event, c.console), c.status);
    EXPECT_EQ(console_event_ends_process(c.event), c.ends_process);
  }
}

}  // namespace
