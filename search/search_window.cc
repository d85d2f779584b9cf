#include "search/search_window.h"

// A line of up to 1 MiB is searched and shown whole.
const size_t kSearchWindowBytes = size_t{1} << 20;
