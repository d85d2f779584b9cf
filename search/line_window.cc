#include "search/line_window.h"

#include <cstring>

namespace {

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
                 size_t resume, size_t overlap) {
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
      window.text.clear();
      if (!fill(reader, window, bound))
        return false;
    }
    window.text.clear();
    window.drop_rest = false;
  }
  if (!fill(reader, window, bound))
    return false;
  if (!window.line_ends && memchr(window.text.data(), '\0', window.text.size()))
    window.drop_rest = true;
  return true;
}
