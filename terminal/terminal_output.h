// The one way out: the console's Shift-JIS output turned into the
// terminal's bytes (the display model, the encoding, the widths and the
// question about them, in one pass) and handed to the platform's write,
// which gathers it and hands it over in large pieces: when the program is
// about to wait for input, when it ends, when another program is to
// write, and whenever much has been gathered.  So every prompt is on the
// display before the following read, and a long output costs few writes.
// Portable; it calls the platform (platform.h) and nothing else above the
// text rules.
#ifndef VELNORDM_TERMINAL_TERMINAL_OUTPUT_H_
#define VELNORDM_TERMINAL_TERMINAL_OUTPUT_H_

#include <cstddef>
#include <string>

#include "terminal/display_line.h"
#include "text/recoder.h"

/// Console output to a file or a pipe is passed on in whole blocks of this
/// size: before each wait for input all the whole blocks, and the rest at
/// the end, or when another program is to write.
constexpr size_t kBlockSize = 1024;

/// Takes the display as the platform has it (its encoding and kind), all
/// that was shown before forgotten: at the start of a run.
void output_start();

/// Adds one Shift-JIS byte of console output.
void output_put(unsigned char c);

/// Adds a line end of console output: CR LF.
void output_put_line_end();

/// Adds the first n bytes of a Shift-JIS text (n: up to its NUL) of console
/// output, each newline as CR LF.
void output_put_text(const char* text, size_t n = std::string::npos);

/// Adds n bytes of Shift-JIS console output whose newlines are CR LF
/// already.
void output_put_made_text(const char* bytes, size_t n);

/// output_put_made_text, then output_written: one write operation.
void output_write_made_text(const char* bytes, size_t n);

/// Adds the n bytes of a line's Shift-JIS text, which holds a newline only
/// as its last byte, of console output; that newline as CR LF.
void output_put_line_text(const char* text, size_t n);

/// The end of one write operation: on the console nothing is held back,
/// all is passed on to the display.
void output_written();

/// Passes all console output added on to the display.
void output_pass_on();

/// To a file or a pipe: passes the whole blocks of console output added
/// on to the platform, in its encoding: before each wait for input; on the
/// console nothing.
void output_pass_on_blocks();

/// Writes the n bytes of a line's Shift-JIS text taken from a file, which
/// holds a newline only as its last byte, that newline as CR LF: on the
/// console its control bytes (0x00-0x1F but Tab, CR and LF, and 0x7F) are
/// shown, never obeyed (as ^ and a letter, or on a UTF-8 terminal as their
/// pictures), and the line goes to the display as it stands; to a file or
/// a pipe it is added as output_put_line_text adds it.
void output_write_file_text(const char* text, size_t n);

/// Passes everything on and hands it over: before another program writes
/// to the display, and at the end.
void output_flush();

/// Drops what was added and not passed on (for running the program again
/// in one process).
void output_drop();

/// Takes the width the terminal measured for the characters of ambiguous
/// width (1 or 2) into the display, which takes over the row shown so far
/// as the terminal drew it; true when that width changes what is shown, so
/// that the row is to be drawn again.
bool output_take_width(int width);

/// The questions where the cursor is asked of the terminal since they
/// were last taken.
struct CursorQuestions {
  int asked = 0;           ///< how many
  long long last_at = -1;  ///< when the last one was asked (ms)
};

/// Takes the questions asked since the last call (for the keys' reader,
/// which takes their answers).
CursorQuestions output_take_questions();

/// The program was stopped and continued: the next terminal_show_again
/// shows everything written since the last read.
void output_note_stop();

// What the line editor shows and where it moves the cursor.

/// Shows the echo of one key (a byte, or a character's two bytes).  On the
/// console a control byte is shown, never obeyed: as ^ and a letter (^[
/// for Escape), or as its picture on a UTF-8 terminal; only Enter's CR
/// returns the cursor, and the 0x00 of a key without a character shows as
/// nothing (a blank on a UTF-8 terminal).  To a file or a pipe the bytes go
/// unchanged.
void terminal_write_key(const char* bytes, size_t n);

