// The leftmost occurrence by trying every position: the reference that the
// Horspool search is checked against.
#ifndef VELNORDM_SEARCH_PLAIN_FIND_H_
#define VELNORDM_SEARCH_PLAIN_FIND_H_

#include <cstring>

/// The leftmost occurrence of word (NUL-terminated) in the n bytes at text,
/// or null (also for the empty word).
inline const char* plain_find(const char* text, size_t n, const char* word) {
  size_t m = strlen(word);
  if (m == 0)
    return nullptr;
  for (size_t i = 0; i + m <= n; ++i) {
    if (memcmp(text + i, word, m) == 0)
      return text + i;
  }
  return nullptr;
}

#endif  // VELNORDM_SEARCH_PLAIN_FIND_H_
