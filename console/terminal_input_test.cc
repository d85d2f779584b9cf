#include "console/terminal_input.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Feeds bytes to a paste; gives the text, or "UNENDED:" and the text when
// the end mark did not come.
std::string paste(const std::string& bytes) {
  PasteReader p;
  for (char c : bytes)
    if (take_paste_byte(p, static_cast<unsigned char>(c))) return p.text;
  return "UNENDED:" + p.text;
}

TEST(TerminalInput, APasteEndsOnlyWithItsEndMark) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"plain text", "remember to run\x1B[201~", "remember to run"},
      {"no end mark: nothing of it is over", "remember to run", "UNENDED:remember to run"},
      {"a start of the end mark is text", "a\x1B[20x\x1B[2b\x1B[201~", "a\x1B[20x\x1B[2b"},
      {"Escape twice before the end mark", "a\x1B\x1B[201~", "a\x1B"},
      {"another sequence inside", "\x1B[A\x1B[201~", "\x1B[A"},
      {"what follows the end mark is not read", "x\x1B[201~y", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paste(c.bytes), c.text);
  }
}

TEST(TerminalInput, APasteKeepsWhatAPromptCanTake) {
  EXPECT_EQ(paste(std::string(kLongestPaste + 100, 'x') + "\x1B[201~"), std::string(kLongestPaste, 'x'));
}

// The answers to the two questions around one character, at the times
// given (ms): the width they measure, 0 for none.
struct Answer {
  int row, column;
  long long at;
};

int measured(std::initializer_list<Answer> answers) {
  CursorReplies r;
  note_question(r, 0);
  note_question(r, 0);
  for (const Answer& a : answers) take_reply(r, a.row, a.column, a.at);
  return r.width;
}

TEST(TerminalInput, TwoAnswersMeasureOneCharacter) {
  EXPECT_EQ(measured({{1, 3, 5}, {1, 4, 5}}), 1);
  EXPECT_EQ(measured({{7, 10, 5}, {7, 12, 5}}), 2);
  EXPECT_EQ(measured({{1, 3, 5}, {1, 3, 5}, {1, 4, 6}, {1, 4, 6}}), 1);  // each said twice
  EXPECT_EQ(measured({{1, 3, 900}, {1, 4, 1300}}), 1);                   // late
  EXPECT_EQ(measured({{1, 80, 5}, {2, 2, 5}}), 0);                       // wrapped
  EXPECT_EQ(measured({{1, 3, 5}, {1, 6, 5}, {1, 4, 5}}), 0);             // no such width
  EXPECT_EQ(measured({{1, 3, 5}}), 0);
}

TEST(TerminalInput, AnAnswerIsExpectedWhileOneIsDueAndJustAfterTheLast) {
  CursorReplies r;
  EXPECT_FALSE(reply_expected(r, 0));  // never asked: ESC [ 1 ; 3 R is a key
  note_question(r, 100);
  note_question(r, 100);
  EXPECT_TRUE(reply_expected(r, 100 + 60 * 60 * 1000));  // however late
  take_reply(r, 1, 3, 200);
  take_reply(r, 1, 4, 200);
  EXPECT_TRUE(reply_expected(r, 200 + kExtraReplyMs - 1));  // said twice
  EXPECT_FALSE(reply_expected(r, 200 + kExtraReplyMs));
}

// A sequence begun with ESC [ is waited for however a slow link cuts it;
// an Escape alone waits longer only where an answer is due just then.
TEST(TerminalInput, ThePiecesOfASequenceAreWaitedFor) {
  CursorReplies r;
  KeyDecoder escape, csi, ss3;
  std::string ignored;
  start_key_sequence(escape, true);
  start_key_sequence(csi, true);
  next_key_byte(csi, '[', ignored);
  next_key_byte(csi, '2', ignored);
  start_key_sequence(ss3, true);
  next_key_byte(ss3, 'O', ignored);  // else Alt-O
  EXPECT_EQ(sequence_wait_ms(r, csi, 0), kPieceWaitMs);
  EXPECT_EQ(sequence_wait_ms(r, ss3, 0), kSequenceWaitMs);
  EXPECT_EQ(sequence_wait_ms(r, escape, 0), kSequenceWaitMs);
  note_question(r, 1000);
  EXPECT_EQ(sequence_wait_ms(r, escape, 1200), kPieceWaitMs - 200);
  EXPECT_EQ(sequence_wait_ms(r, escape, 1000 + kPieceWaitMs), kSequenceWaitMs);
  take_reply(r, 1, 3, 1100);  // answered
  EXPECT_EQ(sequence_wait_ms(r, escape, 1100), kSequenceWaitMs);
}

TEST(TerminalInput, WhatContinuesACharacter) {
  EXPECT_TRUE(continues_character(true, 0x80));
  EXPECT_TRUE(continues_character(true, 0xBF));
  EXPECT_FALSE(continues_character(true, 'a'));
  EXPECT_FALSE(continues_character(true, 0xC3));  // the lead of the next
  EXPECT_FALSE(continues_character(true, 0x1B));
  EXPECT_TRUE(continues_character(false, 0xA4));
  EXPECT_FALSE(continues_character(false, '\r'));
}

}  // namespace
