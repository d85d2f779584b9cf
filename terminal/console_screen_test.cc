/*
 * Checks the wrap state, the cursor arithmetic and the choice and width of measured characters
 * through tables of cases, with no console needed. The loops build a fresh ConsoleWrap or
 * DisplayLine for each case that needs one, so no case depends on the one before it. SCOPED_TRACE
 * adds the case at hand to a failure's message.
 */
#include "terminal/console_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A write that ends at the start of a row after a character has wrapped at
// once; the next line end the line editor sends is then done already, and
// only that one.
TEST(ConsoleScreen, WrapAtOnceTakesTheNextLineEnd) {
  const struct {
    const char* what;
    std::string written;
    int column;
    std::string shown_next;
    size_t done;
  } cases[] = {
      {"a full row", "abc", 0, "\r\nx", 2},
      {"a full row of Cyrillic (UTF-8)", "\xD1\x84", 0, "\r\n", 2},
      {"a row ended by the write itself", "abc\r\n", 0, "\r\nx", 0},
      {"a bell at the end", "abc\a", 0, "\r\nx", 0},
      {"a row not full", "abc", 3, "\r\nx", 0},
      {"the cursor not known", "abc", -1, "\r\nx", 0},
      {"no line end next", "abc", 0, "x\r\n", 0},
      {"a CR alone next", "abc", 0, "\r", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleWrap wrap;
    // The column counts only when the text ends in a character: "abc\a" at column 0 is passed on
    // as -1, so no wrap becomes pending.
    note_write_end(wrap, may_wrap_at_once(c.written) ? c.column : -1);
    EXPECT_EQ(line_end_done(wrap, c.shown_next), c.done);
    // The first call used up the wrap whether or not it matched, so the same text now gives 0.
    EXPECT_EQ(line_end_done(wrap, c.shown_next), 0u);
  }
}

TEST(ConsoleScreen, CursorTargets) {
  const ConsoleCell size = {80, 25};
  // With a wrap pending the row counts from one higher: row 6 with no rows to move gives row 5.
  // Without one, row 24 plus 2 is held at 24, the last of 25 rows.
  const struct {
    const char* what;
    bool wrapped;
    ConsoleCell cursor;
    int rows, to;
    ConsoleCell target;
  } cases[] = {
      {"up a row", false, {10, 5}, -1, 3, {3, 4}},
      {"down two rows", false, {0, 5}, 2, 0, {0, 7}},
      {"behind a full row", true, {0, 6}, -1, 79, {79, 4}},
      {"behind a full row, same row", true, {0, 6}, 0, 79, {79, 5}},
      {"above the top", false, {0, 1}, -3, 0, {0, 0}},
      {"below the bottom", false, {0, 24}, 2, 0, {0, 24}},
      {"right of the last column", false, {0, 3}, 0, 85, {79, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleWrap wrap;
    wrap.pending = c.wrapped;
    ConsoleCell at = cursor_target(wrap, c.cursor, size, c.rows, c.to);
    EXPECT_EQ(at.column, c.target.column);
    EXPECT_EQ(at.row, c.target.row);
    EXPECT_FALSE(wrap.pending);
  }
  EXPECT_EQ(cells_to_end({0, 0}, size), 2000u);
  EXPECT_EQ(cells_to_end({10, 24}, size), 70u);
  // The cell at the cursor counts too, so the last cell gives 1 and not 0: (25 - 24) * 80 - 79.
  EXPECT_EQ(cells_to_end({79, 24}, size), 1u);
}

TEST(ConsoleScreen, CharactersToMeasure) {
  using List = std::vector<std::string>;
  // A lead byte at the end of the bytes is not listed, as its second byte may still come; one
  // before a byte that is no trail is dropped, and that byte is judged by itself.
  const struct {
    const char* what;
    int pending_lead;
    std::string bytes;
    List characters;
  } cases[] = {
      {"ASCII is never measured", -1, "abc\r\n", {}},
      {"kanji and Cyrillic", -1, "\x92\x50 \x84\x86", {"\x92\x50", "\x84\x86"}},
      {"each once", -1, "\x92\x50\x92\x50\x84\x86\x92\x50", {"\x92\x50", "\x84\x86"}},
      {"a known width", -1, "\x8C\xEA\x92\x50", {"\x92\x50"}},
      {"half-width katakana", -1, "\xB1\xB2", {"\xB1", "\xB2"}},
      {"single bytes that lead nothing", -1, "\x80\xA0\xFD", {"\x80", "\xA0", "\xFD"}},
      {"a lead byte left by the last write", 0x92, "\x50x", {"\x92\x50"}},
      {"a lead byte at the end waits", -1, "\x84\x86\x92", {"\x84\x86"}},
      {"a lead byte without its second byte", -1, "\x92\n\x84\x86", {"\x84\x86"}},
      {"a lead byte before a lead byte", -1, "\x92\x84\x86", {"\x92\x84"}},
      {"a left lead byte before a byte that ends none", 0x92, "\x7F\xB1", {"\xB1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayLine line;
    line.pending_lead = c.pending_lead;
    // Only the case with a known width holds this character, which must then be missing from its
    // list.
    line.known_widths["\x8C\xEA"] = 2;
    EXPECT_EQ(characters_to_measure(line, c.bytes.data(), c.bytes.size()), c.characters);
  }
}

TEST(ConsoleScreen, MeasuredColumns) {
  EXPECT_TRUE(is_measured_character("\x92\x50"));
  EXPECT_TRUE(is_measured_character("\xB1"));
  EXPECT_FALSE(is_measured_character("a"));
  // The same two bytes 84 86 give 1 or 2 as the cursor says, so a usable measure wins over the
  // byte count. Places {-1, -1}, {0, 0} and {0, 1} tell nothing, and the byte count stands.
  const struct {
    std::string sjis;
    ConsoleCell after;
    int columns;
  } cases[] = {
      {"\x92\x50", {2, 0}, 2},   {"\x84\x86", {1, 0}, 1},  {"\xB1", {1, 0}, 1},
      {"\x92\x50", {-1, -1}, 2}, {"\xB1", {-1, -1}, 1},    {"\x92\x50", {0, 0}, 2},
      {"\x92\x50", {0, 1}, 2},   {"\x84\x86", {2, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sjis);
    EXPECT_EQ(measured_columns(c.sjis, c.after), c.columns);
  }
}

}  // namespace
