#include "terminal/terminal_input.h"

#include <string>
#include <vector>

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

// A sequence begun with ESC [ is waited for however a slow link cuts it,
// without a limit while it may be an answer expected; an Escape alone
// waits longer only where an answer is due just then.
TEST(TerminalInput, ThePiecesOfASequenceAreWaitedFor) {
  CursorReplies r;
  KeyDecoder escape, csi, answer, no_answer, ss3;
  std::string ignored;
  start_key_sequence(escape, true);
  start_key_sequence(csi, false);
  next_key_byte(csi, '[', ignored);
  next_key_byte(csi, '2', ignored);
  start_key_sequence(answer, true);
  for (char c : std::string("[12;4")) next_key_byte(answer, static_cast<unsigned char>(c), ignored);
  start_key_sequence(no_answer, true);
  for (char c : std::string("[1;2;")) next_key_byte(no_answer, static_cast<unsigned char>(c), ignored);
  start_key_sequence(ss3, true);
  next_key_byte(ss3, 'O', ignored);  // else Alt-O
  EXPECT_EQ(sequence_wait_ms(r, csi, 0), kPieceWaitMs);
  EXPECT_EQ(sequence_wait_ms(r, answer, 0), -1);
  EXPECT_EQ(sequence_wait_ms(r, no_answer, 0), kPieceWaitMs);
  EXPECT_EQ(sequence_wait_ms(r, ss3, 0), kSequenceWaitMs);
  EXPECT_EQ(sequence_wait_ms(r, escape, 0), kSequenceWaitMs);
  note_question(r, 1000);
  EXPECT_EQ(sequence_wait_ms(r, escape, 1200), kPieceWaitMs - 200);
  EXPECT_EQ(sequence_wait_ms(r, escape, 1000 + kPieceWaitMs), kSequenceWaitMs);
  take_reply(r, 1, 3, 1100);  // answered
  EXPECT_EQ(sequence_wait_ms(r, escape, 1100), kSequenceWaitMs);
}

