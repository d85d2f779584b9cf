// The lines of a word file as the search sees them: each line whole, or a
// line longer than the buffer in windows that overlap.
#ifndef VELNORDM_SEARCH_LINE_WINDOW_H_
#define VELNORDM_SEARCH_LINE_WINDOW_H_

#include <cstddef>
#include <string>

#include "wordfile/text_file.h"

/// The part of a line being searched.  A line of at most bound bytes (its
/// newline included, CRs dropped) is one window.  A longer line comes in
/// windows of bound bytes, each beginning with the last overlap bytes of
/// the window before it, the last one holding the line's end.  A line
/// whose first hit the scan of the lines passed over found, and whose rest
/// is plain text (no CR but the one before its LF, no NUL, no Ctrl-Z), is
/// taken in one copy from the hit on, up to its line end, which stands
/// behind it (newline_behind).
struct LineWindow {
  std::string text;        ///< the window's bytes
  bool newline_behind = false;  ///< the window's line has its newline
                                ///< behind the window's bytes
  size_t from = 0;         ///< where searching the window begins
  size_t clean_from = 0;   ///< no occurrence of the word begins from
  size_t clean = 0;        ///< clean_from up to this place (it has been
                           ///< looked through)
  size_t hit = std::string::npos;  ///< a place known to begin a hit
  size_t character = 0;    ///< a place where a character of the line
                           ///< begins, not behind the next place asked about
  bool line_ends = true;   ///< the window holds the end of its line
  bool drop_rest = false;  ///< the rest of the line is not searched
};

/// Gets ready to read lines into window, whose text is reserved once.
void start_windows(LineWindow& window, size_t bound);

/// True when the byte at place at of window begins a character of its
/// line, characters counted from the line's first byte: a Shift-JIS lead
/// byte and the byte after it are one character, every other byte is one.
/// Each place asked about in a window lies behind the one asked before.
bool begins_character(LineWindow& window, size_t at);

/// Reads the next window into window: the next part of a long line, or
/// else the next line.  resume is where searching the previous window
/// went on behind its last hit (0 for none); an occurrence that began
/// before it is not found again.  Lines in which word (prepared with
/// prepare_word_scan; may be null) does not occur at the start of a
/// character are passed over where the reader holds them, and the
/// window's text before clean is known to hold no such occurrence of it.
/// The window's bytes are kept until the reader is next called.  False
/// when the text has ended.
bool next_window(TextReader& reader, LineWindow& window, size_t bound,
                 size_t resume, size_t overlap, const char* word);

/// The first occurrence of the prepared word in window w from place from
/// on that begins a character of its line; null for none.  An occurrence
/// that begins on the second byte of a character is passed over, and the
/// search goes on from the byte behind its start.
const char* next_hit(LineWindow& w, size_t from);

/// How many bytes a hit at hit shows: the rest of the window, up to a NUL.
/// When the window has its newline behind it, that follows them.
size_t shown_bytes(const LineWindow& w, const char* hit);

#endif  // VELNORDM_SEARCH_LINE_WINDOW_H_
