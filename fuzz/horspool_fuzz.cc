// Differential target: horspool_find against a plain search that tries every
// position.  The first input byte gives the word length; the word follows,
// the rest is the text.  Every hit is followed by a search behind it, as the
// search dialogs do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "search/horspool.h"
#include "search/plain_find.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  size_t m = data[0];
  if (m > size - 1)
    m = size - 1;
  // Copies, so that both strings end in a NUL and any NUL inside ends them
  // early, as a line read from a file would.
  std::string word(reinterpret_cast<const char*>(data + 1), m);
  std::string text(reinterpret_cast<const char*>(data + 1 + m), size - 1 - m);

  horspool_prepare(word.c_str());
  size_t wlen = strlen(word.c_str());
  for (int c = 0; c < 256; ++c) {
    if (wlen > 0 && (horspool_skip[c] < 1 || horspool_skip[c] > static_cast<long>(wlen)))
      abort();
  }
  const char* from = text.c_str();
  for (;;) {
    const char* got = horspool_find(from, word.c_str());
    if (got != plain_find(from, word.c_str()))
      abort();
    if (!got)
      break;
    from = got + wlen;
  }
  return 0;
}
