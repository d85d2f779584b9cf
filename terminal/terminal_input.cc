#include "terminal/terminal_input.h"

#include <cstring>

#include "text/byte_rules.h"
#include "text/codeset.h"

namespace {

size_t read_limit = 1;

}  // namespace

void set_input_read_limit(size_t bytes) {
  read_limit = bytes < 1 ? 1 : bytes > kLongestKeyRead ? kLongestKeyRead : bytes;
}

size_t input_read_limit() { return read_limit; }

bool continues_character(bool utf8, unsigned char b) {
  if (utf8) return is_utf8_continuation(b);
  return b >= 0x30;
}

bool take_paste_byte(PasteReader& p, unsigned char b) {
  const std::string end = kPasteEnd;
  for (;;) {
    if (b == static_cast<unsigned char>(end[p.matched])) {
      if (++p.matched == end.size()) return true;
      return false;
    }
    if (p.matched == 0) break;
    // Not the end after all: what looked like it is text, and the byte
    // may begin the end mark again.
    if (p.text.size() < kLongestPaste) p.text += end.substr(0, p.matched);
    p.matched = 0;
  }
  if (p.text.size() < kLongestPaste) p.text += static_cast<char>(b);
  return false;
}

void note_question(CursorReplies& r, long long now) {
  ++r.due;
  r.last_at = now;
}

bool reply_expected(const CursorReplies& r, long long now) {
  return r.due > 0 || (r.last_at >= 0 && now - r.last_at < kExtraReplyMs);
}

int sequence_wait_ms(const CursorReplies& r, const KeyDecoder& d, long long now) {
  if (may_be_cursor_report(d)) return -1;
  if (d.stage != KeyDecoder::AfterEscape) return d.csi ? kPieceWaitMs : kSequenceWaitMs;
  // An Escape alone may be the Escape key: it waits longer only while an
  // answer is due, just after a question or an answer.
  if (r.due == 0) return kSequenceWaitMs;
  long long left = r.last_at + kPieceWaitMs - now;
  return left > kSequenceWaitMs ? static_cast<int>(left) : kSequenceWaitMs;
}

int answers_wait_ms(const CursorReplies& r, long long began, long long now) {
  if (r.due <= 0 || r.last_at < 0 || now - r.last_at >= kExtraReplyMs) return 0;
  long long left = began + kLastAnswersMs - now;
  return left > 0 ? static_cast<int>(left) : 0;
}

bool take_reply(CursorReplies& r, int row, int column, long long now) {
  if (r.due > 0) --r.due;
  r.last_at = now;
  if (r.answers >= 2) return false;
  if (r.answers == 1 && row == r.row && column == r.column) return false;  // said twice
  bool measured = false;
  if (r.answers == 1 && row == r.row && (column - r.column == 1 || column - r.column == 2)) {
    r.width = column - r.column;
    measured = true;
  }
  ++r.answers;
  r.row = row;
  r.column = column;
  return measured;
}

