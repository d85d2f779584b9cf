// How much of a long line the search looks at at once.  The program's
// size is in search_window.cc; a build may link another in its place.
#ifndef VELNORDM_SEARCH_SEARCH_WINDOW_H_
#define VELNORDM_SEARCH_SEARCH_WINDOW_H_

#include <cstddef>

/// The longest window of a line that is searched at once, in bytes; more
/// than the longest search word.
extern const size_t kSearchWindowBytes;

#endif  // VELNORDM_SEARCH_SEARCH_WINDOW_H_
