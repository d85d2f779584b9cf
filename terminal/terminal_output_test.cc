#include "terminal/terminal_output.h"
#include "text/converter_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RowRecord, KeepsTheRowBehindTheLastLineEnd) {
  struct Case {
    std::vector<std::string> writes;
    std::string row, prompt;
    bool whole;
  };
  const std::string longer(kLongestRow + 10, 'x');
  const Case cases[] = {
      {{"menu\r\n", "Name: "}, "Name: ", "Name: ", true},
      {{"a\nb", "c\nde", "f"}, "def", "def", true},
      {{"old text\r", "New: "}, "old text\rNew: ", "New: ", true},
      {{"line\n"}, "", "", true},
      // Too long: its start is lost, what follows a later CR is kept.
      {{longer}, longer.substr(0, kLongestRow), longer.substr(0, kLongestRow), false},
      {{longer, "\rAsk: "}, "\rAsk: ", "Ask: ", false},
      {{longer, "\n", "ok"}, "ok", "ok", true},
  };
  for (const Case& c : cases) {
    row_forget();
    for (const std::string& w : c.writes) row_note(w.data(), w.size());
    EXPECT_EQ(row_shown(), c.row) << c.writes[0].substr(0, 20);
    EXPECT_EQ(row_prompt(), c.prompt) << c.writes[0].substr(0, 20);
    EXPECT_EQ(row_whole(), c.whole) << c.writes[0].substr(0, 20);
  }
  row_forget();
}

TEST(Replay, WhatWasWrittenSinceTheLastReadFromTheStartOfItsRow) {
  struct Case {
    const char* before;  // written before the last read
    const char* after;   // written since
    const char* again;
  };
  const Case cases[] = {
      // The menu began since the read: all of it, bells left out.
      {"old\r\nChoose: ", "x\r\nUnknown option.\a\r\nmenu\r\nChoose: ",
       "Unknown option.\r\nmenu\r\nChoose: "},
      // Nothing since: the row the cursor is on, the question.
      {"menu\r\nChoose: ", "", "Choose: "},
      // Written on behind the question: from the next row begun.
      {"Name: ", "abc\r\nMore: ", "More: "},
  };
  for (const Case& c : cases) {
    replay_forget();
    replay_keep(c.before, std::strlen(c.before));
    replay_mark_read();
    replay_keep(c.after, std::strlen(c.after));
    std::string again;
    ASSERT_TRUE(replay_again(again));
    EXPECT_EQ(again, c.again) << c.after;
  }
  // A row too long to keep: nothing of it is shown again.
  replay_forget();
  std::string longer(40000, 'x');
  replay_keep(longer.data(), longer.size());
  std::string again;
  EXPECT_FALSE(replay_again(again));
  // Behind a long text, the rows that begin in its last part.
  replay_forget();
  replay_keep("Name: ", 6);
  replay_mark_read();
  std::string rows = longer + "\r\nmore\r\nNext: ";
  replay_keep(rows.data(), rows.size());
  ASSERT_TRUE(replay_again(again));
  EXPECT_EQ(again, "more\r\nNext: ");
  replay_forget();
}

// What the output passes on for texts, standard output (no terminal) a
// file meanwhile.
std::string passed_on(const std::vector<std::string>& texts) {
  std::FILE* file = std::tmpfile();
  if (!file) return "no file";
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(file), STDOUT_FILENO);
  for (const std::string& t : texts) output_put_text(t.data(), t.size());
  output_flush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string got;
  char block[4096];
  std::rewind(file);
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) got.append(block, n);
  std::fclose(file);
  return got;
}

TEST(OutputText, EachNewlineBecomesCrLfWhereverItStands) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows console writes to its handle, not to the descriptor";
#endif
  // Texts of every length up to beyond the short ones, with a newline at
  // each place, two at each pair of places, and newlines alone.
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 80; ++n) {
    std::string plain;
    for (size_t i = 0; i < n; ++i) plain += static_cast<char>(i % 2 ? '\x82' : 'a' + i % 26);
    texts.push_back(plain);
    texts.push_back(std::string(n, '\n'));
    for (size_t i = 0; i < n; ++i) {
      std::string one = plain;
      one[i] = '\n';
      texts.push_back(one);
      for (size_t j = i + 1; j < n && n <= 24; ++j) {
        std::string two = one;
        two[j] = '\n';
        texts.push_back(two);
      }
    }
  }
  std::string expected;
  for (const std::string& t : texts)
    for (char c : t) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(passed_on(texts), expected);
}

