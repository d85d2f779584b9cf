// The console on Windows, or pipes and files.
//
// Keys come from ReadConsoleInputW, without the console's own processing,
// and are turned into DOS key bytes (console_keys.h), characters into
// Shift-JIS with code page 932.  Output to the console goes through
// WriteConsoleW after converting from code page 932, so it shows the right
// characters whatever code page the console has, and the console's code
// pages are never changed: nothing to give back, even after a hard end.
// The display model moves the cursor by the columns the console gives each
// character, measured once per character.  Pipes and files carry the
// system's ANSI code page: read in it (as they are where it is 932) and
// given Shift-JIS unchanged.  This file makes the console's calls; what they decide
// on (a key record's keys, which characters to measure, the console's wrap
// at the end of a row) is in console_keys.h and console_screen.h.
#include "terminal/terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>
#include <utility>

#include "terminal/console_keys.h"
#include "terminal/console_screen.h"
#include "terminal/display_line.h"
#include "terminal/key_echo.h"
#include "terminal/program_exit.h"
#include "text/recoder.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"
#include "text/utf16.h"

namespace {

struct Console {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool input_is_console = false;
  bool output_is_console = false;
  DWORD original_in_mode = 0;
  DWORD original_out_mode = 0;
  bool taken = false;  // the console has the program's modes
  ConsoleKeys keys;  // decoded but not yet given out
  // Standard input when it is no console, in the ANSI code page: its
  // codeset, its conversion and its characters being decoded.
  InputStream stream;
  std::string stream_codeset;
  Recoder stream_recoder;
  TerminalInput stream_input;
  Recoder utf8;         // Shift-JIS to the UTF-8 of the display model
  DisplayLine line;     // the cursor's row, with the widths measured
  ConsoleWrap wrap;     // the last write filled its row to the end
  HANDLE measure = INVALID_HANDLE_VALUE;  // a hidden buffer to measure widths
  HANDLE main_thread = nullptr;
  HANDLE wake = nullptr;  // set by the control handler
};

Console con;

// Set by the control handler, taken by the main thread.
volatile LONG pending_status = 0;     // an end the console asked for
volatile LONG typed_break = 0;        // Ctrl-C or Ctrl-Break given as an event
volatile LONG end_taken = 0;          // the main thread has the end in hand

[[noreturn]] void end_now() {
  InterlockedExchange(&end_taken, 1);
  terminal_restore();
  exit_process(static_cast<int>(pending_status));
}

void check_pending() {
  if (pending_status) end_now();
}

// The console's control events.  Ctrl-C and Ctrl-Break at the console are
// keys, as the console gives Ctrl-C when its input is not processed (and
// as they come here anyway where the console sends them as events); on
// pipes they are the break.  Closing the window, logging off and shutting
// down end the program as its signals do on POSIX.  The handler only sets
// flags and wakes the main thread, which ends the program itself; for the
// events after which the system ends the process, it waits for that.
BOOL WINAPI on_console_event(DWORD event) {
  static_assert(ConsoleCtrlC == CTRL_C_EVENT && ConsoleCtrlBreak == CTRL_BREAK_EVENT &&
                ConsoleClose == CTRL_CLOSE_EVENT && ConsoleLogoff == CTRL_LOGOFF_EVENT &&
                ConsoleShutdown == CTRL_SHUTDOWN_EVENT);
  int status = console_event_status(event, con.input_is_console);
  if (status < 0) return FALSE;
  if (status == 0) {
    InterlockedExchange(&typed_break, 1);
    SetEvent(con.wake);
    return TRUE;
  }
  InterlockedCompareExchange(&pending_status, status, 0);
  SetEvent(con.wake);
  // A read of a pipe does not wait for the event: it is cancelled, until
  // the main thread has seen the end (it may be just about to read).
  for (int i = 0; i < 200 && !end_taken; ++i) {
    CancelSynchronousIo(con.main_thread);
    Sleep(10);
  }
  if (console_event_ends_process(event)) Sleep(INFINITE);
  return TRUE;
}

// Key by key: no line editing, no echo, Ctrl-C as a key; the window's
// size changes reported.  Quick edit (selecting with the mouse) stays as
// the user had it.
void take_console() {
  if (con.taken) return;
  con.taken = true;
  if (con.input_is_console) {
    DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (con.original_in_mode & ENABLE_QUICK_EDIT_MODE);
    SetConsoleMode(con.in, mode);
  }
  if (con.output_is_console)
    SetConsoleMode(con.out, con.original_out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

void give_back_console() {
  if (!con.taken) return;
  con.taken = false;
  if (con.input_is_console) SetConsoleMode(con.in, con.original_in_mode);
  if (con.output_is_console) SetConsoleMode(con.out, con.original_out_mode);
}

// Queues the keys of the input records the console holds; false when the
// console is gone.
bool read_console_records() {
  static_assert(ConsoleRightAlt == RIGHT_ALT_PRESSED && ConsoleLeftAlt == LEFT_ALT_PRESSED &&
                ConsoleRightCtrl == RIGHT_CTRL_PRESSED && ConsoleLeftCtrl == LEFT_CTRL_PRESSED &&
                ConsoleShiftHeld == SHIFT_PRESSED);
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!ReadConsoleInputW(con.in, records, 64, &got)) return false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      queue_key_record(con.keys, {k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode,
                                  static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
    } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      queue_resize(con.keys);
    }
  }
  return true;
}

// Waits for the console's next keys; false when the console is gone.  A
// break typed as an event is the key Ctrl-C, behind the keys typed before.
bool fill_console_keys() {
  while (con.keys.queue.empty()) {
    HANDLE waits[2] = {con.wake, con.in};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    check_pending();
    if (InterlockedExchange(&typed_break, 0)) {
      DWORD waiting = 0;
      while (GetNumberOfConsoleInputEvents(con.in, &waiting) && waiting > 0 && read_console_records()) {
      }
      queue_break(con.keys);
      return true;
    }
    if (which == WAIT_OBJECT_0) continue;
    if (which != WAIT_OBJECT_0 + 1 || !read_console_records()) return false;
  }
  return true;
}

void write_handle(HANDLE h, const char* bytes, size_t n) {
  while (n > 0) {
    DWORD done = 0;
    DWORD piece = n > 65536 ? 65536 : static_cast<DWORD>(n);
    if (!WriteFile(h, bytes, piece, &done, nullptr) || done == 0) return;  // errors change nothing
    bytes += done;
    n -= done;
  }
}

// Columns the console gives a character: measured once in a buffer of its
// own that is never shown.
int measured_width(const std::string& sjis) {
  auto known = con.line.known_widths.find(sjis);
  if (known != con.line.known_widths.end()) return known->second;
  if (con.measure == INVALID_HANDLE_VALUE && con.output_is_console)
    con.measure = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  ConsoleCell after = {-1, -1};
  std::wstring text;
  if (con.measure != INVALID_HANDLE_VALUE && utf16_from_sjis(sjis, text)) {
    COORD home = {0, 0};
    SetConsoleCursorPosition(con.measure, home);
    DWORD done = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (WriteConsoleW(con.measure, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
        GetConsoleScreenBufferInfo(con.measure, &info))
      after = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
  }
  int width = measured_columns(sjis, after);
  con.line.known_widths[sjis] = width;
  return width;
}

// Writes UTF-8 to the console as UTF-16.
void write_console_utf8(const std::string& utf8) {
  if (utf8.empty()) return;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  DWORD done = 0;
  WriteConsoleW(con.out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  // A write that ends at the start of a row after filling the row before:
  // the console wrapped at once where a terminal waits for the next
  // character (see terminal_show).
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool asked = may_wrap_at_once(utf8) && GetConsoleScreenBufferInfo(con.out, &info);
  note_write_end(con.wrap, asked ? info.dwCursorPosition.X : -1);
}

// Shows Shift-JIS bytes on the console through the display model, each
// character's columns measured before it is first drawn.
void write_console(const char* bytes, size_t n) {
  for (const std::string& character : characters_to_measure(con.line, bytes, n)) measured_width(character);
  std::string out;
  display_write(con.utf8, con.line, bytes, n, out);
  display_settle(con.utf8, con.line, out);
  write_console_utf8(out);
}

// Standard input that is no console carries the ANSI code page's text:
// Shift-JIS where it is 932, else converted to Shift-JIS as a terminal of
// that encoding is.  A code page the system cannot convert ends the
// program before its menu.
void open_stream_recoder() {
  UINT acp = GetACP();
  con.stream_codeset = acp == 932 ? "CP932" : acp == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(acp);
  if (open_recoder(con.stream_recoder, con.stream_codeset)) return;
  std::string message = "velnordm: this system has no conversion between code page " +
                        std::to_string(acp) + " and Shift-JIS (CP932)\n";
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()), &written,
            nullptr);
  exit_process(1);
}

}  // namespace

