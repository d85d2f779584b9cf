#include "console/terminal_input.h"

#include <cstring>

#include "console/terminal.h"

namespace {

// Reads the next block of the stream; false at its end.
bool fill(InputStream& s) {
  if (s.ended) return false;
  size_t n = terminal_read_block(s.block, sizeof s.block);
  if (n == 0) {
    s.ended = true;
    return false;
  }
  s.pos = 0;
  s.len = n;
  return true;
}

}  // namespace

int stream_byte(InputStream& s) {
  if (s.pos == s.len && !fill(s)) return -1;
  return static_cast<unsigned char>(s.block[s.pos++]);
}

bool stream_line(InputStream& s, std::string& typed) {
  bool cut = false;
  for (;;) {
    if (s.pos == s.len && !fill(s)) return cut;
    const char* from = s.block + s.pos;
    size_t left = s.len - s.pos;
    const void* nl = std::memchr(from, '\n', left);
    size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - from) + 1 : left;
    size_t room = typed.size() < kLongestLine ? kLongestLine - typed.size() : 0;
    if (take > room) cut = true;
    typed.append(from, take < room ? take : room);
    s.pos += take;
    if (nl) return cut;
  }
}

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
