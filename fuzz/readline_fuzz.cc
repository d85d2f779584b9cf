// Fuzzes read_line, discard_typeahead and key reads over arbitrary input
// streams, delivered as a pipe delivers them, against a model of the rules
// of standard input: read_line takes one line through its LF, CRs dropped;
// a Ctrl-Z ends the input and leaves the rest of its line unconsumed, for
// the next read_line and never for a key read; a line that does not fit
// (capacity - 1 bytes), that is longer than the longest line the console
// keeps, or that Shift-JIS cannot store is refused whole; discard_typeahead
// drops the rest and the end-of-input mark.  A NUL in a line is stored
// like any byte, so the text ends there.
//
// On a terminal (flag bit 4) the stream is keyboard events (see
// fake_terminal_event) and each line comes from the line editor, against a
// model of it: a list of characters and a cursor, with the history of the
// lines entered; the terminal's width (bit 5: 0 or 7 columns) and the
// stops and continues that narrow it must change no line.
//
// Input: byte 0 holds flags (bit 0: a line holding 0xFF cannot be stored;
// bits 1 to 3: the longest line kept), byte 1 the number of operations,
// then one byte per operation (bits 0-1: read_line, read_line,
// discard_typeahead, a key read; bits 2-5: the capacity), then the stream.
//
// Every buffer is allocated with exactly its capacity, so the address
// sanitizer catches a write behind it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/line_editor.h"
#include "fuzz/fake_terminal.h"
#include "fuzz/line_model.h"
#include "fuzz/program_exit.h"

namespace {

constexpr size_t kLongestLines[] = {1, 2, 3, 5, 8, 64, 4096, 65536};
constexpr size_t kCapacities[] = {1, 2, 3, 4, 5, 7, 8, 16, 31, 32, 64, 255, 256, 1023, 1024, 4096};

void check(bool ok) {
  if (!ok) std::abort();
}

// Standard input as the rules describe it.
struct Model {
  const uint8_t* stream = nullptr;
  size_t size = 0;
  size_t pos = 0;  // behind the last line taken
  size_t longest = 1;
  bool unstorable_ff = false;
  std::string line;  // what is kept of the line being read
  bool cut = false;  // the line was longer than that
  size_t at = 0;     // how much of it is consumed
  bool ended = false;

  LineResult refuse(std::string& text) {
    at = line.size();
    cut = false;
    text.clear();
    return LineResult::Refused;
  }

  LineResult read_line(size_t capacity, std::string& text) {
    text.clear();
    for (;;) {
      if (at == line.size()) {
        if (cut) return refuse(text);
        if (console && !ended) {
          bool broken = false;
          at = 0;
          if (!edit(capacity > 0 ? capacity - 1 : 0, line, &broken)) {
            if (broken) throw ProgramExit{1};
            line.clear();
            ended = true;
            break;
          }
          continue;
        }
        if (ended || pos == size) {
          ended = true;
          break;
        }
        size_t n = 0;
        while (pos + n < size && stream[pos + n++] != '\n') {
        }
        line.assign(reinterpret_cast<const char*>(stream + pos), n < longest ? n : longest);
        cut = n > longest;
        pos += n;
        at = 0;
        if (unstorable_ff && line.find('\xFF') != std::string::npos) {
          cut = false;
          return refuse(text);
        }
      }
      unsigned char b = static_cast<unsigned char>(line[at++]);
      if (b == '\r') continue;
      if (b == 0x1A) {
        ended = true;
        break;
      }
      if (b == '\n') break;
      if (text.size() + 1 >= capacity) return refuse(text);
      text += static_cast<char>(b);
    }
    return text.empty() && ended ? LineResult::NoText : LineResult::Text;
  }

  void discard_typeahead() {
    at = line.size();
    cut = false;
    ended = false;
  }

  // The next key; -1 at the end of input.
  int read_key() {
    if (!console) return pos < size ? stream[pos++] : -1;
    while (keys_ahead.empty()) {
      KeyEvent e = next_event();
      if (e.kind == KeyEvent::End) return -1;
      if (e.kind == KeyEvent::Key) keys_ahead = e.bytes;
    }
    int b = static_cast<unsigned char>(keys_ahead[0]);
    keys_ahead.erase(0, 1);
    return b;
  }

  // On a terminal: the keyboard events, and the line editor's model.
  bool console = false;
  std::string keys_ahead;  // bytes of a key event not yet read
  LineHistory history;

  KeyEvent next_event() {
    const uint8_t* p = stream + pos;
    size_t left = size - pos;
    KeyEvent e = fake_terminal_event(&p, &left);
    pos = size - left;
    return e;
  }

  // One line edited with the keys: true with the line (its newline
  // behind it) when Enter ended it, false at the end of input; a break
  // sets *broken.
  bool edit(size_t limit, std::string& delivered, bool* broken) {
    LineModel m(history, limit);
    for (;;) {
      switch (m.apply(next_event())) {
        case LineModel::Going: continue;
        case LineModel::Line: delivered = m.joined() + "\n"; return true;
        case LineModel::Break: *broken = true; return false;
        case LineModel::End: return false;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  bool unstorable_ff = data[0] & 1;
  bool console = data[0] & 16;
  int columns = (data[0] & 32) ? 7 : 0;
  size_t longest = kLongestLines[(data[0] >> 1) & 7];
  size_t ops = data[1];
  if (size < 2 + ops) return 0;
  const uint8_t* op = data + 2;
  const uint8_t* stream = op + ops;
  size_t stream_size = size - 2 - ops;

  // Whatever the last run left of its input goes first.
  fake_terminal_input(nullptr, 0, 1, false);
  discard_typeahead();
  try {
    for (;;) read_key_raw();
  } catch (const ProgramExit&) {
  }
  forget_line_history();
  fake_terminal_input(stream, stream_size, longest, unstorable_ff);
  fake_terminal_console(console, columns);
  Model model;
  model.stream = stream;
  model.size = stream_size;
  model.longest = longest;
  model.unstorable_ff = unstorable_ff;
  model.console = console;

  for (size_t i = 0; i < ops; ++i) {
    size_t capacity = kCapacities[(op[i] >> 2) & 15];
    switch (op[i] & 3) {
      case 0:
      case 1: {
        std::string want;
        LineResult expected = LineResult::NoText;
        bool broken = false;
        try {
          expected = model.read_line(capacity, want);
        } catch (const ProgramExit&) {
          broken = true;
        }
        std::unique_ptr<char[]> buffer(new char[capacity]);
        std::memset(buffer.get(), 0xA5, capacity);
        LineResult got;
        try {
          got = read_line(buffer.get(), capacity);
        } catch (const ProgramExit& end) {
          check(broken && end.status == 1);
          return 0;
        }
        check(!broken);
        const void* nul = std::memchr(buffer.get(), 0, capacity);
        check(nul != nullptr);
        size_t length = static_cast<size_t>(static_cast<const char*>(nul) - buffer.get());
        check(length < capacity);
        check(got == expected);
        check(std::string(buffer.get(), length) == want.substr(0, want.find('\0')));
        break;
      }
      case 2:
        model.discard_typeahead();
        discard_typeahead();
        break;
      case 3: {
        int want = model.read_key();
        try {
          int got = read_key_raw();
          check(got == want);
        } catch (const ProgramExit&) {
          check(want < 0);
        }
        if (want < 0) return 0;
        break;
      }
    }
  }
  return 0;
}
