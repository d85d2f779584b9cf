#include "terminal/key_sequences.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// What the decoder makes of bytes, all of which follow an Escape: the key
// and how many of the bytes it took.  A sequence still open at the end is
// ended as when no further byte comes in time.
struct Result {
  std::string key;
  size_t taken;
  bool paste = false;
};

Result decode(const std::string& after_escape) {
  KeyDecoder d;
  start_key_sequence(d);
  std::string key;
  for (size_t i = 0; i < after_escape.size(); ++i) {
    switch (next_key_byte(d, static_cast<unsigned char>(after_escape[i]), key)) {
      case Decoded::More:
        continue;
      case Decoded::Key:
        return {key, i + 1};
      case Decoded::KeyBefore:
        return {key, i};
      case Decoded::PasteStart:
        return {"", i + 1, true};
      case Decoded::CursorReport:
        return {"report", i + 1};
    }
  }
  end_key_sequence(d, key);
  return {key, after_escape.size()};
}

std::string dos(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Every row of the scan-code table with its four columns, and how a
// terminal sends the key: plain, and with a modifier parameter m (Shift 2,
// Alt 3, Ctrl 5) before the final byte.
TEST(KeySequences, EveryKeyInEveryColumn) {
  struct Row {
    const char* key;
    std::string plain;       // the sequence without a modifier
    std::string modified;    // with %d for the modifier
    unsigned char scan[4];   // plain, Shift, Ctrl, Alt
  };
  const Row rows[] = {
      {"F1", "OP", "[1;%dP", {0x3B, 0x54, 0x5E, 0x68}},
      {"F2", "OQ", "[1;%dQ", {0x3C, 0x55, 0x5F, 0x69}},
      {"F3", "OR", "[1;%dR", {0x3D, 0x56, 0x60, 0x6A}},
      {"F4", "OS", "[1;%dS", {0x3E, 0x57, 0x61, 0x6B}},
      {"F5", "[15~", "[15;%d~", {0x3F, 0x58, 0x62, 0x6C}},
      {"F6", "[17~", "[17;%d~", {0x40, 0x59, 0x63, 0x6D}},
      {"F7", "[18~", "[18;%d~", {0x41, 0x5A, 0x64, 0x6E}},
      {"F8", "[19~", "[19;%d~", {0x42, 0x5B, 0x65, 0x6F}},
      {"F9", "[20~", "[20;%d~", {0x43, 0x5C, 0x66, 0x70}},
      {"F10", "[21~", "[21;%d~", {0x44, 0x5D, 0x67, 0x71}},
      {"F11", "[23~", "[23;%d~", {0x85, 0x87, 0x89, 0x8B}},
      {"F12", "[24~", "[24;%d~", {0x86, 0x88, 0x8A, 0x8C}},
      {"Home", "[H", "[1;%dH", {0x47, 0x47, 0x77, 0x97}},
      {"Up", "[A", "[1;%dA", {0x48, 0x48, 0x8D, 0x98}},
      {"PgUp", "[5~", "[5;%d~", {0x49, 0x49, 0x84, 0x99}},
      {"Left", "[D", "[1;%dD", {0x4B, 0x4B, 0x73, 0x9B}},
      {"Right", "[C", "[1;%dC", {0x4D, 0x4D, 0x74, 0x9D}},
      {"End", "[F", "[1;%dF", {0x4F, 0x4F, 0x75, 0x9F}},
      {"Down", "[B", "[1;%dB", {0x50, 0x50, 0x91, 0xA0}},
      {"PgDn", "[6~", "[6;%d~", {0x51, 0x51, 0x76, 0xA1}},
      {"Insert", "[2~", "[2;%d~", {0x52, 0x52, 0x92, 0xA2}},
      {"Delete", "[3~", "[3;%d~", {0x53, 0x53, 0x93, 0xA3}},
  };
  const int modifiers[4] = {1, 2, 5, 3};  // plain, Shift, Ctrl, Alt
  for (const Row& row : rows) {
    for (int column = 0; column < 4; ++column) {
      std::string sequence = row.plain;
      if (column > 0) {
        sequence = row.modified;
        sequence.replace(sequence.find("%d"), 2, std::to_string(modifiers[column]));
      }
      SCOPED_TRACE(std::string(row.key) + " as ESC " + sequence);
      Result r = decode(sequence);
      EXPECT_EQ(r.key, dos(row.scan[column]));
      EXPECT_EQ(r.taken, sequence.size());
    }
  }
}

TEST(KeySequences, OtherFormsOfTheSameKeys) {
  struct Case {
    std::string sequence;
    unsigned char scan;
  };
  const Case cases[] = {
      {"OA", 0x48}, {"OB", 0x50}, {"OC", 0x4D}, {"OD", 0x4B},  // arrows as SS3
      {"OH", 0x47}, {"OF", 0x4F},                               // Home, End as SS3
      {"[1~", 0x47}, {"[7~", 0x47}, {"[4~", 0x4F}, {"[8~", 0x4F},
      {"[11~", 0x3B}, {"[12~", 0x3C}, {"[13~", 0x3D}, {"[14~", 0x3E},
      {"[[A", 0x3B}, {"[[B", 0x3C}, {"[[C", 0x3D}, {"[[D", 0x3E}, {"[[E", 0x3F},  // Linux console
      {"O2P", 0x54},      // SS3 with the modifier as its only number: Shift+F1
      {"[1;7A", 0x98},    // Ctrl+Alt: the Alt column
      {"[1;6A", 0x8D},    // Ctrl+Shift: the Ctrl column
      {"[Z", 0x0F},       // Shift+Tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ESC " + c.sequence);
    Result r = decode(c.sequence);
    EXPECT_EQ(r.key, dos(c.scan));
    EXPECT_EQ(r.taken, c.sequence.size());
  }
}

TEST(KeySequences, AltWithEveryLetterAndDigit) {
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const unsigned char scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (size_t i = 0; i < letters.size(); ++i) {
    SCOPED_TRACE(letters.substr(i, 1));
    EXPECT_EQ(decode(std::string(1, static_cast<char>(letters[i] - 'A' + 'a'))).key, dos(scans[i]));
    // With Shift as well; ESC O begins a sequence.
    if (letters[i] != 'O') {
      EXPECT_EQ(decode(letters.substr(i, 1)).key, dos(scans[i]));
    }
  }
  for (char digit = '1'; digit <= '9'; ++digit)
    EXPECT_EQ(decode(std::string(1, digit)).key, dos(static_cast<unsigned char>(0x78 + digit - '1')));
  EXPECT_EQ(decode("0").key, dos(0x81));
  EXPECT_EQ(decode(",").key, dos(kUnknownScanCode));  // Alt with a key of no scan code
  // Alt with Backspace, as terminals send it (ESC DEL, or ESC BS).
  for (const char* backspace : {"\x7F", "\b"}) {
    EXPECT_EQ(decode(backspace).key, dos(0x0E));
    EXPECT_EQ(decode(backspace).taken, 1u);
  }
}

TEST(KeySequences, PasteStartsOnlyWithItsOwnSequence) {
  EXPECT_TRUE(decode("[200~").paste);
  EXPECT_EQ(decode("[200~").taken, 5u);
  for (const char* other : {"[200;2~", "[2000~", "O200~", "[201~"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(decode(other).paste);
    EXPECT_EQ(decode(other).key, dos(kUnknownScanCode));
  }
}

TEST(KeySequences, ACursorReportOnlyWhereOneIsExpected) {
  for (bool expected : {false, true}) {
    KeyDecoder d;
    start_key_sequence(d, expected);
    std::string key;
    Decoded got = Decoded::More;
    for (char c : std::string("[12;40R")) got = next_key_byte(d, static_cast<unsigned char>(c), key);
    EXPECT_EQ(got, expected ? Decoded::CursorReport : Decoded::Key);
    if (!expected) {
      EXPECT_EQ(key, dos(0x6A));  // else Alt+F3, by its modifier 40
    }
  }
}

TEST(KeySequences, EscapeAloneAndWhatIsNoKey) {
  struct Case {
    const char* name;
    std::string after_escape;
    std::string key;
    size_t taken;
  };
  const Case cases[] = {
      {"Escape alone", "", "\x1B", 0},
      {"Escape, then Enter: two keys", "\r", "\x1B", 0},
      {"Escape, then Escape", "\x1B", "\x1B", 0},
      {"Escape, then a byte of a character", "\x84", "\x1B", 0},
      {"a sequence cut off", "[1;5", dos(kUnknownScanCode), 4},
      {"SS3 cut off", "O", dos(kUnknownScanCode), 1},
      {"Linux console's F keys cut off", "[[", dos(kUnknownScanCode), 2},
      {"Linux console with another letter", "[[Z", dos(kUnknownScanCode), 3},
      {"an unknown final byte", "[1;5x", dos(kUnknownScanCode), 5},
      {"an unknown number", "[99~", dos(kUnknownScanCode), 4},
      {"a number too large for any int", "[99999999999999999999~", dos(kUnknownScanCode), 22},
      {"a huge modifier", "[1;99999999999999999999A", dos(0x98), 24},
      {"many separators", "[1;;;;;;;;5A", dos(0x48), 12},
      {"Enter behind a sequence cut short: a key of its own", "[1;5\r", dos(kUnknownScanCode), 4},
      {"a character's byte behind one", "[2\x84", dos(kUnknownScanCode), 2},
      {"Escape behind one", "[\x1B", dos(kUnknownScanCode), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = decode(c.after_escape);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.taken, c.taken);
  }
}

}  // namespace
