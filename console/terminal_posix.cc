// The console on a POSIX terminal, or on pipes and files.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "console/encoding.h"
#include "console/program_end.h"

namespace {

// How long the bytes of one key sequence may lie apart; a lone Escape is
// told from the start of a sequence by this wait.
constexpr int kSequenceWaitMs = 50;

constexpr unsigned char kUnknownKey = 0x00;  // second byte of unknown keys

// The longest line read from a stream; a terminal's line editor has its
// own, shorter limit.
constexpr size_t kLongestLine = 65536;

// Output is handed to the terminal in pieces no larger than this, each
// after waiting until it can be taken, so a signal can end a wait.
constexpr size_t kOutputPiece = 256;

struct Terminal {
  bool input_is_tty = false;
  bool output_is_tty = false;
  bool have_original = false;
  termios original{};
  std::string codeset;
  Recoder recoder;
  DisplayLine line;
  // Keys decoded but not yet given out (a DOS key pair, a character's
  // Shift-JIS bytes).
  unsigned char keys[16];
  int key_count = 0;
  int key_next = 0;
  // Bytes read from the terminal but not yet decoded: the key typed after
  // a lone Escape, what followed a line typed ahead.
  std::string raw_ahead;
  // Standard input when it is no terminal: a byte stream read in blocks.
  char stream[65536];
  size_t stream_pos = 0;
  size_t stream_len = 0;
  bool stream_ended = false;
  enum Mode { Original, Keys, Lines, Unknown } mode = Original;
  sigset_t wait_mask;  // the signal mask while waiting for input
  bool in_line_read = false;
};

Terminal term;
volatile sig_atomic_t pending_signal = 0;
// Set when the program was stopped and continued: whoever had the terminal
// meanwhile may have changed its settings.
volatile sig_atomic_t continued = 0;

void note_signal(int sig) { pending_signal = sig; }

void note_continue(int) { continued = 1; }

void enter_key_mode();
void enter_line_mode();
void leave_mode();

// After a stop the terminal gets the settings of the current mode again.
void reapply_if_continued() {
  if (!continued) return;
  continued = 0;
  Terminal::Mode mode = term.mode;
  term.mode = Terminal::Unknown;
  if (mode == Terminal::Keys) enter_key_mode();
  else if (mode == Terminal::Lines) enter_line_mode();
  else leave_mode();
}

[[noreturn]] void end_on_signal() {
  int sig = pending_signal;
  if (sig == SIGINT && term.in_line_read && term.output_is_tty) {
    // The line editor has shown ^C; end its line as the system does.
    write(STDOUT_FILENO, "\r\n", 2);
  }
  end_program_abruptly(sig == SIGINT ? 1 : 128 + sig);
}

// Waits until fd is readable; false after timeout_ms (negative: no limit).
// A signal that arrives meanwhile ends the program.
bool wait_readable(int fd, int timeout_ms) {
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &term.wait_mask);
    if (pending_signal) end_on_signal();
    reapply_if_continued();
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the read report the error
  }
}

void set_settings(const termios& t) {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

// Key by key: no echo, no signal keys, no flow control, no CR translation.
void enter_key_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Keys) return;
  term.mode = Terminal::Keys;
  termios t = term.original;
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  set_settings(t);
}

// Through the terminal's line editor: echo, erase, Ctrl-C as the break;
// Ctrl-Z and Ctrl-\ are ordinary characters.
void enter_line_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Lines) return;
  term.mode = Terminal::Lines;
  termios t = term.original;
  t.c_iflag |= ICRNL;
  t.c_iflag &= ~(INLCR | IGNCR);
  if (term.recoder.utf8)
    t.c_iflag |= IUTF8;
  else
    t.c_iflag &= ~IUTF8;
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  set_settings(t);
}

void leave_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Original) return;
  term.mode = Terminal::Original;
  set_settings(term.original);
}

// The next byte of a stream on standard input; -1 at its end.
int stream_byte() {
  if (term.stream_pos == term.stream_len) {
    if (term.stream_ended) return -1;
    wait_readable(STDIN_FILENO, -1);
    ssize_t n;
    do n = read(STDIN_FILENO, term.stream, sizeof term.stream);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      term.stream_ended = true;
      return -1;
    }
    term.stream_pos = 0;
    term.stream_len = static_cast<size_t>(n);
  }
  return static_cast<unsigned char>(term.stream[term.stream_pos++]);
}

