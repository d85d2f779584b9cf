// The kinds of line prompt, which the dialogs name and the line editor
// keeps a history for each of.
#ifndef VELNORDM_CONSOLE_LINE_KIND_H_
#define VELNORDM_CONSOLE_LINE_KIND_H_

/// What a line prompt asks for.  On a terminal, Up and Down recall the
/// lines entered earlier at prompts of the same kind.
enum class LineKind {
  Other,
  FileName,
  Meaning,
  SearchWord,
  CommandLine,
};

#endif  // VELNORDM_CONSOLE_LINE_KIND_H_
