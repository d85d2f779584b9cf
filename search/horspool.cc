// Boyer-Moore-Horspool search (R. N. Horspool, "Practical fast searching in
// strings", 1980).  The window is compared at its last byte first; whatever
// the outcome, it moves on by the skip entry of the text byte standing under
// that last position, which is the distance from the rightmost earlier
// occurrence of that byte in the word to the word's end (the whole word
// length where it does not occur).  No shift passes over an occurrence, so
// the first one met is the leftmost.
//
// Where the shifts stay short (in Shift-JIS Cyrillic every other byte is the
// lead byte 0x84, which a Russian word holds near its end), the windows in
// between are passed with memchr, which finds the next text byte equal to
// the word's last byte: every window it passes over has a different last
// byte, so no occurrence is passed over there either.
#include "search/horspool.h"

#include <cstring>

namespace {

/// Windows moved on by the table before memchr is considered.
constexpr int kSteps = 2;

/// Less than this many bytes moved on in kSteps windows hands over to memchr.
constexpr size_t kShortAdvance = 16;

}  // namespace

std::int16_t horspool_skip[256];

void horspool_prepare(const char* word) {
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  size_t m = strlen(word);
  // Every word the program searches fits a line read from the console;
  // longer words keep the largest entry the table can hold, still a safe
  // shift.
  std::int16_t whole = m > 32767 ? 32767 : static_cast<std::int16_t>(m);
  for (int c = 0; c < 256; ++c)
    horspool_skip[c] = whole;
  for (size_t i = 0; i + 1 < m; ++i) {
    size_t shift = m - 1 - i;
    horspool_skip[w[i]] = shift > 32767 ? 32767 : static_cast<std::int16_t>(shift);
  }
}

const char* horspool_find_in(const char* text, size_t n, const char* word) {
  size_t m = strlen(word);
  // The empty word has no last byte to compare and would never move the
  // window; it occurs nowhere.
  if (m == 0)
    return nullptr;
  if (m > n)
    return nullptr;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  const unsigned char last = w[m - 1];
  size_t p = m - 1;  // the text position under the window's last byte
  while (p < n) {
    if (t[p] != last) {
      size_t before = p;
      for (int i = 0; i < kSteps && p < n && t[p] != last; ++i)
        p += horspool_skip[t[p]];
      if (p >= n)
        return nullptr;
      if (t[p] != last) {
        if (p - before < kShortAdvance) {
          const void* at = memchr(t + p, last, n - p);
          if (!at)
            return nullptr;
          p = static_cast<size_t>(static_cast<const unsigned char*>(at) - t);
        }
        continue;
      }
    }
    // The last bytes are equal: the window from its first byte.
    const unsigned char* s = t + p - (m - 1);
    size_t i = 0;
    while (i < m && s[i] == w[i])
      ++i;
    if (i == m)
      return text + (p - (m - 1));
    p += horspool_skip[last];
  }
  return nullptr;
}
