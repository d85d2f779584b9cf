// The program's own line editor for line prompts on a terminal: characters
// inserted at the cursor and erased whole, the cursor moved by character
// and by word, text killed and yanked, lines entered earlier recalled and
// searched, pasted text taken as typed, the line shown again in place when
// the terminal is resized.  The line is
// kept in Shift-JIS and shown through editor_terminal.h, so the screen holds
// exactly what is stored, also across the wrap at the terminal's width.
// Portable: no platform call of its own.
#ifndef VELNORDM_CONSOLE_LINE_EDITOR_H_
#define VELNORDM_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>

/// What a line prompt asks for.  Up and Down recall the lines entered
/// earlier at prompts of the same kind.
enum class LineKind {
  Other,
  FileName,
  Meaning,
  SearchWord,
  CommandLine,
};

/// How editing a line ended.
enum class EditEnd {
  Line,   ///< Enter: the line is delivered
  Break,  ///< Ctrl-C: the program is to end with the break
  End,    ///< Ctrl-D on an empty line, or the keyboard is gone
};

/// Edits one line of at most limit bytes of Shift-JIS, from an empty line,
/// after the prompt already shown.  A Ctrl-Z is stored as 0x1A.  On Line
/// and Break the cursor is left behind the line (the caller ends the row).
EditEnd edit_line(std::string& line, size_t limit, LineKind kind);

/// Forgets the lines entered so far, the text killed and the text searched
/// for (for tests).
void forget_line_history();

#endif  // VELNORDM_CONSOLE_LINE_EDITOR_H_
