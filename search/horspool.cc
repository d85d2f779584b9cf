// Boyer-Moore-Horspool search (R. N. Horspool, "Practical fast searching in
// strings", 1980).  The window is compared at its last byte first; whatever
// the outcome, it moves on by the skip entry of the text byte standing under
// that last position, which is the distance from the rightmost earlier
// occurrence of that byte in the word to the word's end (the whole word
// length where it does not occur).  No shift passes over an occurrence, so
// the first one met is the leftmost.
#include "search/horspool.h"

#include <cstring>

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

const char* horspool_find(const char* text, const char* word) {
  size_t m = strlen(word);
  // The empty word has no last byte to compare and would never move the
  // window; it occurs nowhere.
  if (m == 0)
    return nullptr;
  size_t n = strlen(text);
  if (m > n)
    return nullptr;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  const unsigned char last = w[m - 1];
  for (size_t p = m - 1; p < n; p += horspool_skip[t[p]]) {
    if (t[p] == last && memcmp(t + p - (m - 1), w, m) == 0)
      return text + p - (m - 1);
  }
  return nullptr;
}
