#include "search/horspool.h"
#include "search/plain_find.h"

#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Where find(text, word) found the word, -1 for nothing.
long find_at(const std::string& text, const std::string& word) {
  horspool_prepare(word.c_str());
  const char* hit = horspool_find_in(text.data(), text.size(), word.c_str());
  return hit ? hit - text.data() : -1;
}

TEST(HorspoolPrepare, SkipTables) {
  struct Case {
    const char* word;
    int other;  // the entry of every byte not listed
    std::vector<std::pair<unsigned char, int>> entries;
  };
  const Case cases[] = {
      {"abc", 3, {{'a', 2}, {'b', 1}}},
      {"aba", 3, {{'a', 2}, {'b', 1}}},
      {"abab", 4, {{'a', 1}, {'b', 2}}},
      {"x", 1, {}},
      {"\x84\x70\x84\x80", 4, {{0x84, 1}, {0x70, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    horspool_prepare(c.word);
    for (int b = 0; b < 256; ++b) {
      int expected = c.other;
      for (auto [byte, entry] : c.entries) {
        if (byte == b)
          expected = entry;
      }
      EXPECT_EQ(horspool_skip[b], expected) << "byte " << b;
    }
  }
}

TEST(HorspoolPrepare, OverwritesTheWholeTable) {
  horspool_prepare("abcdefgh");
  horspool_prepare("ab");
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(horspool_skip[b], b == 'a' ? 1 : 2) << "byte " << b;
}

TEST(HorspoolFind, Cases) {
  struct Case {
    std::string text, word;
    long at;
  };
  const Case cases[] = {
      {"abcabc", "abc", 0},           // leftmost of two
      {"xxabcabc", "bca", 3},
      {"ababab", "bab", 1},
      {"aaa", "aa", 0},
      {"xyz", "z", 2},                // one byte: every byte looked at
      {"xyz", "q", -1},
      {"ab", "abc", -1},              // longer than the text
      {"abc", "abc", 0},              // as long as the text
      {"abd", "abc", -1},
      {"xbc", "abc", -1},             // last bytes equal, first differs
      {"", "a", -1},
      {"Abc", "abc", -1},             // case is a byte like any other
      {"ab\0cd"s, "cd", 3},            // a NUL is a byte like any other
      {"\0\0a"s, "a", 2},
      // 沚 (9F 8D) inside 検索 (8C 9F 8D F5), at the second byte.
      {"\x8C\x9F\x8D\xF5", "\x9F\x8D", 1},
      // он (84 80 84 7E) in нон, at its second letter.
      {"\x84\x7E\x84\x80\x84\x7E", "\x84\x80\x84\x7E", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.word);
    EXPECT_EQ(find_at(c.text, c.word), c.at);
  }
}

TEST(HorspoolFind, HitsNeverOverlapWhenSearchingBehindAHit) {
  const char text[] = "aaa";
  horspool_prepare("aa");
  const char* hit = horspool_find_in(text, 3, "aa");
  ASSERT_EQ(hit, text);
  EXPECT_EQ(horspool_find_in(hit + 2, 1, "aa"), nullptr);

  const char four[] = "aaaa";
  hit = horspool_find_in(four, 4, "aa");
  ASSERT_EQ(hit, four);
  EXPECT_EQ(horspool_find_in(hit + 2, 2, "aa"), four + 2);
}

TEST(HorspoolFind, EmptyWordIsFoundNowhere) {
  horspool_prepare("");
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(horspool_skip[b], 0);
  EXPECT_EQ(horspool_find_in("abc", 3, ""), nullptr);
  EXPECT_EQ(horspool_find_in("", 0, ""), nullptr);
}

TEST(HorspoolFind, AgreesWithPlainSearch) {
  std::mt19937 random(20240613);
  for (int alphabet : {1, 2, 3, 4, 256}) {
    std::uniform_int_distribution<int> byte(0, alphabet - 1);
    for (int round = 0; round < 10000; ++round) {
      auto make = [&](size_t length) {
        std::string s(length, ' ');
        for (char& c : s)
          c = static_cast<char>(alphabet == 256 ? byte(random) : 0x83 + byte(random));
        return s;
      };
      std::string text = make(random() % (round % 4 ? 40 : 400));
      std::string word = make(1 + random() % 6);
      horspool_prepare(word.c_str());
      // Searching from every place, as a dialog does behind each hit.
      for (size_t from = 0; from <= text.size(); ++from) {
        ASSERT_EQ(horspool_find_in(text.data() + from, text.size() - from, word.c_str()),
                  plain_find(text.data() + from, text.size() - from, word.c_str()))
            << "text " << testing::PrintToString(text) << " word "
            << testing::PrintToString(word) << " from " << from;
      }
    }
  }
}

}  // namespace
