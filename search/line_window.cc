#include "search/line_window.h"

#include <cstring>

#include "console/console.h"
#include "text/byte_rules.h"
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

/// True when the byte at place at of the bytes at t begins a character,
/// known is a place not behind at where one begins, and no newline stands
/// between them but in the run of lead bytes just before at: a character
/// begins behind a byte that cannot lead one (it is a character of its own
/// or ends one, a newline among them), so from there, or from known, the
/// lead bytes before at pair up.
bool character_at(const unsigned char* t, size_t known, size_t at) {
  size_t p = at;
  while (p > known && is_sjis_lead(t[p - 1]))
    --p;
  return (at - p) % 2 == 0;
}

/// Makes window the rest of the line from the hit at place hit of the m
/// bytes of begin on, copied once, when that rest is plain
/// text up to its LF among the unread bytes and the line is no longer than
/// bound; passes the reader behind the line.  False, with nothing passed,
/// when it is not.
bool take_hit_line(TextReader& reader, LineWindow& window, size_t bound, const char* begin,
                   size_t unread, size_t hit, size_t m) {
  // The rest behind the hit, up to the line's end: the next occurrence,
  // if one is met on the way, is where searching behind the hit goes on.
  size_t next = std::string::npos;
  size_t at = hit + m, more;
  ScanStop stop;
  while ((stop = scan_line(begin + at, unread - at, more)) == ScanStop::Occurrence) {
    if (next == std::string::npos)
      next = at + more;
    at += more + 1;
  }
  size_t end = at + more;
  size_t lf = stop == ScanStop::LineEnd && begin[end] == '\r' ? end + 1 : end;
  // The line began at begin or behind it.
  if (stop != ScanStop::LineEnd || lf + 1 > bound)
    return false;
  window.text.assign(begin + hit, end - hit);
  window.newline_behind = true;
  window.line_ends = true;
  window.character = 0;
  window.hit = 0;
  window.clean_from = m;
  window.clean = (next == std::string::npos ? end : next) - hit;
  pass_lines(reader, lf + 1);
  return true;
}

/// Passes the reader over the whole lines ahead of it in which the
/// prepared word does not occur, scanning them once where the reader holds
/// them.  The scan stops at the first occurrence, Ctrl-Z or CR without its
/// LF; up to there the bytes are the text the line reader would give, but
/// for the CR before each newline.  Where it stops at a hit whose line can
/// be taken where it stands, the window is that line (true).  Else the
/// reader goes on with the line where the scan stopped, and clean is how
/// much of it is known to hold no occurrence: up to the one the scan
/// found, else up to where one could begin that reaches past what was
/// scanned.  A word that holds a CR, a newline or a Ctrl-Z could meet
/// those bytes, and is left to the line reader.
bool pass_lines_without(TextReader& reader, LineWindow& window, size_t bound, const char* word,
                        size_t& clean) {
  clean = 0;
  if (!word)
    return false;
  size_t m = 0;
  for (; word[m]; ++m) {
    if (word[m] == '\r' || word[m] == '\n' || word[m] == '\x1A')
      return false;
  }
  size_t unread;
  const char* begin = bytes_ahead(reader, unread);
  if (unread == 0)
    return false;
  size_t at;
  ScanStop stop = scan_text(begin, unread, true, at);
  // An occurrence that begins on the second byte of a character is no hit:
  // the scan goes on behind it.  Up to it the line's bytes are its text, as
  // the scan stops at a lone CR and at a Ctrl-Z.  Characters are counted on
  // from the last one, so that no byte is looked at twice; the reader
  // stands at the start of a line.
  const unsigned char* t = reinterpret_cast<const unsigned char*>(begin);
  size_t character = 0;  // where a character begins, not behind at
  while (stop == ScanStop::Occurrence) {
    if (character_at(t, character, at)) {
      if (take_hit_line(reader, window, bound, begin, unread, at, m))
        return true;
      break;
    }
    character = at + 1;
    size_t more;
    stop = scan_text(begin + character, unread - character, true, more);
    at = character + more;
  }
  size_t end = last_newline(begin, at);
  size_t line = end == at ? 0 : end + 1;
  pass_lines(reader, line);
  if (stop == ScanStop::Occurrence)
    clean = at - line;
  else
    clean = at - line >= m ? at - line - (m - 1) : 0;
  return false;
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
  window.newline_behind = false;
  window.from = 0;
  window.character = 0;
  window.line_ends = true;
  window.drop_rest = false;
}

bool begins_character(LineWindow& window, size_t at) {
  if (window.character >= at)
    return window.character == at;
  bool begins = character_at(reinterpret_cast<const unsigned char*>(window.text.data()), window.character, at);
  window.character = begins ? at : at + 1;
  return begins;
}

const char* next_hit(LineWindow& w, size_t from) {
  for (;;) {
    if (from == w.hit)
      return w.text.data() + from;
    if (from >= w.clean_from && from < w.clean)
      from = w.clean;
    size_t at;
    if (from >= w.text.size() ||
        scan_text(w.text.data() + from, w.text.size() - from, false, at) != ScanStop::Occurrence)
      return nullptr;
    at += from;
    if (begins_character(w, at))
      return w.text.data() + at;
    from = at + 1;
  }
}

size_t shown_bytes(const LineWindow& w, const char* hit) {
  size_t rest = static_cast<size_t>(w.text.data() + w.text.size() - hit);
  if (w.newline_behind)
    return rest;  // plain text: no NUL
  const void* nul = memchr(hit, 0, rest);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - hit) : rest;
}

bool next_window(TextReader& reader, LineWindow& window, size_t bound,
                 size_t resume, size_t overlap, const char* word) {
  window.from = 0;
  window.clean_from = 0;
  window.clean = 0;
  window.hit = std::string::npos;
  window.newline_behind = false;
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
    if (pass_lines_without(reader, window, bound, word, clean))
      return true;
  }
  if (!fill(reader, window, bound))
    return false;
  window.clean = clean < window.text.size() ? clean : window.text.size();
  return true;
}
