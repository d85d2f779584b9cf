#include "console/terminal_input.h"

bool continues_character(bool utf8, unsigned char b) {
  if (utf8) return b >= 0x80 && b <= 0xBF;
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
  if (d.stage != KeyDecoder::AfterEscape) return d.csi ? kPieceWaitMs : kSequenceWaitMs;
  // An Escape alone may be the Escape key: it waits longer only while an
  // answer is due, just after a question or an answer.
  if (r.due == 0) return kSequenceWaitMs;
  long long left = r.last_at + kPieceWaitMs - now;
  return left > kSequenceWaitMs ? static_cast<int>(left) : kSequenceWaitMs;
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