void terminal_start() {
  con.in = GetStdHandle(STD_INPUT_HANDLE);
  con.out = GetStdHandle(STD_OUTPUT_HANDLE);
  // The C runtime never changes a byte of the standard streams either.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  con.input_is_console = GetConsoleMode(con.in, &con.original_in_mode) != 0;
  con.output_is_console = GetConsoleMode(con.out, &con.original_out_mode) != 0;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &con.main_thread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  con.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  open_recoder(con.utf8, "UTF-8");
  if (!con.input_is_console) open_stream_recoder();
  SetConsoleCtrlHandler(on_console_event, TRUE);
  // The console rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  take_console();
}

void terminal_restart() {
  give_back_console();
  output_drop();
  con.keys = ConsoleKeys{};
  con.stream.pos = con.stream.len = 0;
  con.stream.ended = false;
  con.stream_input = TerminalInput{};
  con.line = DisplayLine{};
  con.wrap = ConsoleWrap{};
  pending_status = 0;
  typed_break = 0;
  end_taken = 0;
  take_console();
}

KeyEvent terminal_read_event() {
  check_pending();
  KeyEvent e;
  if (con.input_is_console) {
    take_console();
    output_hand_over();
    if (!fill_console_keys()) return e;
    return take_console_key(con.keys);
  }
  TerminalInput& in = con.stream_input;
  for (;;) {
    bool idle = in.stage == TerminalInput::Idle;
    if (idle && in.ahead.empty()) {
      // A byte by itself, the most common key, without decoding.
      int b = stream_byte(con.stream);
      if (b < 0) return e;
      if (one_byte_character(con.stream_recoder, static_cast<unsigned char>(b))) {
        e.kind = KeyEvent::Key;
        e.bytes.assign(1, static_cast<char>(b));
        return e;
      }
      in.ahead += static_cast<char>(b);
    }
    InputStep step = decode_step(in, con.stream_recoder, con.stream_codeset, 0);
    if (step.kind == InputStep::More) {
      int b = stream_byte(con.stream);
      if (b >= 0) {
        in.ahead += static_cast<char>(b);
        continue;
      }
      if (idle) return e;
      step = decode_stall(in, con.stream_recoder, con.stream_codeset);
    }
    if (step.kind == InputStep::Event) return std::move(step.event);
  }
}