TEST(CursorMoves, FewestBytesForEachMove) {
  struct Case {
    int rows, from, to;
    const char* bytes;
  };
  const Case cases[] = {
      {0, 5, 5, ""},
      {0, 5, 3, "\b\b"},
      {0, 9, 5, "\b\b\b\b"},
      {0, 10, 5, "\x1B[5D"},
      {0, 3, 8, "\x1B[5C"},
      {0, 7, 0, "\r"},
      {0, -1, 4, "\r\x1B[4C"},  // behind a full row: from its start
      {-2, 3, 3, "\x1B[2A"},
      {1, 0, 2, "\x1B[1B\x1B[2C"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cursor_move_bytes(c.rows, c.from, c.to), c.bytes) << c.rows << " " << c.from << " " << c.to;
}

TEST(WidthQuestion, AskedOnceBeforeTheFirstCharacterOfAmbiguousWidth) {
  struct Case {
    bool can_ask;
    std::vector<std::string> writes;
    std::vector<long> at;  // the answer for each write
  };
  const std::string cyrillic_a = "\x84\x70", kanji = "\x8C\xEA";
  const Case cases[] = {
      {true, {"ab" + cyrillic_a + cyrillic_a, cyrillic_a}, {2, -1}},
      // None in the first text: asked at the first that has one.
      {true, {"menu " + kanji, "x" + cyrillic_a}, {-1, 1}},
      // A second byte that looks like the lead of one is no character.
      {true, {kanji.substr(0, 1) + "\x84" + "\x70"}, {-1}},
      // A lead byte at the end: its character is not whole yet.
      {true, {"a\x84", cyrillic_a}, {-1, 0}},
      // A terminal that cannot be asked never is.
      {false, {cyrillic_a, cyrillic_a}, {-1, -1}},
  };
  for (const Case& c : cases) {
    WidthQuestion q;
    for (size_t i = 0; i < c.writes.size(); ++i)
      EXPECT_EQ(width_question_at(q, c.can_ask, c.writes[i].data(), c.writes[i].size()), c.at[i])
          << testing::PrintToString(c.writes[i]);
  }
}

TEST(StreamText, ALeadByteCutAtABlockEndWaitsForItsSecondByte) {
  if (!shift_jis_conversion_available()) GTEST_SKIP() << "no conversion to Shift-JIS on this system";
  Recoder r;
  ASSERT_TRUE(open_recoder(r, "UTF-8"));
  StreamText s;
  s.sjis = "a\x82";  // あ is 0x82 0xA0
  stream_convert(r, s);
  EXPECT_EQ(s.out, "a");
  EXPECT_EQ(s.sjis, "\x82");
  s.sjis += "\xA0\x81";  // and the lead byte of the next
  stream_convert(r, s);
  EXPECT_EQ(s.out, "\xE3\x81\x82");
  EXPECT_EQ(s.sjis, "\x81");
  // A lead byte whose next byte cannot end it is a character of its own,
  // which UTF-8 has none of; so is a pair Shift-JIS leaves empty.
  s.sjis += "\n\x85\x40";
  stream_convert(r, s);
  EXPECT_EQ(s.out, "\xEF\xBF\xBD\n\xEF\xBF\xBD");
  EXPECT_EQ(s.sjis, "");
  // Bytes given with nothing gathered are converted where they stand, and
  // behind a lead byte gathered they join it.
  stream_convert(r, s, "a\x82\xA0\x82", 4);
  EXPECT_EQ(s.out, "a\xE3\x81\x82");
  EXPECT_EQ(s.sjis, "\x82");
  stream_convert(r, s, "\xA0", 1);
  EXPECT_EQ(s.out, "\xE3\x81\x82");
  EXPECT_EQ(s.sjis, "");
  close_recoder(r);
}

}  // namespace