// The next raw byte typed, waiting at most timeout_ms (negative: no limit);
// -1 on timeout, -2 at end of input.
int raw_byte(int timeout_ms) {
  if (!term.raw_ahead.empty()) {
    int b = static_cast<unsigned char>(term.raw_ahead[0]);
    term.raw_ahead.erase(0, 1);
    return b;
  }
  if (!term.input_is_tty) {
    int b = stream_byte();
    return b < 0 ? -2 : b;
  }
  if (!wait_readable(STDIN_FILENO, timeout_ms)) return -1;
  unsigned char c;
  ssize_t n;
  do n = read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return c;
  // A terminal that hangs up sends SIGHUP as well: that is the end then.
  terminal_check_signals();
  return -2;
}

void queue_key(unsigned char b) {
  if (term.key_count < static_cast<int>(sizeof term.keys)) term.keys[term.key_count++] = b;
}

void queue_dos_key(unsigned char scan) {
  queue_key(0x00);
  queue_key(scan);
}

// DOS scan codes of the keys without a character, plain/Shift/Ctrl/Alt.
enum NamedKey { Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, F1 };
const unsigned char kScanCodes[][4] = {
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
};

// The scan code of key (a NamedKey, or F1 + n for the function keys) under
// the xterm modifier parameter mod (1 + Shift 1, Alt 2, Ctrl 4).
unsigned char scan_code(int key, int mod) {
  int bits = mod > 1 ? mod - 1 : 0;
  int column = (bits & 2) ? 3 : (bits & 4) ? 2 : (bits & 1) ? 1 : 0;
  if (key < F1) return kScanCodes[key][column];
  int f = key - F1;  // 0 for F1
  if (f < 10) {
    const unsigned char base[4] = {0x3B, 0x54, 0x5E, 0x68};
    return static_cast<unsigned char>(base[column] + f);
  }
  const unsigned char f11[4] = {0x85, 0x87, 0x89, 0x8B};
  return static_cast<unsigned char>(f11[column] + (f - 10));
}

// The scan code of Alt with a letter or a digit; 0 for other bytes.
unsigned char alt_scan_code(unsigned char c) {
  static const char rows[3][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const unsigned char starts[3] = {0x10, 0x1E, 0x2C};
  if (c >= '1' && c <= '9') return static_cast<unsigned char>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  c = static_cast<unsigned char>(std::toupper(c));
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<unsigned char>(starts[r] + i);
  return 0;
}

// Key of the final byte of a CSI or SS3 sequence; -1 when there is none.
int final_key(unsigned char final, int number) {
  switch (final) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return F1;
    case 'Q': return F1 + 1;
    case 'R': return F1 + 2;
    case 'S': return F1 + 3;
    case '~':
      switch (number) {
        case 1: case 7: return Home;
        case 2: return Ins;
        case 3: return Del;
        case 4: case 8: return End;
        case 5: return PgUp;
        case 6: return PgDn;
        case 11: case 12: case 13: case 14: case 15: return F1 + (number - 11);
        case 17: case 18: case 19: case 20: case 21: return F1 + 5 + (number - 17);
        case 23: case 24: return F1 + 10 + (number - 23);
      }
  }
  return -1;
}

// Reads the rest of a sequence after ESC [ or ESC O and queues its key.
void decode_sequence(bool csi) {
  int numbers[2] = {0, 0};
  int count = 0;
  bool any_digit = false;
  for (;;) {
    int b = raw_byte(kSequenceWaitMs);
    if (b < 0) {
      queue_dos_key(kUnknownKey);
      return;
    }
    if (csi && b == '[' && count == 0 && !any_digit) {
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      int f = raw_byte(kSequenceWaitMs);
      queue_dos_key(f >= 'A' && f <= 'E' ? scan_code(F1 + (f - 'A'), 1) : kUnknownKey);
      return;
    }
    if (b >= '0' && b <= '9') {
      if (count < 2) numbers[count] = numbers[count] * 10 + (b - '0');
      any_digit = true;
      continue;
    }
    if (b == ';') {
      ++count;
      continue;
    }
    if (b >= 0x20 && b <= 0x3F) continue;  // other parameter bytes
    if (b == 'Z' && csi) {
      queue_dos_key(0x0F);  // Shift+Tab
      return;
    }
    int mod = count >= 1 ? numbers[1] : (!csi && any_digit ? numbers[0] : 1);
    int key = final_key(static_cast<unsigned char>(b), numbers[0]);
    queue_dos_key(key < 0 ? kUnknownKey : scan_code(key, mod));
    return;
  }
}

