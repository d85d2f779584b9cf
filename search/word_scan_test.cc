#include "search/word_scan.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "search/horspool.h"

namespace {

using namespace std::string_literals;

// The leftmost occurrence of word in text from place from on, a NUL being
// a byte like any other, as horspool_find_in finds it.  text.size() for
// none.
size_t leftmost(const std::string& text, size_t from, const std::string& word) {
  horspool_prepare(word.c_str());
  const char* hit = horspool_find_in(text.data() + from, text.size() - from, word.c_str());
  return hit ? static_cast<size_t>(hit - text.data()) : text.size();
}

// What a scan is to stop at besides an occurrence: nothing (scan_text on
// the search's text), a file's marks (scan_text on a file's bytes), those
// and the end of the line with a NUL (scan_line).
enum class Marks { None, File, Line };

// What the scan must give for text from place from on: the first of the
// marks and the leftmost occurrence, a mark before an occurrence at the
// same place.
ScanStop expected_stop(const std::string& text, size_t from, Marks marks,
                       const std::string& word, size_t& at) {
  size_t n = text.size();
  size_t cr = n, ctrl_z = n, lf = n, nul = n;
  for (size_t j = from; marks != Marks::None && j < n; ++j) {
    if (text[j] == '\x1a' && ctrl_z == n)
      ctrl_z = j;
    if (text[j] == '\r' && (j + 1 == n || text[j + 1] != '\n') && cr == n)
      cr = j;
    // A line ends at its CR LF or its LF.
    if (marks == Marks::Line && lf == n &&
        (text[j] == '\n' || (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')))
      lf = j;
    if (marks == Marks::Line && text[j] == '\0' && nul == n)
      nul = j;
  }
  size_t occurrence = leftmost(text, from, word);
  prepare_word_scan(word.c_str());
  size_t first = std::min({cr, ctrl_z, lf, nul, occurrence});
  at = first - from;
  if (first == n)
    return ScanStop::End;
  return first == cr       ? ScanStop::LoneCr
         : first == ctrl_z ? ScanStop::EndMark
         : first == lf     ? ScanStop::LineEnd
         : first == nul    ? ScanStop::Nul
                           : ScanStop::Occurrence;
}

const ScanMethod kMethods[] = {ScanMethod::Avx512, ScanMethod::Avx2, ScanMethod::Sse2,
                               ScanMethod::Plain};

struct MethodGuard {
  ScanMethod before = scan_method();
  ~MethodGuard() { set_scan_method(before); }
};

TEST(WordScan, EveryMethodStopsWhereHorspoolAndTheLineRulesSay) {
  MethodGuard guard;
  std::mt19937 random(11);
  // Few byte values, so that candidates, NULs, CRs and occurrences crowd
  // (a NUL stops only the scan of a line's rest);
  // the Cyrillic lead 0x84 and its letters, a kanji's bytes, line ends;
  // a kanji's second byte, rare enough to be looked for alone, in many
  // places where the byte before it is not the word's.
  const std::string alphabets[] = {"\x84\x70\x84\x84"s, "\x84\x8D\x84\x7A\x8D\x84,\r\n"s,
                                   "ab\r\n\0\x1a"s, "\x84\x84\x84\x84\x84\x84\x84\x70"s,
                                   "\x94\x4c\x88\x4c\x94\x94\r\n"s};
  for (int round = 0; round < 1500; ++round) {
    const std::string& alphabet = alphabets[round / 5 % std::size(alphabets)];
    auto make = [&](size_t length) {
      std::string s;
      for (size_t i = 0; i < length; ++i)
        s += alphabet[random() % alphabet.size()];
      return s;
    };
    std::string text = make(random() % (round % 3 ? 140 : 700));
    // Words from the text itself, so that they occur; some found nowhere.
    std::string word = make(1 + random() % 12);
    if (round % 2 && text.size() > 20) {
      size_t at = random() % (text.size() - 12);
      word = text.substr(at, 1 + random() % 12);
      word = word.substr(0, word.find('\0'));
      if (word.empty())
        word = "a";
    }
    // The rest of a line is scanned only for words without a CR or LF.
    Marks marks = round % 5 == 0 ? Marks::None
                  : round % 5 < 3 || word.find_first_of("\r\n") != std::string::npos
                      ? Marks::File
                      : Marks::Line;
    SCOPED_TRACE(testing::PrintToString(text) + " / " + testing::PrintToString(word));
    for (ScanMethod method : kMethods) {
      set_scan_method(method);
      for (size_t from = 0; from <= text.size(); ++from) {
        size_t want_at;
        ScanStop want = expected_stop(text, from, marks, word, want_at);
        size_t at = 12345;
        ScanStop got = marks == Marks::Line
                           ? scan_line(text.data() + from, text.size() - from, at)
                           : scan_text(text.data() + from, text.size() - from,
                                       marks == Marks::File, at);
        ASSERT_EQ(got, want)
            << "method " << static_cast<int>(method) << " from " << from;
        ASSERT_EQ(at, want_at) << "method " << static_cast<int>(method) << " from " << from;
      }
    }
  }
}

// Long texts of one byte with a single thing in them (an occurrence, a
// lone CR, a Ctrl-Z, a CR LF that stops nothing) at every place around the
// vector scans' rounds and their last bytes, for words whose rare bytes
// stand first, last, in the middle and far in: every method stops where the
// reference does, and reads nothing past the text (the text is copied to
// a buffer of its own size).
TEST(WordScan, OneThingAtEveryPlaceOfLongTexts) {
  MethodGuard guard;
  const std::string words[] = {"\x94\x4c"s, "\x8b"s, "xx\x84\x8bxxxxx"s, "xxxxxxxxxx\x84\x8b"s,
                               std::string(70, 'x') + "\x84\x8b"};
  const std::string things[] = {"\r"s, "\x1a"s, "\r\n"s, "\r\r\n"s};
  for (const std::string& word : words) {
    for (size_t n : {300u, 520u, 777u}) {
      for (size_t place = 0; place + 2 <= n; ++place) {
        for (int kind = 0; kind < 5; ++kind) {
          std::string text(n, 'x');
          const std::string& put = kind < 4 ? things[kind] : word;
          text.replace(place, std::min(put.size(), n - place), put, 0, n - place);
          for (Marks marks : {Marks::None, Marks::File}) {
            size_t want_at;
            ScanStop want = expected_stop(text, 0, marks, word, want_at);
            for (ScanMethod method : kMethods) {
              set_scan_method(method);
              std::unique_ptr<char[]> bytes(new char[n]);
              memcpy(bytes.get(), text.data(), n);
              size_t at = 12345;
              ScanStop got = scan_text(bytes.get(), n, marks == Marks::File, at);
              ASSERT_EQ(got, want) << "method " << static_cast<int>(method) << " n " << n
                                   << " place " << place << " kind " << kind;
              ASSERT_EQ(at, want_at) << "method " << static_cast<int>(method) << " n " << n
                                     << " place " << place << " kind " << kind;
            }
          }
        }
      }
    }
  }
}

TEST(WordScan, TheEmptyWordOccursNowhere) {
  prepare_word_scan("");
  std::string text(100, 'a');
  size_t at;
  EXPECT_EQ(scan_text(text.data(), text.size(), true, at), ScanStop::End);
  EXPECT_EQ(at, 100u);
  text[70] = '\r';
  EXPECT_EQ(scan_text(text.data(), text.size(), true, at), ScanStop::LoneCr);
  EXPECT_EQ(at, 70u);
}

}  // namespace
