// What the bytes read from a terminal are, apart from the keys themselves:
// pasted text up to its end mark, the terminal's answers to the question
// where the cursor is, and where a broken character ends.  Plain logic fed
// byte by byte, with the time given in, so that it is tested without a
// terminal.
#ifndef VELNORDM_TERMINAL_TERMINAL_INPUT_H_
#define VELNORDM_TERMINAL_TERMINAL_INPUT_H_

#include <cstddef>
#include <string>

#include "terminal/key_sequences.h"
#include "terminal/keys.h"
#include "text/recoder.h"

/// How long the bytes of one key sequence may lie apart; a lone Escape is
/// told from the start of a sequence by this wait.
constexpr int kSequenceWaitMs = 50;

/// How long the pieces of a sequence that has begun with ESC [ may lie
/// apart (no key is ESC [ alone; a slow link cuts sequences, the answers
/// of the terminal and the marks of a paste anywhere), and an Escape
/// alone while the terminal's answer is due.
constexpr int kPieceWaitMs = 1000;

/// An answer that comes this long after the last question or answer, with
/// no question left unanswered, is a key.
constexpr int kExtraReplyMs = 2000;

/// A paste whose end mark has not come after this long without a byte is
/// dropped whole, with the bell; what comes after it, up to its end mark
/// however late, is still the paste's and dropped too.
constexpr int kPasteQuietMs = 5000;

/// Behind a paste dropped for quiet, Ctrl-C gives the keys back when it
/// comes alone: this long after the byte before it, with none this long
/// after it (a terminal that never ends its pastes leaves no one stuck).
constexpr int kPasteBreakQuietMs = 1000;

/// Of pasted text this much is kept; no prompt takes more.
constexpr size_t kLongestPaste = 65536;

/// True when byte b can continue a character of several bytes (UTF-8:
/// 0x80 to 0xBF; other codesets: no control byte, blank or sign).
bool continues_character(bool utf8, unsigned char b);

/// Pasted text being read, up to the end mark kPasteEnd.
struct PasteReader {
  std::string text;    ///< the text so far (at most kLongestPaste bytes)
  size_t matched = 0;  ///< bytes of the end mark seen last
};

/// Takes the next byte of a paste; true when it completed the end mark.
bool take_paste_byte(PasteReader& p, unsigned char b);

/// The questions asked where the cursor is, and the answers taken: the
/// first answer and the next one at another place measure one character.
struct CursorReplies {
  int due = 0;               ///< questions not answered yet
  long long last_at = -1;    ///< when the last question or answer was (ms)
  int answers = 0;           ///< answers taken for the measurement
  int row = 0, column = 0;   ///< the last answer taken
  int width = 0;             ///< the width measured; 0 while none
};

/// Notes that the question was asked at time now (ms).
void note_question(CursorReplies& r, long long now);

/// True when ESC [ row ; column R read at time now is an answer, not a
/// key: a question is unanswered, or the last answer came just before (a
/// terminal that answers twice).
bool reply_expected(const CursorReplies& r, long long now);

/// How long to wait at time now for the next byte of the sequence d
/// holds: longer behind ESC [, without a limit while it may still be an
/// answer expected (an answer cut anywhere behind its ESC [ is taken whole,
/// however late its rest), and behind an Escape alone just after a
/// question or an answer while an answer is due.
int sequence_wait_ms(const CursorReplies& r, const KeyDecoder& d, long long now);

/// At the end the answers still due are waited for this long at most, so
/// that none reaches the shell.
constexpr int kLastAnswersMs = 100;

/// How long the end, begun at time began, is still to wait at time now
/// for the answers due: 0 when none is due, when the last question is
/// long past (a terminal that never answers), or when the wait is over.
int answers_wait_ms(const CursorReplies& r, long long began, long long now);

/// Takes an answer at time now; true when it completed the measurement
/// (r.width set, 1 or 2; an answer that measures no such width ends it
/// with none).  The same answer again counts once.
bool take_reply(CursorReplies& r, int row, int column, long long now);

/// The keys typed on a terminal being decoded from its bytes: the bytes
/// read ahead, the sequence, character or paste under way, the answers of
/// the terminal.  The reader (terminal.cc) reads the bytes from the
/// platform (and waits); decode_step turns them into events.
struct TerminalInput {
  std::string ahead;  ///< bytes read but not decoded yet
  enum Stage {
    Idle,
    Escape,
    Paste,
    Character,
    SjisLead,
    Dropped,     ///< behind a paste dropped for quiet, up to its end mark
    DroppedBreak,  ///< Dropped, a Ctrl-C alone just read
    LateStart,   ///< the rest of a paste's start mark after a pause
  } stage = Idle;
  KeyDecoder sequence;  ///< Escape: the sequence so far
  PasteReader paste;    ///< Paste: the text so far; Dropped: the end mark
  long long last_at = 0;  ///< Dropped: when its last byte came (ms)
  int late_start = 0;   ///< bytes of kPasteStart read before a pause that
                        ///< ended them as a key; the next bytes may be the
                        ///< rest of the mark
  std::string held;     ///< LateStart: the bytes of the mark after the pause
  std::string typed;    ///< Character, SjisLead: its bytes so far
  CursorReplies replies;
  bool tty = false;  ///< the bytes come from a terminal (else a stream)
  int erase = -1;    ///< the terminal's erase byte (Backspace); -1: none
};

/// The most bytes one read of a terminal takes at once.
constexpr size_t kLongestKeyRead = 2;

/// How many bytes the next reads of a terminal may take at once (1 to
/// kLongestKeyRead): more than one only while the program waits for a key
/// after which it surely reads another before it ends or starts another
/// program, so that no key typed ahead for the shell or for that program is
/// taken from it.  1 from the start.
void set_input_read_limit(size_t bytes);

/// What set_input_read_limit set.
size_t input_read_limit();

/// What decode_step made of the bytes read ahead.
struct InputStep {
  enum Kind {
    More,   ///< all bytes taken: read more, waiting at most wait_ms
    Event,  ///< event holds a key or a paste
    Reply,  ///< an answer of the terminal, no key; measured when it
            ///< completed the width measurement (replies.width)
  } kind = More;
  int wait_ms = -1;  ///< More: how long the next byte may take (-1: no limit)
  KeyEvent event;
  bool measured = false;
};

/// True when byte b is no part of a longer character in the terminal's
/// codeset: a byte below 0x80, or any byte where the terminal speaks
/// Shift-JIS (its two-byte characters are taken whole elsewhere).  Of a
/// stream each such byte is a key.
inline bool one_byte_character(const Recoder& r, unsigned char b) { return b < 0x80 || r.pass_through; }

/// Decodes the bytes in in.ahead at time now (ms) in the terminal's
/// codeset; the bytes behind an event stay in in.ahead.
InputStep decode_step(TerminalInput& in, Recoder& r, const std::string& codeset, long long now);

/// No byte came within the wait decode_step asked for, or the input
/// ended: the sequence, character or paste under way ends as it stands.
InputStep decode_stall(TerminalInput& in, Recoder& r, const std::string& codeset);

/// Text in the terminal's codeset as Shift-JIS, character by character:
/// each that Shift-JIS cannot hold becomes bad, and with exact also each
/// that would not come back from Shift-JIS as it was.
std::string recode_each(Recoder& r, const std::string& codeset, const std::string& text, bool exact,
                        const std::string& bad);

#endif  // VELNORDM_TERMINAL_TERMINAL_INPUT_H_
