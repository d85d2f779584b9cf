// Fuzzes the decoding of a terminal's bytes into keys.  The first byte
// picks the terminal's codeset and whether the bytes come from a terminal;
// the rest arrive one by one, a 0xFF byte standing for a wait that runs out
// (no byte then), a 0xFE byte for ten seconds of quiet where the decoder
// waits without a limit (behind a dropped paste, say).  Every step takes what was read ahead or gives an event;
// no key is empty; a wait that runs out ends what was under way (a paste
// is dropped, and the rest of it then too); a paste is never longer than a
// prompt takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/recoder.h"
#include "terminal/terminal_input.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Decodes what was read ahead; gives the number of events, and the wait
// the decoder asks for then in wait.
size_t drain(TerminalInput& in, Recoder& r, const std::string& codeset, long long now, int& wait) {
  size_t events = 0;
  for (;;) {
    size_t before = in.ahead.size();
    InputStep s = decode_step(in, r, codeset, now);
    if (s.kind == InputStep::More) {
      check(in.ahead.empty());
      wait = s.wait_ms;
      return events;
    }
    ++events;
    // An event that leaves its last byte unread ends what was under way:
    // the next step begins a key with that byte.
    check(in.ahead.size() < before || in.stage == TerminalInput::Idle);
    if (s.kind == InputStep::Event && s.event.kind == KeyEvent::Key) check(!s.event.bytes.empty());
    if (s.kind == InputStep::Event && s.event.kind == KeyEvent::Paste)
      check(s.event.bytes.size() <= kLongestPaste);  // an empty paste is none
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kCodesets[] = {"SHIFT_JIS", "UTF-8", "EUC-JP", "CP1251"};
  static Recoder recoders[4];
  static bool opened = false;
  if (!opened) {
    for (int i = 0; i < 4; ++i)
      if (i > 0) open_recoder(recoders[i], kCodesets[i]);
    opened = true;
  }
  int which = data[0] & 3;
  TerminalInput in;
  in.tty = (data[0] & 4) == 0;
  in.erase = 0x7F;
  if (data[0] & 8) {
    note_question(in.replies, 0);
    note_question(in.replies, 0);
  }
  long long now = 0;
  int wait_ms = -1;
  for (size_t i = 1; i < size; ++i) {
    now += data[i] & 0x0F;
    if (data[i] == 0xFE && wait_ms < 0) {
      now += 10000;
      continue;
    }
    if (data[i] == 0xFF) {
      InputStep s = decode_stall(in, recoders[which], kCodesets[which]);
      // Only a paste goes on after it: dropped, up to its end mark.
      check(in.stage == TerminalInput::Idle || in.stage == TerminalInput::Dropped);
      if (s.kind == InputStep::Event && s.event.kind == KeyEvent::Key) check(!s.event.bytes.empty());
      drain(in, recoders[which], kCodesets[which], now, wait_ms);
      continue;
    }
    in.ahead += static_cast<char>(data[i]);
    drain(in, recoders[which], kCodesets[which], now, wait_ms);
  }
  return 0;
}