namespace {

KeyEvent key_event(std::string bytes) {
  KeyEvent e;
  e.kind = KeyEvent::Key;
  e.bytes = std::move(bytes);
  return e;
}

InputStep event_step(KeyEvent e) {
  InputStep s;
  s.kind = InputStep::Event;
  s.event = std::move(e);
  return s;
}

// True when the character typed (in the terminal's codeset) and its
// Shift-JIS bytes are the same character.  Some would come back as another
// one-byte character (U+00A5 as the backslash, U+203E as the tilde): those
// are not the same.  A character of JIS X 0208 that Unicode spells two ways
// (U+301C and U+FF5E, U+2212 and U+FF0D, U+2016 and U+2225, U+00A2,
// U+00A3, U+00AC and their full-width forms) has one two-byte code, and
// either spelling is that character, also where the terminal's codeset
// lacks the spelling Shift-JIS comes back as (U+FF0D in EUC-JP).
bool comes_back(Recoder& r, const std::string& typed, const std::string& sjis) {
  if (sjis.size() == 2) return true;
  std::string back;
  return recode_from_sjis(r, sjis, back) && back == typed;
}

// The character in in.typed, whole or broken off, as its Shift-JIS bytes;
// one Shift-JIS cannot store, or typed on a terminal and not coming back
// from Shift-JIS as it was, is an unknown key.
InputStep end_character(TerminalInput& in, Recoder& r, const std::string& codeset) {
  in.stage = TerminalInput::Idle;
  int length = codeset_char_length(codeset, static_cast<unsigned char>(in.typed[0]));
  std::string sjis;
  if (static_cast<int>(in.typed.size()) < length || !recode_to_sjis(r, in.typed, sjis) ||
      sjis.empty() || (in.tty && !comes_back(r, in.typed, sjis)))
    return event_step(key_event(dos_key(kUnknownScanCode)));
  return event_step(key_event(sjis));
}

// A paste ended: a character Shift-JIS cannot hold, or that would not come
// back as it was pasted, becomes a 0x00 byte.
InputStep end_paste(TerminalInput& in, Recoder& r, const std::string& codeset) {
  in.stage = TerminalInput::Idle;
  KeyEvent e;
  e.kind = KeyEvent::Paste;
  e.bytes = recode_each(r, codeset, in.paste.text, true, std::string(1, '\0'));
  in.paste = PasteReader{};
  return event_step(std::move(e));
}

// Pasted text begins.
InputStep start_paste(TerminalInput& in) {
  in.stage = TerminalInput::Paste;
  in.paste = PasteReader{};
  in.late_start = 0;
  in.held.clear();
  return InputStep{};
}

// The next byte of a paste's start mark that a pause cut after its first
// bytes: they went as a key (the Escape key, or a key of no use), and the
// rest is held, however late it comes, until it is the mark or is none;
// false when b is no part of it.
bool take_late_start(TerminalInput& in, unsigned char b) {
  if (b != static_cast<unsigned char>(kPasteStart[in.late_start])) return false;
  in.held += static_cast<char>(b);
  if (kPasteStart[++in.late_start] == '\0')
    start_paste(in);
  else
    in.stage = TerminalInput::LateStart;
  return true;
}

// A byte behind a paste dropped for quiet: its end mark ends the paste.
void take_dropped_byte(TerminalInput& in, unsigned char b, long long now) {
  in.last_at = now;
  if (take_paste_byte(in.paste, b)) {
    in.stage = TerminalInput::Idle;
    in.paste = PasteReader{};
  }
  in.paste.text.clear();
}

// What a prompt is given of a paste it cannot have: one character that
// cannot be stored, so that it rings the bell.
KeyEvent dropped_paste() {
  KeyEvent e;
  e.kind = KeyEvent::Paste;
  e.bytes = std::string(1, '\0');
  return e;
}

// The first byte of a key.
InputStep start_key(TerminalInput& in, Recoder& r, const std::string& codeset, unsigned char b,
                    long long now) {
  if (in.late_start > 0) {
    if (take_late_start(in, b)) return InputStep{};
    in.late_start = 0;
  }
  // A NUL typed (Ctrl-@, Ctrl-Space) is the DOS key Ctrl-@: 0x00 0x03.
  if (in.tty && b == 0) return event_step(key_event(dos_key(kCtrlAtScanCode)));
  if (in.tty && b == in.erase && b != 0) return event_step(key_event("\b"));
  if (in.tty && b == 0x1B) {
    in.stage = TerminalInput::Escape;
    in.sequence = KeyDecoder{};
    start_key_sequence(in.sequence, reply_expected(in.replies, now));
    return InputStep{};
  }
  if (!one_byte_character(r, b)) {
    in.stage = TerminalInput::Character;
    in.typed.assign(1, static_cast<char>(b));
    if (codeset_char_length(codeset, b) <= 1) return end_character(in, r, codeset);
    return InputStep{};
  }
  if (in.tty && is_sjis_lead(b)) {
    in.stage = TerminalInput::SjisLead;
    in.typed.assign(1, static_cast<char>(b));
    return InputStep{};
  }
  return event_step(key_event(std::string(1, static_cast<char>(b))));
}

// The next byte of what is under way; taken false when it is left to be
// read again, as a key of its own.
InputStep continue_key(TerminalInput& in, Recoder& r, const std::string& codeset, unsigned char b,
                       long long now, bool& taken) {
  taken = true;
  switch (in.stage) {
    case TerminalInput::Idle:
      return start_key(in, r, codeset, b, now);
    case TerminalInput::Escape: {
      // After an Escape: a sequence, Alt with a key, the Escape key alone,
      // or a paste; or an answer of the terminal (however late, or said
      // twice, or cut into pieces), which is no key.
      std::string key;
      Decoded got = next_key_byte(in.sequence, b, key);
      if (got == Decoded::More) return InputStep{};
      in.stage = TerminalInput::Idle;
      if (got == Decoded::CursorReport) {
        InputStep s;
        s.kind = InputStep::Reply;
        s.measured = take_reply(in.replies, in.sequence.numbers[0], in.sequence.numbers[1], now);
        return s;
      }
      if (got == Decoded::PasteStart) return start_paste(in);
      if (got == Decoded::KeyBefore) taken = false;
      return event_step(key_event(key));
    }
    case TerminalInput::Paste:
      // None of a paste is ever a key, however long it pauses.
      if (take_paste_byte(in.paste, b)) return end_paste(in, r, codeset);
      return InputStep{};
    case TerminalInput::Character: {
      // A character broken off by a byte that cannot continue it is an
      // unknown key, and the byte a key of its own.
      if (!continues_character(is_utf8_codeset(codeset), b)) {
        taken = false;
        return end_character(in, r, codeset);
      }
      in.typed += static_cast<char>(b);
      int length = codeset_char_length(codeset, static_cast<unsigned char>(in.typed[0]));
      if (static_cast<int>(in.typed.size()) >= length) return end_character(in, r, codeset);
      return InputStep{};
    }
    case TerminalInput::SjisLead:
      // A lead byte without its trail is a key of its own.
      in.stage = TerminalInput::Idle;
      if (!is_sjis_trail(b)) {
        taken = false;
        return event_step(key_event(in.typed));
      }
      return event_step(key_event(in.typed + static_cast<char>(b)));
    case TerminalInput::Dropped:
      // The rest of a dropped paste, up to its end mark, is no key either;
      // only a Ctrl-C alone may end the wait for it.
      if (b == KeyCtrlC && (in.last_at < 0 || now - in.last_at >= kPasteBreakQuietMs)) {
        in.stage = TerminalInput::DroppedBreak;
        return InputStep{};
      }
      take_dropped_byte(in, b, now);
      return InputStep{};
    case TerminalInput::DroppedBreak:
      // A byte came right behind the Ctrl-C: both are the paste's.
      in.stage = TerminalInput::Dropped;
      take_dropped_byte(in, KeyCtrlC, now);
      if (in.stage == TerminalInput::Dropped) take_dropped_byte(in, b, now);
      return InputStep{};
    case TerminalInput::LateStart:
      if (take_late_start(in, b)) return InputStep{};
      // Not the mark after all: the bytes held are keys, read again.
      in.stage = TerminalInput::Idle;
      in.late_start = 0;
      taken = false;
      return InputStep{};
  }
  return InputStep{};
}

}  // namespace