// After an Escape: a sequence, Alt with a key, or the Escape key alone.
void decode_escape() {
  int b = raw_byte(kSequenceWaitMs);
  if (b < 0) {
    queue_key(0x1B);
    return;
  }
  if (b == '[' || b == 'O') {
    decode_sequence(b == '[');
    return;
  }
  if (b >= 0x20 && b < 0x7F) {
    unsigned char scan = alt_scan_code(static_cast<unsigned char>(b));
    queue_dos_key(scan ? scan : kUnknownKey);
    return;
  }
  queue_key(0x1B);
  term.raw_ahead.insert(0, 1, static_cast<char>(b));  // a key of its own
}

// How many bytes the character that begins with lead has in the
// terminal's codeset.
int char_length(unsigned char lead) {
  if (term.recoder.utf8) return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::string cs;
  for (char c : term.codeset) cs += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (cs.find("euc") != std::string::npos && cs.find("jp") != std::string::npos)
    return lead == 0x8F ? 3 : 2;
  if (cs.find("8859") != std::string::npos || cs.find("koi8") != std::string::npos ||
      cs.find("125") != std::string::npos || cs.find("437") != std::string::npos ||
      cs.find("866") != std::string::npos)
    return 1;
  return 2;
}

// A character typed in the terminal's codeset: its Shift-JIS bytes are
// queued, one key each; one Shift-JIS cannot store is an unknown key.
void decode_character(unsigned char lead) {
  std::string typed(1, static_cast<char>(lead));
  int length = char_length(lead);
  while (static_cast<int>(typed.size()) < length) {
    int b = raw_byte(kSequenceWaitMs);
    if (b < 0) break;
    typed += static_cast<char>(b);
  }
  // A character that would not come back as it was typed (U+00A5 is
  // stored as a backslash) would change names and commands unseen.
  std::string sjis, back;
  if (!recode_to_sjis(term.recoder, typed, sjis) || sjis.empty() ||
      !recode_from_sjis(term.recoder, sjis, back) || back != typed) {
    queue_dos_key(kUnknownKey);
    return;
  }
  for (char c : sjis) queue_key(static_cast<unsigned char>(c));
}

int give_key() {
  int b = term.keys[term.key_next++];
  if (term.key_next == term.key_count) term.key_next = term.key_count = 0;
  return b;
}

// Waits until standard output can take bytes; a signal meanwhile ends the
// program.  False when it never will (closed, or an error).
bool wait_writable() {
  for (;;) {
    pollfd p = {STDOUT_FILENO, POLLOUT, 0};
    int n = ppoll(&p, 1, nullptr, &term.wait_mask);
    if (pending_signal) end_on_signal();
    reapply_if_continued();
    if (n > 0) return (p.revents & (POLLERR | POLLNVAL)) == 0;
    if (errno != EINTR) return false;
  }
}

