// The search's window in the fuzz build: small, so that a long line crosses
// windows in a KiB and a half and every run stays quick; more than the longest
// search word.
#include "search/search_window.h"

const size_t kSearchWindowBytes = 1024;