// The end waits briefly for answers due to questions asked just before,
// never for a terminal that does not answer.
TEST(TerminalInput, TheEndWaitsBrieflyForTheAnswersDue) {
  CursorReplies r;
  EXPECT_EQ(answers_wait_ms(r, 0, 0), 0);  // never asked
  note_question(r, 1000);
  EXPECT_EQ(answers_wait_ms(r, 1010, 1010), kLastAnswersMs);
  EXPECT_EQ(answers_wait_ms(r, 1010, 1060), kLastAnswersMs - 50);
  EXPECT_EQ(answers_wait_ms(r, 1010, 1010 + kLastAnswersMs), 0);
  EXPECT_EQ(answers_wait_ms(r, 1000 + kExtraReplyMs, 1000 + kExtraReplyMs), 0);  // long unanswered
  take_reply(r, 1, 3, 1020);
  EXPECT_EQ(answers_wait_ms(r, 1030, 1030), 0);  // answered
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

// An empty piece marks, among the pieces fed to a decoder, where the wait
// for the next byte runs out (or, where the decoder waits without a limit,
// where the input ends).
const std::string kStall;

// A piece that marks a pause of 10 s where the decoder waits without a
// limit.
const std::string kPause("\xFF" "pause");

// What a decoder makes of bytes arriving in pieces, each 10 ms after the
// last: its events, "key:" and "paste:" with their bytes, "reply" or
// "width N" for an answer of the terminal.
std::vector<std::string> decoded(TerminalInput& in, Recoder& r, const std::string& codeset,
                                 const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  long long now = 1000;
  int wait_ms = -1;
  auto take = [&](const InputStep& s) {
    if (s.kind == InputStep::Event)
      out.push_back((s.event.kind == KeyEvent::Paste ? "paste:" : "key:") + s.event.bytes);
    else if (s.kind == InputStep::Reply)
      out.push_back(s.measured ? "width " + std::to_string(in.replies.width) : "reply");
  };
  for (const std::string& piece : pieces) {
    now += 10;
    if (piece == kPause) {
      EXPECT_EQ(wait_ms, -1) << "a pause where the decoder waits with a limit";
      now += 10000;
      continue;
    }
    if (piece.empty()) {
      if (wait_ms > 0) now += wait_ms;
      take(decode_stall(in, r, codeset));
    } else {
      in.ahead += piece;
    }
    for (;;) {
      InputStep s = decode_step(in, r, codeset, now);
      if (s.kind == InputStep::More) {
        wait_ms = s.wait_ms;
        break;
      }
      take(s);
    }
  }
  return out;
}

std::vector<std::string> keys(std::initializer_list<std::string> events) { return events; }

// The event of a DOS key without a character.
std::string dos(unsigned char scan) { return "key:" + dos_key(scan); }

// The keys of a Shift-JIS terminal, whose bytes need no conversion.
TEST(TerminalInput, TheBytesOfATerminalAreKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> events;
  };
  using std::string;
  const Case cases[] = {
      {"Up", {"\x1B[A"}, keys({dos(0x48)})},
      {"F1 in pieces", {"\x1B", "O", "P"}, keys({dos(0x3B)})},
      {"Ctrl-Up", {"\x1B[1;5A"}, keys({dos(0x8D)})},
      {"Escape alone", {"\x1B", kStall}, keys({"key:\x1B"})},
      {"Alt-X", {"\x1Bx"}, keys({dos(0x2D)})},
      {"Escape, then Escape again", {"\x1B\x1B", kStall}, keys({"key:\x1B", "key:\x1B"})},
      {"NUL is Ctrl-@", {string("\0a", 2)}, keys({dos(0x03), "key:a"})},
      {"the erase byte is Backspace", {"\x7F"}, keys({"key:\b"})},
      {"a Shift-JIS pair", {"\x82\xA0"}, keys({"key:\x82\xA0"})},
      {"a pair in pieces", {"\x82", "\xA0"}, keys({"key:\x82\xA0"})},
      {"a lead without its trail", {"\x82", kStall}, keys({"key:\x82"})},
      {"a lead broken off by a key", {"\x82\r"}, keys({"key:\x82", "key:\r"})},
      {"a paste over pauses", {"\x1B[200~ab", "\x1B[2", "01~x"}, keys({"paste:ab", "key:x"})},
      {"a paste of keys", {"\x1B[200~\x1B[A\r\x1B[201~"}, keys({"paste:\x1B[A\r"})},
      {"a paste dropped for quiet ends at its end mark", {"\x1B[200~ab", kStall, "c\x1B[201~d"},
       keys({string("paste:\0", 7), "key:d"})},
      {"a report nobody asked for is a key", {"\x1B[1;2R"}, keys({dos(0x56)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalInput in;
    in.tty = true;
    in.erase = 0x7F;
    Recoder sjis;  // passes bytes through
    EXPECT_EQ(decoded(in, sjis, "SHIFT_JIS", c.pieces), c.events);
    EXPECT_EQ(in.stage, TerminalInput::Idle);
  }
}

// However a paste and its marks are cut and delayed, nothing between its
// marks is a key: a pause cuts the start mark anywhere (its first bytes go
// as a key, the rest still starts the paste), and what comes after a paste
// dropped for quiet is dropped up to its end mark.
TEST(TerminalInput, NothingOfAPasteIsKeysHoweverItIsDelayed) {
  using std::string;
  const string bell("paste:\0", 7);
  const string mark = kPasteStart;
  struct Case {
    string name;
    std::vector<string> pieces;
    std::vector<string> events;
  };
  std::vector<Case> cases = {
      {"a pause in the text, longer than the quiet",
       {"\x1B[200~xy", kStall, kPause, "rtouch P3\r\x1B[201~", "q"}, keys({bell, "key:q"})},
      {"the start mark alone, then the quiet", {mark, kStall, kPause, "rtouch\r\x1B[201~q"}, keys({bell, "key:q"})},
      {"the end mark cut by the quiet", {mark + "xy\x1B[20", kStall, kPause, "1~q"}, keys({bell, "key:q"})},
      {"a new start mark behind the quiet is the paste's", {mark + "a", kStall, mark + "r\x1B[201~q"},
       keys({bell, "key:q"})},
      {"Escape, then [ much later, is two keys", {"\x1B", kStall, kPause, "[", kPause, "x"},
       keys({"key:\x1B", "key:[", "key:x"})},
      {"Escape, then [2 and another key", {"\x1B", kStall, "[2x"}, keys({"key:\x1B", "key:[", "key:2", "key:x"})},
      {"Escape, then another key", {"\x1B", kStall, "x["}, keys({"key:\x1B", "key:x", "key:["})},
      {"a Ctrl-C alone gives the keys back", {mark + "ab", kStall, kPause, "\x03", kStall, "q"},
       keys({bell, bell, "key:q"})},
      {"a Ctrl-C among the paste's bytes is the paste's",
       {mark + "ab", kStall, kPause, "\x03r", kPause, "x\x03", kPause, "y", "\x03\x1B[201~q"},
       keys({bell, "key:q"})},
      {"the input ends behind a dropped paste", {mark + "ab", kStall, kStall, "q"}, keys({bell, "key:q"})},
  };
  // The start mark cut after each of its bytes, the rest much later.
  for (size_t cut = 1; cut < mark.size(); ++cut)
    cases.push_back({"the start mark cut after " + std::to_string(cut) + " bytes",
                     {mark.substr(0, cut), kStall, kPause, mark.substr(cut) + "r\r\x1B[201~q"},
                     keys({cut == 1 ? "key:\x1B" : dos(kUnknownScanCode), "paste:r\r", "key:q"})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalInput in;
    in.tty = true;
    Recoder sjis;
    EXPECT_EQ(decoded(in, sjis, "SHIFT_JIS", c.pieces), c.events);
    EXPECT_EQ(in.stage, TerminalInput::Idle);
  }
}

TEST(TerminalInput, TheAnswersAboutTheCursorMeasureAWidthAmongKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"two answers", {"\x1B[3;7R\x1B[3;8R"}, keys({"reply", "width 1"})},
      {"split anywhere", {"\x1B", "[3;", "7R\x1B[3", ";9", "R"}, keys({"reply", "width 2"})},
      {"each said twice", {"\x1B[3;7R\x1B[3;7R\x1B[3;9R\x1B[3;9R"},
       keys({"reply", "reply", "width 2", "reply"})},
      {"keys typed around them", {"a\x1B[3;7Rb\x1B[3;8Rc"},
       keys({"key:a", "reply", "key:b", "width 1", "key:c"})},
      {"cut behind its ESC [, the rest much later", {"\x1B[3", kPause, ";7R\x1B[3;", kPause, "8Ri"},
       keys({"reply", "width 1", "key:i"})},
      {"the Escape alone, its rest within the wait", {"\x1B", "[3;7R\x1B[3;9R"}, keys({"reply", "width 2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalInput in;
    in.tty = true;
    note_question(in.replies, 1000);
    note_question(in.replies, 1000);
    Recoder sjis;
    EXPECT_EQ(decoded(in, sjis, "SHIFT_JIS", c.pieces), c.events);
  }
}

TEST(TerminalInput, ACharacterOfSeveralBytesIsOneKeyOrNone) {
  Recoder utf8;
  if (!open_recoder(utf8, "UTF-8")) GTEST_SKIP() << "no conversion from UTF-8 here";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> events;
  };
  using std::string;
  const string unknown("key:\0\0", 6);
  const Case cases[] = {
      {"Cyrillic A", {"\xD0\x90"}, keys({"key:\x84\x40"})},
      {"in pieces", {"\xE3\x81", "\x82"}, keys({"key:\x82\xA0"})},
      {"broken off by a key", {"\xD0" "a"}, keys({unknown, "key:a"})},
      {"broken off by another lead", {"\xD0\xD0\x90"}, keys({unknown, "key:\x84\x40"})},
      {"cut short", {"\xE3\x81", kStall}, keys({unknown})},
      {"none that Shift-JIS has", {"\xF0\x9F\x98\x80"}, keys({unknown})},
      {"pasted, each character apart", {"\x1B[200~\xD0\x90\xF0\x9F\x98\x80\x1B[201~"},
       keys({string("paste:\x84\x40\0", 9)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalInput in;
    in.tty = true;
    EXPECT_EQ(decoded(in, utf8, "UTF-8", c.pieces), c.events);
  }
  close_recoder(utf8);
}

}  // namespace
