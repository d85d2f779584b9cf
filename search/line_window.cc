#include "search/line_window.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "search/horspool.h"

namespace {

/// Where the last newline among the n bytes at text stands; n for none.
size_t last_newline(const char* text, size_t n) {
  for (size_t i = n; i > 0; --i) {
    if (text[i - 1] == '\n')
      return i - 1;
  }
  return n;
}

/// How many of the n bytes at text stand before the first NUL, or before
/// the first CR that no newline follows (a CR last of all counts too).
size_t clean_prefix(const char* text, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, each compared with the byte behind it.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
  for (; i + 17 <= n; i += 16) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
    unsigned bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr))) &
                   ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
    bad |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, nul)));
    if (bad)
      return i + static_cast<size_t>(__builtin_ctz(bad));
  }
#endif
  for (; i < n; ++i) {
    if (text[i] == '\0' || (text[i] == '\r' && (i + 1 == n || text[i + 1] != '\n')))
      return i;
  }
  return n;
}

/// Passes the reader over the whole lines at the start of what its block
/// holds unread in which word does not occur, searching them at once where
/// they stand.  There they are the text the line reader would give, but
/// for a CR before each newline, up to the first other CR or a NUL; only
/// lines before that are taken.  A word that holds a CR or a newline could
/// meet those bytes, and is left to the line reader.
void pass_lines_without(TextReader& reader, const char* word) {
  char* begin = reader.block + reader.pos;
  size_t unread = reader.len - reader.pos;
  if (!word || unread == 0 || strpbrk(word, "\r\n"))
    return;
  size_t clean = clean_prefix(begin, unread);
  size_t end = last_newline(begin, clean);
  if (end == clean)
    return;
  // The newline behind the last line taken ends the text for a moment; no
  // occurrence can hold it.
  begin[end] = '\0';
  const char* hit = horspool_find(begin, word);
  begin[end] = '\n';
  if (!hit) {
    reader.pos += end + 1;
    return;
  }
  // The reader goes on with the line of the hit.
  size_t at = static_cast<size_t>(hit - begin);
  size_t before = last_newline(begin, at);
  if (before != at)
    reader.pos += before + 1;
}

/// Reads more of the line into window, up to bound bytes in all, and notes
/// whether its end came.  False when the text has ended.
bool fill(TextReader& reader, LineWindow& window, size_t bound) {
  if (!read_text_line(reader, window.text, bound - window.text.size()))
    return false;
  window.line_ends = window.text.back() == '\n' || window.text.size() < bound;
  return true;
}

}  // namespace

void start_windows(LineWindow& window, size_t bound) {
  window.text.clear();
  window.text.reserve(bound);
  window.from = 0;
  window.line_ends = true;
  window.drop_rest = false;
}

bool next_window(TextReader& reader, LineWindow& window, size_t bound,
                 size_t resume, size_t overlap, const char* word) {
  window.from = 0;
  if (!window.line_ends && !window.drop_rest) {
    // The next part of a long line, behind the end of the last window.
    size_t keep = overlap < window.text.size() ? overlap : window.text.size();
    if (keep >= bound)
      keep = bound - 1;  // a word that long is found in no window
    size_t start = window.text.size() - keep;
    window.from = resume > start ? resume - start : 0;
    window.text.erase(0, start);
  } else {
    // A rest not to be searched is read and let go.
    while (!window.line_ends) {
      check_signals();  // the rest may be long
      window.text.clear();
      if (!fill(reader, window, bound))
        return false;
    }
    window.text.clear();
    window.drop_rest = false;
    pass_lines_without(reader, word);
  }
  if (!fill(reader, window, bound))
    return false;
  if (!window.line_ends && memchr(window.text.data(), '\0', window.text.size()))
    window.drop_rest = true;
  return true;
}
