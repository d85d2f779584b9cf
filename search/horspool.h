// Finding a word in a text by the Boyer-Moore-Horspool method.
#ifndef VELNORDM_SEARCH_HORSPOOL_H_
#define VELNORDM_SEARCH_HORSPOOL_H_

#include <cstddef>
#include <cstdint>

/// The skip table of the word last prepared, one entry per byte value.
extern std::int16_t horspool_skip[256];

/// Builds the skip table for word (NUL-terminated bytes).
void horspool_prepare(const char* word);

/// The leftmost occurrence of word (NUL-terminated, the one last given to
/// horspool_prepare) in the n bytes at text, or null.  The text need not
/// end in a NUL; a NUL among its bytes is a byte like any other.
const char* horspool_find_in(const char* text, size_t n, const char* word);

#endif  // VELNORDM_SEARCH_HORSPOOL_H_
