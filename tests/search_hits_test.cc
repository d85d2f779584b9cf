// Which occurrences the search dialogs show: only those that begin a
// character of their line, checked case by case and against a plain model
// of the rules over random word files.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/search_model.h"
#include "text/shift_jis_text.h"

namespace {

using namespace std::string_literals;

/// What a piped search shows behind its word prompt when every hit is
/// answered with x, and then the main menu has q.
std::string screen_after_word(const std::string& echo, const std::vector<std::string>& hits) {
  std::string screen = echo;
  for (const std::string& hit : hits) {
    std::string shown;
    for (char c : hit) {
      if (c == '\n') shown += '\r';
      shown += c;
    }
    screen += kHit + shown + "\r\n" + kContinue + "x\r\n" + kUnknown;
  }
  return screen + kMenu + "q\r\n";
}

/// Runs a search of a file holding bytes through pipes: menu key s (word
/// typed as Latin keys) or j (its bytes), every hit answered with x.
/// Gives what the screen holds behind the word prompt.
std::string piped_search(char key, const std::string& bytes, const std::string& typed,
                         size_t answers) {
  ScratchDir dir;
  write_file(dir.file("w.txt"), bytes);
  RunOptions o;
  o.cwd = dir.path;
  std::string input = std::string(1, key) + "w.txt\n" + typed + (key == 's' ? "\r" : "\n") +
                      std::string(answers, 'x') + "q";
  int status;
  std::string out = run_piped(input, &status, o);
  EXPECT_EQ(status, 0);
  const std::string& prompt = key == 's' ? kRussianPrompt : kJapanesePrompt;
  size_t at = out.find(prompt);
  return at == std::string::npos ? out : out.substr(at + prompt.size());
}

TEST(WholeCharacters, OnlyOccurrencesThatBeginACharacterAreHits) {
  // 剛 is 8D 84; ы is 84 8D and й 84 7A, so новый holds 8D 84 across two
  // letters; т is 84 84.
  const std::string long_run(kSearchWindow - 4, 'x');
  struct Case {
    const char* name;
    char key;
    std::string typed, echo;  // the word as typed, and its echo on a pipe
    std::string file;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"剛 across ы and й", 'j', shift_jis<"剛">, "", shift_jis<"новый 新しい,,нового,\r\n">, {}},
      {"剛 itself", 'j', shift_jis<"剛">, "", shift_jis<"новый 剛い,,\r\n">, {shift_jis<"剛い,,\n">}},
      // 沚 (9F 8D) stands in 検索 (8C 9F 8D F5) across its two kanji.
      {"沚 in 検索", 'j', shift_jis<"沚">, "", shift_jis<"検索,沚\r\n">, {shift_jis<"沚\n">}},
      // The false тт at 剛's second byte overlaps the real one behind it.
      {"false occurrence overlapping a real one", 's', "nn", shift_jis<"тт\r\n">, shift_jis<"剛тт,\r\n">, {shift_jis<"тт,\n">}},
      // й (84 7A) at the second byte of 剛 followed by z, then a real й.
      {"Russian word behind a trail byte 0x84", 's', "q", shift_jis<"й\r\n">, shift_jis<"剛z,й\r\n">, {shift_jis<"й\n">}},
      {"a lead byte takes any byte with it", 'j', "ab", "", "\x81" "ab\x81\r\nab\r\n", {"ab\n"}},
      // Across the seam of a long line's windows: the second window begins
      // with the second byte of a 剛.
      {"across a window seam", 's', "nn", shift_jis<"тт\r\n">, long_run + shift_jis<"剛剛тт\r\n">, {shift_jis<"тт\n">}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(search_hits(c.file, c.echo.empty() ? c.typed : c.echo.substr(0, c.echo.size() - 2)),
              c.hits)
        << "the model";
    EXPECT_EQ(piped_search(c.key, c.file, c.typed, c.hits.size()), screen_after_word(c.echo, c.hits));
  }
}

/// Random word-file bytes: Shift-JIS text of Cyrillic letters, kanji whose
/// second byte is 0x84, ASCII and commas, with lone CRs, NULs, stray lead
/// bytes, now and then a Ctrl-Z, lines over 64 KiB or 1 MiB, and maybe no
/// final newline.
std::string random_file(std::mt19937& random, int round) {
  const char* const pieces[] = {"\x84\x84", "\x84\x8D", "\x84\x7A", "\x84\x70", "\x8D\x84",
                                "\x8C\x9F", "\x9F\x8D", "a", "z", ",", " ", "\x84"};
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::string bytes;
  size_t lines = 1 + random() % 30;
  for (size_t l = 0; l < lines; ++l) {
    size_t length = random() % 60;  // bytes, at least
    if (round % 10 == 9 && l == 0)
      length = (round % 20 == 19 ? kSearchWindow : 65536) + random() % 1000;
    for (size_t start = bytes.size(); bytes.size() - start < length;) {
      bytes += pieces[random() % std::size(pieces)];
      if (chance(2))
        bytes += "\r\0"s[random() % 2];
    }
    if (chance(1))
      bytes += '\x1A';
    bytes += chance(10) ? "\n" : "\r\n";
  }
  if (chance(30))
    bytes.resize(bytes.size() - 2);
  return bytes;
}

TEST(WholeCharacters, HitsAreThoseOfAPlainModelOfTheRules) {
  std::mt19937 random(20261220);
  const char* const words[] = {"\x84\x84", "\x84\x84\x84\x84", "\x84\x7A", "\x8D\x84",
                               "\x84\x8D\x84", "\x9F\x8D", "a\x84", "z,"};
  int searched = 0;
  for (int round = 0; round < 120; ++round) {
    std::string file = random_file(random, round);
    // A word from the list, or bytes of the file from any place on.
    std::string word = words[random() % std::size(words)];
    if (round % 2) {
      size_t at = random() % file.size();
      std::string piece = file.substr(at, 1 + random() % 5);
      piece = piece.substr(0, piece.find_first_of("\r\n"s + '\0' + '\x1A'));
      if (!piece.empty())
        word = piece;
    }
    std::vector<std::string> hits = search_hits(file, word);
    if (hits.size() > 300)
      continue;  // too long a transcript for too little
    SCOPED_TRACE("round " + std::to_string(round) + " word " + testing::PrintToString(word));
    EXPECT_EQ(piped_search('j', file, word, hits.size()), screen_after_word("", hits));
    ++searched;
  }
  EXPECT_GT(searched, 100);
}

// The rest of a line that holds control bytes: on a terminal they are
// shown, never obeyed; through a pipe they go as they are.
TEST(HitText, ControlBytesFromTheFileAreShownOnATerminal) {
  const std::string line = "ab \x1B]2;title\x07 \x08\x0E\x7F\tz";
  {
    ScratchDir dir;
    write_file(dir.file("w.txt"), line + "\r\n");
    RunOptions o;
    o.cwd = dir.path;
    Session run = start_run(o);
    read_until(run, kMenu);
    send(run, "jw.txt\r");
    read_until(run, kJapanesePrompt);
    send(run, "ab\r");
    EXPECT_EQ(read_until(run, kContinue),
              "ab\r\n" + kHit + "ab ^[]2;title^G ^H^N^?\tz\r\n\r\n" + kContinue);
    send(run, "n");
    read_until(run, kMenu);
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
  }
  {
    // A UTF-8 terminal shows their pictures.
    ScratchDir dir;
    write_file(dir.file("w.txt"), line + "\r\n");
    RunOptions o;
    o.cwd = dir.path;
    o.env = {"LC_ALL=C.UTF-8"};
    Session run = start_run(o);
    read_until(run, "[quit=q])");
    send(run, "jw.txt\r");
    send(run, "ab\r");
    std::string screen = read_until(run, "continue(y/n)?\r\n");
    EXPECT_NE(screen.find(reinterpret_cast<const char*>(
                  u8"ab \u241B]2;title\u2407 \u2408\u240E\u2421")),
              std::string::npos)
        << testing::PrintToString(screen);
    send(run, "n");
    read_until(run, "[quit=q])");
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
  }
  EXPECT_EQ(piped_search('j', line + "\r\n", "ab", 1), screen_after_word("", {line + "\n"}));
}

}  // namespace