void write_all(const char* p, size_t n) {
  while (n > 0) {
    if (!wait_writable()) return;  // errors on standard output change nothing
    ssize_t w = write(STDOUT_FILENO, p, n < kOutputPiece ? n : kOutputPiece);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Adds to typed what the terminal holds that has not been read yet.
void take_typed_ahead(std::string& typed) {
  char buf[4096];
  for (;;) {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) return;
    typed.append(buf, static_cast<size_t>(n));
  }
}

// Shows text typed ahead of a line prompt, and the line's end if it has one.
void show_typed_ahead(const std::string& text, bool whole_line) {
  std::string sjis;
  if (!text.empty()) {
    if (recode_to_sjis(term.recoder, text, sjis)) terminal_write(sjis.data(), sjis.size());
    else write_all(text.data(), text.size());
  }
  // The line end as the line editor echoes it: a newline, which the
  // terminal's output processing may turn into CR LF.
  bool crlf = (term.original.c_oflag & OPOST) && (term.original.c_oflag & ONLCR);
  if (whole_line) terminal_write(crlf ? "\r\n" : "\n", crlf ? 2 : 1);
}

// How a stretch of bytes typed outside the line editor ends.
enum class Typed { Open, Line, Break, End };

// True for a byte the line editor acts on itself (never one it delivers).
bool is_editor_key(unsigned char c, int which) {
  cc_t key = term.original.c_cc[which];
  return key != _POSIX_VDISABLE && c == key;
}

// Applies the line editor's own keys (erase, kill, break, end of input) to
// bytes typed while keys were read, which the editor never saw, up to the
// first line end.  The edited text is added to text; what follows the line
// end is left in rest.
Typed edit_typed_ahead(const std::string& raw, std::string& text, std::string& rest) {
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '\r' || c == '\n') {
      rest = raw.substr(i + 1);
      return Typed::Line;
    }
    if (is_editor_key(c, VINTR)) return Typed::Break;
    if (is_editor_key(c, VEOF)) {
      if (!text.empty()) continue;
      rest = raw.substr(i + 1);
      return Typed::End;
    }
    if (is_editor_key(c, VKILL)) {
      text.clear();
    } else if (is_editor_key(c, VERASE)) {
      // One character: in UTF-8 its continuation bytes go with it.
      while (!text.empty() && term.recoder.utf8 &&
             (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
      if (!text.empty()) text.pop_back();
    } else {
      text += static_cast<char>(c);
    }
  }
  return Typed::Open;
}

// True when bytes read through the line editor were typed before it took
// over: only those can hold an untranslated CR or the editor's own keys.
bool typed_before_editor(const std::string& got) {
  for (unsigned char c : got)
    if (c == '\r' || is_editor_key(c, VINTR) || is_editor_key(c, VERASE) ||
        is_editor_key(c, VKILL) || is_editor_key(c, VEOF))
      return true;
  return false;
}

// A break typed where the line editor would have taken it.
[[noreturn]] void break_typed_ahead() {
  if (term.output_is_tty) write_all("^C\r\n", 4);
  end_program_abruptly(1);
}

// Applies the editor's keys to bytes typed outside it and shows them as the
// editor would have; typed gets the line (with its newline if it ended).
// False at the end of input.
bool finish_typed_ahead(const std::string& raw, std::string& typed) {
  std::string text;
  Typed end = edit_typed_ahead(raw, text, term.raw_ahead);
  if (end == Typed::Break) {
    show_typed_ahead(text, false);
    break_typed_ahead();
  }
  if (end == Typed::End) return false;
  show_typed_ahead(text, end == Typed::Line);
  typed = text;
  if (end == Typed::Line) typed += '\n';
  return true;
}

// One line from the terminal: what was typed ahead of the prompt while keys
// were read (the line editor never saw it, so its keys are applied here and
// it is shown as the editor would have shown it), else a line through the
// line editor.  False at the end of input.
bool read_terminal_line(std::string& typed) {
  std::string raw;
  raw.swap(term.raw_ahead);
  take_typed_ahead(raw);
  if (!raw.empty()) {
    if (!finish_typed_ahead(raw, typed)) return false;
    if (!typed.empty()) return true;
    // Typed ahead and erased again: as if nothing had been typed.
  }
  for (;;) {
    enter_line_mode();
    term.in_line_read = true;
    wait_readable(STDIN_FILENO, -1);
    char buf[4096];
    ssize_t n;
    do n = read(STDIN_FILENO, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    term.in_line_read = false;
    if (pending_signal) end_on_signal();
    if (n < 0) terminal_check_signals();  // a hang-up
    // Between reads the terminal rests in key mode, so that keys typed
    // ahead of the next prompt wait there unseen, not echoed by the line
    // editor before the prompt is shown.
    enter_key_mode();
    if (n <= 0) return false;
    std::string got(buf, static_cast<size_t>(n));
    // Keys that came between the look above and the switch to the line
    // editor reached it unedited and unechoed.
    if (!typed_before_editor(got)) {
      typed = got;
      return true;
    }
    if (!finish_typed_ahead(got, typed)) return false;
    if (!typed.empty()) return true;
  }
}

}  // namespace

void terminal_start() {
  // A standard descriptor that is closed is given /dev/null, so that no
  // file the program opens later takes its number.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
      _exit(1);
  term.input_is_tty = isatty(STDIN_FILENO);
  term.output_is_tty = isatty(STDOUT_FILENO);
  if (term.input_is_tty && tcgetattr(STDIN_FILENO, &term.original) == 0) term.have_original = true;
  term.codeset = terminal_codeset_from_environment();
  if (!open_recoder(term.recoder, term.codeset)) {
    term.codeset = "UTF-8";
    open_recoder(term.recoder, term.codeset);
  }
  // The terminal rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  enter_key_mode();

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  sigset_t ours;
  sigemptyset(&ours);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&ours, sig);
  }
  // The signals are taken only while waiting for input (ppoll), so that a
  // signal that comes between a check and a wait is never lost.
  sigprocmask(SIG_BLOCK, &ours, &term.wait_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&term.wait_mask, sig);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction cont;
  std::memset(&cont, 0, sizeof cont);
  cont.sa_handler = note_continue;
  cont.sa_flags = SA_RESTART;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, nullptr);
}

