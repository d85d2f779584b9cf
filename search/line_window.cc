#include "search/line_window.h"

#include <cstring>

#include "console/console.h"
#include "console/codeset.h"
#include "search/word_scan.h"

namespace {

/// Where the last newline among the n bytes at text stands; n for none.
size_t last_newline(const char* text, size_t n) {
  for (size_t i = n; i > 0; --i) {
    if (text[i - 1] == '\n')
      return i - 1;
  }
  return n;
}

/// Passes the reader over the whole lines at the start of what its block
/// holds unread in which the prepared word does not occur, scanning them
/// at once where they stand.  There they are the text the line reader would
/// give, but for a CR before each newline, up to the first other CR, a NUL
/// or a Ctrl-Z; only lines before that are taken, and the reader need not
/// look for a Ctrl-Z where the scan went.  A word that holds a CR or a
/// newline could meet those bytes, and is left to the line reader.
void pass_lines_without(TextReader& reader, const char* word) {
  char* begin = reader.block + reader.pos;
  size_t unread = reader.len - reader.pos;
  if (!word || unread == 0 || strpbrk(word, "\r\n"))
    return;
  size_t at;
  ScanStop stop = scan_text(begin, unread, true, at);
  if (reader.checked < reader.pos + at)
    reader.checked = reader.pos + at;
  // The reader goes on with the line of the hit, NUL or lone CR; with
  // none, behind the last whole line.
  size_t end = last_newline(begin, stop == ScanStop::End ? unread : at);
  if (end != (stop == ScanStop::End ? unread : at))
    reader.pos += end + 1;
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
  window.character = 0;
  window.line_ends = true;
  window.drop_rest = false;
}

bool begins_character(LineWindow& window, size_t at) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(window.text.data());
  size_t p = window.character;
  while (p < at)
    p += is_sjis_lead(t[p]) ? 2 : 1;
  window.character = p;
  return p == at;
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
    // The new window may begin with the second byte of a character.
    window.character = begins_character(window, start) ? 0 : 1;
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
    window.character = 0;
    window.drop_rest = false;
    pass_lines_without(reader, word);
  }
  if (!fill(reader, window, bound))
    return false;
  if (!window.line_ends && memchr(window.text.data(), '\0', window.text.size()))
    window.drop_rest = true;
  return true;
}