std::string recode_each(Recoder& r, const std::string& codeset, const std::string& text, bool exact,
                        const std::string& bad) {
  if (r.pass_through) return text;
  std::string sjis, one;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : static_cast<size_t>(codeset_char_length(codeset, lead));
    std::string c = text.substr(i, length);
    i += c.size();
    if (recode_to_sjis(r, c, one) && !one.empty() && (!exact || comes_back(r, c, one)))
      sjis += one;
    else
      sjis += bad;
  }
  return sjis;
}

InputStep decode_step(TerminalInput& in, Recoder& r, const std::string& codeset, long long now) {
  InputStep s;
  if (in.stage == TerminalInput::Idle && !in.ahead.empty()) {
    // The most common key, a byte that begins nothing longer and means
    // nothing else, is taken as it is.
    unsigned char b = static_cast<unsigned char>(in.ahead[0]);
    if (b < 0x80 && b != 0 && b != 0x1B && b != in.erase && in.late_start == 0) {
      s.kind = InputStep::Event;
      s.event.kind = KeyEvent::Key;
      s.event.bytes.assign(1, static_cast<char>(b));
      in.ahead.erase(0, 1);
      return s;
    }
  }
  size_t i = 0;
  while (i < in.ahead.size()) {
    bool taken;
    s = continue_key(in, r, codeset, static_cast<unsigned char>(in.ahead[i]), now, taken);
    if (taken) ++i;
    if (in.stage == TerminalInput::Idle && !in.held.empty()) {
      in.ahead.replace(0, i, in.held);
      in.held.clear();
      i = 0;
    }
    if (s.kind != InputStep::More) break;
  }
  in.ahead.erase(0, i);
  if (s.kind != InputStep::More) return s;
  switch (in.stage) {
    case TerminalInput::Idle: s.wait_ms = -1; break;
    case TerminalInput::Escape: s.wait_ms = sequence_wait_ms(in.replies, in.sequence, now); break;
    case TerminalInput::Paste: s.wait_ms = kPasteQuietMs; break;
    case TerminalInput::Character:
    case TerminalInput::SjisLead: s.wait_ms = kSequenceWaitMs; break;
    case TerminalInput::Dropped:
    case TerminalInput::LateStart: s.wait_ms = -1; break;
    case TerminalInput::DroppedBreak: s.wait_ms = kPasteBreakQuietMs; break;
  }
  return s;
}

InputStep decode_stall(TerminalInput& in, Recoder& r, const std::string& codeset) {
  switch (in.stage) {
    case TerminalInput::Idle:
      break;
    case TerminalInput::Escape: {
      // What came of a paste's start mark before the pause is a key, and
      // the rest of the mark may still come.
      in.stage = TerminalInput::Idle;
      in.late_start = in.sequence.paste_start_seen;
      std::string key;
      end_key_sequence(in.sequence, key);
      return event_step(key_event(key));
    }
    case TerminalInput::Paste:
      // A paste whose end mark does not come (a pause far longer than any
      // link leaves inside one) is dropped whole and given as one character
      // that cannot be stored, so that the prompt rings its bell; the rest
      // of it is dropped as it comes.
      in.stage = TerminalInput::Dropped;
      in.paste.text.clear();
      in.last_at = -1;
      return event_step(dropped_paste());
    case TerminalInput::Dropped:
      // The input ended.
      in.stage = TerminalInput::Idle;
      in.paste = PasteReader{};
      break;
    case TerminalInput::DroppedBreak:
      // A Ctrl-C alone gave the keys back: the bell says so.
      in.stage = TerminalInput::Idle;
      in.paste = PasteReader{};
      return event_step(dropped_paste());
    case TerminalInput::LateStart:
      in.stage = TerminalInput::Idle;
      in.late_start = 0;
      in.ahead.insert(0, in.held);
      in.held.clear();
      break;
    case TerminalInput::Character:
      return end_character(in, r, codeset);
    case TerminalInput::SjisLead:
      in.stage = TerminalInput::Idle;
      return event_step(key_event(in.typed));
  }
  return InputStep{};
}
