// The hits of a search from the rules alone, for tests to compare the
// program with.
#ifndef VELNORDM_TESTS_SEARCH_MODEL_H_
#define VELNORDM_TESTS_SEARCH_MODEL_H_

#include <algorithm>
#include <string>
#include <vector>

/// The search's window: longer lines are searched in parts of this size.
constexpr size_t kSearchWindow = size_t{1} << 20;

/// Every hit of word in a word file as the program shows it when each one
/// is answered with a key other than y and n: the rest of the hit's line
/// (or window of a long line), up to a NUL, newlines as they are.
///
/// The text ends at a Ctrl-Z; CRs are dropped.  A line longer than window
/// is searched in windows of that size, each beginning with the last word
/// length less one bytes of the one before, the search going on behind the
/// last hit; a NUL is a byte like any other.  A hit is the leftmost
/// occurrence behind the last one that begins a character of its line (a
/// lead byte 0x81-0x9F or 0xE0-0xFC and the byte after it are one
/// character).
inline std::vector<std::string> search_hits(const std::string& file, const std::string& word,
                                            size_t window = kSearchWindow) {
  std::string text = file.substr(0, file.find('\x1A'));
  std::erase(text, '\r');
  const size_t m = word.size();
  std::vector<std::string> hits;
  for (size_t at = 0; at < text.size() && m > 0;) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    const std::string line = text.substr(at, end - at);
    at = end;
    std::vector<bool> starts(line.size() + 1, false);
    for (size_t i = 0; i < line.size();) {
      starts[i] = true;
      unsigned char b = static_cast<unsigned char>(line[i]);
      i += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    }
    size_t from = 0;  // where the search goes on, in the line
    for (size_t s = 0, e = std::min(window, line.size());; ) {
      for (size_t p = std::max(s, from); p + m <= e;) {
        size_t h = line.find(word, p);
        if (h == std::string::npos || h + m > e)
          break;
        if (!starts[h]) {
          p = h + 1;
          continue;
        }
        size_t nul = line.find('\0', h);
        hits.push_back(line.substr(h, std::min(nul, e) - h));
        p = from = h + m;
      }
      if (e == line.size())
        break;
      s = e - std::min(m - 1, window - 1);
      e = std::min(s + window, line.size());
    }
  }
  return hits;
}

#endif  // VELNORDM_TESTS_SEARCH_MODEL_H_