bool terminal_stream_key(char& key) {
  if (con.input_is_console || con.stream.pos == con.stream.len || !con.stream_input.ahead.empty() ||
      con.stream_input.stage != TerminalInput::Idle ||
      !one_byte_character(con.stream_recoder, static_cast<unsigned char>(con.stream.block[con.stream.pos])))
    return false;
  check_pending();
  key = con.stream.block[con.stream.pos++];
  return true;
}

size_t terminal_read_block(char* buffer, size_t size) {
  check_pending();
  output_hand_over();  // every prompt is out before the wait
  DWORD got = 0;
  BOOL ok = ReadFile(con.in, buffer, static_cast<DWORD>(size), &got, nullptr);
  check_pending();
  return ok ? got : 0;
}

ConsoleLine terminal_read_line(std::string& line) {
  std::string typed;
  typed.swap(con.stream_input.ahead);
  bool cut = stream_line(con.stream, typed);
  line.clear();
  if (typed.empty()) return ConsoleLine::End;
  Recoder& r = con.stream_recoder;
  // A part cut off a longer line may end inside a character: that
  // character goes with the dropped rest.
  bool stored = recode_to_sjis(r, typed, line);
  for (int i = 0; !stored && cut && i < 3 && !typed.empty(); ++i) {
    typed.pop_back();
    stored = recode_to_sjis(r, typed, line);
  }
  // A character stored as another refuses the line as one Shift-JIS
  // lacks: a name or a command holds what was typed.
  if (stored && !r.pass_through) {
    std::string back;
    if (!recode_from_sjis(r, line, back) || back != typed)
      stored = recode_each(r, con.stream_codeset, typed, true, std::string(1, '\0')) == line;
  }
  if (!stored) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

void terminal_write(const char* bytes, size_t n) {
  check_pending();
  row_note(bytes, n);
  if (con.output_is_console) write_console(bytes, n);
  else output_gather(bytes, n);
}

void terminal_write_raw(const char* bytes, size_t n) { write_handle(con.out, bytes, n); }

void terminal_hand_over() { output_hand_over(); }

void terminal_write_file_text(const char* bytes, size_t n) {
  if (!con.output_is_console) {
    terminal_write(bytes, n);
    return;
  }
  // The console gets Unicode: control bytes show as their pictures, as on
  // a UTF-8 terminal.
  con.line.show_controls = true;
  terminal_write(bytes, n);
  con.line.show_controls = false;
}

// The console shows Unicode: a control key as its picture, as a word
// file's control bytes are.
void terminal_write_key(const char* bytes, size_t n) {
  KeyEcho echo = key_echo(bytes, n, con.output_is_console, true);
  con.line.show_controls = echo.picture;
  terminal_write(echo.bytes.data(), echo.bytes.size());
  con.line.show_controls = false;
}

bool terminal_output_is_console() { return con.output_is_console; }

bool terminal_input_is_console() { return con.input_is_console; }

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return 0;
  return info.dwSize.X;
}

