// The search's window in the fuzz build: small, so that a long line crosses
// windows in a few KiB and every run stays quick.
#include "search/search_window.h"

const size_t kSearchWindowBytes = 4096;
