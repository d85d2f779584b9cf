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

/// Passes the reader over the whole lines ahead of it in which the
/// prepared word does not occur, scanning them once where the reader holds
/// them.  The scan stops at the first occurrence, Ctrl-Z or CR without its
/// LF; up to there the bytes are the text the line reader would give, but
/// for the CR before each newline.  Gives how much of the line the reader
/// goes on with is known to hold no occurrence: up to the one the scan
/// found, else up to where one could begin that reaches past what was
/// scanned.  A word that holds a CR or a newline could meet those bytes,
/// and is left to the line reader.
size_t pass_lines_without(TextReader& reader, const char* word) {
  size_t unread;
  const char* begin = bytes_ahead(reader, unread);
  if (!word || unread == 0 || strpbrk(word, "\r\n"))
    return 0;
  size_t at;
  ScanStop stop = scan_text(begin, unread, true, at);
  size_t end = last_newline(begin, at);
  size_t line = end == at ? 0 : end + 1;
  // An occurrence that begins on the second byte of a character is no hit:
  // the scan goes on behind it.  Up to it the line's bytes are its text, as
  // the scan stops at a lone CR and at a Ctrl-Z.  Characters are counted on
  // from the last one, so that no byte is looked at twice.
  const unsigned char* t = reinterpret_cast<const unsigned char*>(begin);
  size_t character = line;  // where a character begins, not behind at
  while (stop == ScanStop::Occurrence) {
    // Behind a byte that cannot lead a character one begins: from there
    // (or from the last place known to begin one) the lead bytes before
    // the occurrence pair up.
    size_t p = at;
    while (p > character && is_sjis_lead(t[p - 1]))
      --p;
    character = (at - p) % 2 == 0 ? at : at + 1;
    if (character == at)
      break;
    size_t from = at + 1, more;
    stop = scan_text(begin + from, unread - from, true, more);
    at = from + more;
    size_t newline = last_newline(begin + from, more);
    if (newline != more)
      line = character = from + newline + 1;
  }
  pass_lines(reader, line);
  if (stop == ScanStop::Occurrence)
    return at - line;
  size_t m = strlen(word);
  return at - line >= m ? at - line - (m - 1) : 0;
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
  if (window.character >= at)
    return window.character == at;
  // A character begins behind a byte that cannot lead one (it is a
  // character of its own or ends one): from there, or from the place known
  // to begin one, the lead bytes before at pair up.
  const unsigned char* t = reinterpret_cast<const unsigned char*>(window.text.data());
  size_t p = at;
  while (p > window.character && is_sjis_lead(t[p - 1]))
    --p;
  bool begins = (at - p) % 2 == 0;
  window.character = begins ? at : at + 1;
  return begins;
}

bool next_window(TextReader& reader, LineWindow& window, size_t bound,
                 size_t resume, size_t overlap, const char* word) {
  window.from = 0;
  window.clean = 0;
  size_t clean = 0;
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
    clean = pass_lines_without(reader, word);
  }
  if (!fill(reader, window, bound))
    return false;
  window.clean = clean < window.text.size() ? clean : window.text.size();
  return true;
}