int terminal_read_key() {
  if (term.key_count > 0) return give_key();
  enter_key_mode();
  int b = raw_byte(-1);
  if (b == -2) return -1;
  if (term.input_is_tty) {
    if (b == term.original.c_cc[VERASE] && b != 0) {
      queue_key(0x08);
    } else if (b == 0x1B) {
      decode_escape();
    } else if (b >= 0x80 && !term.recoder.pass_through) {
      decode_character(static_cast<unsigned char>(b));
    } else {
      queue_key(static_cast<unsigned char>(b));
    }
  } else if (b >= 0x80 && !term.recoder.pass_through) {
    decode_character(static_cast<unsigned char>(b));
  } else {
    queue_key(static_cast<unsigned char>(b));
  }
  return give_key();
}

ConsoleLine terminal_read_line(std::string& line) {
  bool cut = false;
  // Keys decoded and not yet taken are typed ahead of the line.
  std::string ahead;
  while (term.key_count > 0) ahead += static_cast<char>(give_key());
  std::string typed;
  if (term.input_is_tty) {
    if (!read_terminal_line(typed)) typed.clear();
  } else {
    // One line of the stream, through its newline.  Of a line longer than
    // any line prompt takes, the first part is kept and the rest dropped.
    typed.swap(term.raw_ahead);
    for (;;) {
      int b = stream_byte();
      if (b < 0) break;
      if (typed.size() < kLongestLine) typed += static_cast<char>(b);
      else cut = true;
      if (b == '\n') break;
    }
  }  line.clear();
  if (typed.empty() && ahead.empty()) return ConsoleLine::End;
  // A part cut off a longer line may end inside a character: that
  // character goes with the dropped rest.
  bool stored = recode_to_sjis(term.recoder, typed, line);
  for (int i = 0; !stored && cut && i < 3 && !typed.empty(); ++i) {
    typed.pop_back();
    stored = recode_to_sjis(term.recoder, typed, line);
  }
  if (!stored) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  line.insert(0, ahead);
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

void terminal_write(const char* bytes, size_t n) {
  if (term.recoder.pass_through) {
    write_all(bytes, n);
    return;
  }
  std::string out;
  display_write(term.recoder, term.line, bytes, n, out);
  display_settle(term.recoder, term.line, out);
  write_all(out.data(), out.size());
}

bool terminal_output_is_console() { return term.output_is_tty; }

void terminal_check_signals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (!sigismember(&pending, sig)) continue;
    // Take it in the one place where it is taken.
    pollfd none = {-1, 0, 0};
    timespec zero = {0, 0};
    ppoll(&none, 1, &zero, &term.wait_mask);
    if (pending_signal) end_on_signal();
  }
}

std::string terminal_system_text(const char* shift_jis) {
  std::string in(shift_jis), out;
  if (term.recoder.pass_through) return in;
  if (!recode_from_sjis(term.recoder, in, out)) return in;
  return out;
}

void terminal_restore() { leave_mode(); }

bool terminal_input_is_console() { return term.input_is_tty; }

int terminal_columns() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

int terminal_char_width(const std::string& sjis) { return display_char_width(term.recoder, sjis); }

void terminal_show(const std::string& sjis) {
  std::string out;
  if (term.recoder.pass_through) out = sjis;
  else recode_from_sjis(term.recoder, sjis, out);
  write_all(out.data(), out.size());
}

void terminal_move_cursor(int rows, int from, int to) {
  std::string out;
  if (rows != 0) out += "\x1B[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? "A" : "B");
  if (from < 0 || (from > to && to == 0)) {
    out += '\r';
    from = 0;
  }
  if (to < from && from - to <= 4) out.append(static_cast<size_t>(from - to), '\b');
  else if (to < from) out += "\x1B[" + std::to_string(from - to) + "D";
  else if (to > from) out += "\x1B[" + std::to_string(to - from) + "C";
  write_all(out.data(), out.size());
}