/// Columns the terminal gives one Shift-JIS character.
int terminal_char_width(const std::string& sjis);

/// Shows Shift-JIS text at the cursor past the display line, for the line
/// editor, which keeps its own account of the screen.
void terminal_show(const std::string& sjis);

/// Blanks the row from the cursor on and the rows below it.
void terminal_clear_below();

/// Moves the cursor rows down (up when negative) and from column from (-1:
/// not known) to column to.
void terminal_move_cursor(int rows, int from, int to);

/// A key or a line has been read: what is written from now on is what
/// terminal_show_again shows.
void terminal_note_read();

/// After a stop (the shell may have written over the screen): shows again
/// what was written since the last read, from the start of the first row
/// it began (the menu or the question being answered; the row the cursor
/// is on when no row was begun since), bells left out, the cursor where it
/// was.  Only the last rows of a long text are kept for it.
void terminal_show_again();

/// The row the cursor is on is recorded up to this size.
constexpr size_t kLongestRow = 16384;

/// Notes Shift-JIS bytes the console shows (not the line editor's own
/// drawing): the one record of the cursor's row is kept from them.
void row_note(const char* bytes, size_t n);

/// What the console showed on the cursor's row since the last line end.
const std::string& row_shown();

/// False when the row grew longer than is recorded: its start is lost
/// (what stands behind a later CR is kept).
bool row_whole();

/// What stands on the cursor's row behind its last CR: the prompt of a
/// line read.
std::string row_prompt();

/// Forgets the row (it is drawn anew, or the run starts again).
void row_forget();

/// Keeps bytes written to the terminal (in its encoding) for showing them
/// again after a stop.  Only the last rows of a long text are kept.
void replay_keep(const char* bytes, size_t n);

/// A key or a line has been read: what is written from now on is what
/// replay_again gives.
void replay_mark_read();

/// The row the cursor is on is drawn anew: what it showed goes from what
/// is kept.
void replay_drop_row();

/// What to show again after a stop: what was written since the last read,
/// from the start of the first row it began (the row the cursor is on when
/// none was begun since), without its bells.  False when it was too long
/// to keep.
bool replay_again(std::string& again);

/// Forgets all that was kept.
void replay_forget();

/// The bytes that move a terminal's cursor rows down (up when negative)
/// and from column from (-1: behind a full row, where the terminal waits
/// to wrap) to column to.
std::string cursor_move_bytes(int rows, int from, int to);

/// Whether the terminal was asked the width of the characters of ambiguous
/// width.
struct WidthQuestion {
  bool asked = false;
};

/// The first time the program shows a character of ambiguous width on a
/// terminal that can be asked (can_ask), the terminal is asked where the
/// cursor is just before and just after it.  Gives where that character
/// begins among the n Shift-JIS bytes about to be shown, the question then
/// noted as asked, or -1 when none is to be asked.  A terminal that does
/// not answer keeps the defaults (two columns on a Shift-JIS terminal, the
/// Unicode width on others).
long width_question_at(WidthQuestion& q, bool can_ask, const char* bytes, size_t n);

/// Takes the width the terminal measured for the characters of ambiguous
/// width into line, which takes over the row shown so far as the terminal
/// drew it; true when that width changes what is shown, so that the row
/// is to be drawn again.
bool take_width(Recoder& r, DisplayLine& line, int width, const std::string& row);

/// Shift-JIS on its way to a file or a pipe in another encoding.
struct StreamText {
  std::string sjis;  ///< gathered, not converted yet
  std::string out;   ///< the last conversion
};

/// Converts what s gathered, and the n bytes at more behind it, up to
/// their last whole character, into s.out (replacing what the codeset
/// lacks); a lead byte at the end waits in s.sjis for its second byte.
/// Where s gathered nothing, the bytes are converted where they stand.
void stream_convert(Recoder& r, StreamText& s, const char* more = nullptr, size_t n = 0);

#endif  // VELNORDM_TERMINAL_TERMINAL_OUTPUT_H_
