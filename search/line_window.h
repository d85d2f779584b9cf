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
/// the window before it, the last one holding the line's end.
struct LineWindow {
  std::string text;        ///< the window's bytes; searched up to a NUL
  size_t from = 0;         ///< where searching the window begins
  bool line_ends = true;   ///< the window holds the end of its line
  bool drop_rest = false;  ///< the rest of the line is not searched
};

/// Gets ready to read lines into window, whose text is reserved once.
void start_windows(LineWindow& window, size_t bound);

/// Reads the next window into window: the next part of a long line, or
/// else the next line.  resume is where searching the previous window
/// went on behind its last hit (0 for none); an occurrence that began
/// before it is not found again.  A NUL in a window drops the rest of its
/// line.  Lines in which word (prepared for horspool_find; may be null)
/// does not occur may be passed over unread.  False when the text has
/// ended.
bool next_window(TextReader& reader, LineWindow& window, size_t bound,
                 size_t resume, size_t overlap, const char* word);

#endif  // VELNORDM_SEARCH_LINE_WINDOW_H_
