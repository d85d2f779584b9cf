// Fuzzes read_line, discard_typeahead and key reads over arbitrary input
// streams, delivered as a pipe delivers them, against a model of the rules
// of standard input: read_line takes one line through its LF, CRs dropped;
// a Ctrl-Z ends the input and leaves the rest of its line unconsumed, for
// the next read_line and never for a key read; a line that does not fit
// (capacity - 1 bytes) or that Shift-JIS cannot store is refused whole;
// discard_typeahead drops the rest and the end-of-input mark.
//
// Input: byte 0 holds flags (bit 0: a part holding 0xFF cannot be stored;
// bits 1 to 3: the part size of long lines), byte 1 the number of
// operations, then one byte per operation (bits 0-1: read_line, read_line,
// discard_typeahead, a key read; bits 2-5: the capacity), then the stream.
//
// A NUL in a line is stored like any byte, so the text ends there.
// Every buffer is allocated with exactly its capacity, so the address
// sanitizer catches a write behind it.  Two cases are left out while they
// are open faults of long lines in parts: a Ctrl-Z before the last part of
// a line (the later parts stay in the stream), and a line of several parts
// of which one cannot be stored (the parts behind it stay in the stream).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "fuzz/fake_terminal.h"

namespace {

constexpr size_t kPartSizes[] = {1, 2, 3, 5, 8, 64, 4096, 65536};
constexpr size_t kCapacities[] = {1, 2, 3, 4, 5, 7, 8, 16, 31, 32, 64, 255, 256, 1023, 1024, 4096};

void check(bool ok) {
  if (!ok) std::abort();
}

struct OpenFault {};  // the run reached one of the open faults left out

// Standard input as the rules describe it, with lines taken whole.
struct Model {
  const uint8_t* stream = nullptr;
  size_t size = 0;
  size_t pos = 0;  // behind the last line taken
  size_t part = 1;
  bool unstorable_ff = false;
  std::string line;  // the line being read, whole
  size_t at = 0;     // how much of it is consumed
  bool ended = false;
  bool parts_left_behind = false;  // a Ctrl-Z stopped before the line's last part

  size_t part_end(size_t i) const {
    size_t end = (i / part + 1) * part;
    return end < line.size() ? end : line.size();
  }
  bool part_unstorable(size_t i) const {
    size_t from = i / part * part;
    return unstorable_ff && line.find('\xFF', from) < part_end(i);
  }
  bool later_part_unstorable(size_t i) const {
    return unstorable_ff && line.find('\xFF', part_end(i)) != std::string::npos;
  }
  bool several_parts() const { return line.size() > part; }

  void guard() const {
    if (parts_left_behind) throw OpenFault{};
  }

  LineResult read_line(size_t capacity, std::string& text) {
    guard();
    text.clear();
    for (;;) {
      if (at == line.size()) {
        if (ended || pos == size) {
          ended = true;
          break;
        }
        size_t n = 0;
        while (pos + n < size && stream[pos + n++] != '\n') {
        }
        line.assign(reinterpret_cast<const char*>(stream + pos), n);
        pos += n;
        at = 0;
      }
      if (at % part == 0 && part_unstorable(at)) {
        if (several_parts()) throw OpenFault{};
        at = line.size();
        text.clear();
        return LineResult::Refused;
      }
      unsigned char b = static_cast<unsigned char>(line[at++]);
      if (b == '\r') continue;
      if (b == 0x1A) {
        ended = true;
        if (at < line.size() && part_end(at - 1) < line.size()) parts_left_behind = true;
        break;
      }
      if (b == '\n') break;
      if (text.size() + 1 >= capacity) {
        if (later_part_unstorable(at - 1)) throw OpenFault{};
        at = line.size();
        text.clear();
        return LineResult::Refused;
      }
      text += static_cast<char>(b);
    }
    return text.empty() && ended ? LineResult::NoText : LineResult::Text;
  }

  void discard_typeahead() {
    guard();
    at = line.size();
    ended = false;
  }

  // The next key; -1 at the end of input.
  int read_key() {
    guard();
    return pos < size ? stream[pos++] : -1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  bool unstorable_ff = data[0] & 1;
  size_t part = kPartSizes[(data[0] >> 1) & 7];
  size_t ops = data[1];
  if (size < 2 + ops) return 0;
  const uint8_t* op = data + 2;
  const uint8_t* stream = op + ops;
  size_t stream_size = size - 2 - ops;

  // Whatever the last run left of its input goes first.
  fake_terminal_input(nullptr, 0, 1, false);
  discard_typeahead();
  fake_terminal_input(stream, stream_size, part, unstorable_ff);
  Model model;
  model.stream = stream;
  model.size = stream_size;
  model.part = part;
  model.unstorable_ff = unstorable_ff;

  try {
    for (size_t i = 0; i < ops; ++i) {
      size_t capacity = kCapacities[(op[i] >> 2) & 15];
      switch (op[i] & 3) {
        case 0:
        case 1: {
          std::string want;
          LineResult expected = model.read_line(capacity, want);
          std::unique_ptr<char[]> buffer(new char[capacity]);
          std::memset(buffer.get(), 0xA5, capacity);
          LineResult got = read_line(buffer.get(), capacity);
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
          } catch (const FakeProgramEnd&) {
            check(want < 0);
          }
          if (want < 0) return 0;
          break;
        }
      }
    }
  } catch (const OpenFault&) {
  }
  return 0;
}