int terminal_char_width(const std::string& sjis) { return is_measured_character(sjis) ? measured_width(sjis) : 1; }

void terminal_show(const std::string& sjis) {
  if (!con.output_is_console) {
    output_gather(sjis.data(), sjis.size());
    return;
  }
  // The console moved to the next row at once when the row filled; the
  // line end a terminal needs there is already done.
  size_t skip = line_end_done(con.wrap, sjis);
  std::string utf8;
  recode_from_sjis(con.utf8, sjis.substr(skip), utf8);
  write_console_utf8(utf8);
}

void terminal_move_cursor(int rows, int from, int to) {
  (void)from;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return;
  // Behind a full row the console's cursor is on the next row already.
  ConsoleCell target = cursor_target(con.wrap, {info.dwCursorPosition.X, info.dwCursorPosition.Y},
                                     {info.dwSize.X, info.dwSize.Y}, rows, to);
  COORD at = {static_cast<SHORT>(target.column), static_cast<SHORT>(target.row)};
  SetConsoleCursorPosition(con.out, at);
}

void terminal_check_signals() { check_pending(); }

// File names and command lines stay Shift-JIS: the file and process calls
// turn them into UTF-16 with code page 932 themselves.
std::string terminal_system_text(const char* shift_jis) { return shift_jis; }

// A name from the environment is in the system's ANSI code page.
std::string terminal_text_from_system(const std::string& system) {
  if (system.empty()) return system;
  int n = MultiByteToWideChar(CP_ACP, 0, system.data(), static_cast<int>(system.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, system.data(), static_cast<int>(system.size()), wide.data(), n);
  std::string sjis;
  sjis_from_utf16(wide, sjis);
  return sjis;
}

// The console keeps what it shows: the program is never stopped and
// continued behind its back.
void terminal_note_read() {}

void terminal_show_again() {}

void terminal_restore() {
  output_hand_over();
  give_back_console();
}

void terminal_clear_below() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return;
  COORD at = info.dwCursorPosition;
  DWORD cells = static_cast<DWORD>(cells_to_end({at.X, at.Y}, {info.dwSize.X, info.dwSize.Y}));
  DWORD done = 0;
  FillConsoleOutputCharacterW(con.out, L' ', cells, at, &done);
  FillConsoleOutputAttribute(con.out, info.wAttributes, cells, at, &done);
}
