// The POSIX console on pipes, as the program has it, with two changes for
// the fuzzer: its state can be reset between runs, and every name handed to
// the system is taken into the scratch folder (a slash becomes %), so that
// no run touches a file outside it.
#define terminal_system_text unconfined_system_text
#include "console/terminal_posix.cc"
#undef terminal_system_text

#include "fuzz/program_fuzz.h"

std::string fuzz_scratch_folder;

namespace {

Recoder shift_jis_recoder;
Recoder utf8_recoder;

}  // namespace

std::string terminal_system_text(const char* shift_jis) {
  std::string name = unconfined_system_text(shift_jis);
  if (name.empty()) return name;
  for (char& c : name)
    if (c == '/') c = '%';
  if (name == "..") name = "%..";
  return fuzz_scratch_folder + "/" + name;
}

void fuzz_terminal_start() {
  // The signals the console takes for itself stay the fuzzer's.
  struct sigaction saved[3];
  const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &saved[i]);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  terminal_start();
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  open_recoder(shift_jis_recoder, "SHIFT_JIS");
  if (!open_recoder(utf8_recoder, "UTF-8")) utf8_recoder = shift_jis_recoder;
}

void fuzz_terminal_reset(bool utf8) {
  term.input_is_tty = false;
  term.output_is_tty = false;
  term.have_original = false;
  term.codeset = utf8 ? "UTF-8" : "SHIFT_JIS";
  term.recoder = utf8 ? utf8_recoder : shift_jis_recoder;
  term.line = DisplayLine{};
  term.key_count = 0;
  term.key_next = 0;
  term.raw_ahead.clear();
  term.stream_pos = 0;
  term.stream_len = 0;
  term.stream_ended = false;
  term.mode = Terminal::Original;
  term.in_line_read = false;
  pending_signal = 0;
}
