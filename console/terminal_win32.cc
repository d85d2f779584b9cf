// The console on Windows, or pipes and files.
//
// Keys come from ReadConsoleInputW, without the console's own processing,
// and are turned into DOS key bytes (console_keys.h), characters into
// Shift-JIS with code page 932.  Output to the console goes through
// WriteConsoleW after converting from code page 932, so it shows the right
// characters whatever code page the console has, and the console's code
// pages are never changed: nothing to give back, even after a hard end.
// The display model moves the cursor by the columns the console gives each
// character, measured once per character.  Pipes and files get and give
// bytes unchanged.
#include "console/terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <deque>

#include "console/codeset.h"
#include "console/console_keys.h"
#include "console/display_line.h"
#include "console/key_sequences.h"
#include "console/program_exit.h"
#include "console/recoder.h"
#include "console/terminal_input.h"
#include "console/terminal_output.h"
#include "console/utf16.h"

namespace {

// Queued for a change of the console's size: no key has no bytes.
constexpr char kResized[] = "";

struct Console {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool input_is_console = false;
  bool output_is_console = false;
  DWORD original_in_mode = 0;
  DWORD original_out_mode = 0;
  bool taken = false;  // the console has the program's modes
  // Keys decoded but not yet given out, each a DOS key.
  std::deque<std::string> keys;
  wchar_t high_surrogate = 0;  // the first half of a character typed
  // Standard input when it is no console.
  InputStream stream;
  Recoder utf8;         // Shift-JIS to the UTF-8 of the display model
  DisplayLine line;     // the cursor's row, with the widths measured
  bool wrap_pending = false;  // the last write filled its row to the end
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
  bool key = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  InterlockedCompareExchange(&pending_status, status, 0);
  SetEvent(con.wake);
  // A read of a pipe does not wait for the event: it is cancelled, until
  // the main thread has seen the end (it may be just about to read).
  for (int i = 0; i < 200 && !end_taken; ++i) {
    CancelSynchronousIo(con.main_thread);
    Sleep(10);
  }
  if (!key) Sleep(INFINITE);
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


unsigned modifiers_of(DWORD state) {
  unsigned m = 0;
  if (state & SHIFT_PRESSED) m |= ConsoleShift;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) m |= ConsoleCtrl;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) m |= ConsoleAlt;
  return m;
}

// A character of JIS X 0208 that Unicode spells two ways, in the spelling
// code page 932 has for it (〜 as ～, − as －, ‖ as ∥, ¢ £ ¬ as their
// full-width forms): either spelling is the one character.
wchar_t code_page_spelling(wchar_t c) {
  switch (c) {
    case 0x301C: return 0xFF5E;
    case 0x2212: return 0xFF0D;
    case 0x2016: return 0x2225;
    case 0x00A2: return 0xFFE0;
    case 0x00A3: return 0xFFE1;
    case 0x00AC: return 0xFFE2;
    default: return c;
  }
}

// Queues what one key-down record gives.
void queue_key_record(const KEY_EVENT_RECORD& k) {
  ConsoleKeyEvent key;
  key.vk = k.wVirtualKeyCode;
  key.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
  key.modifiers = modifiers_of(k.dwControlKeyState);
  std::string bytes;
  ConsoleKey kind = decode_console_key(key, bytes);
  if (kind == ConsoleKey::Nothing) return;
  if (kind == ConsoleKey::Character) {
    wchar_t c = k.uChar.UnicodeChar;
    if (c >= 0xD800 && c <= 0xDBFF) {
      con.high_surrogate = c;  // the character's second half follows
      return;
    }
    std::wstring typed;
    if (c >= 0xDC00 && c <= 0xDFFF && con.high_surrogate) typed += con.high_surrogate;
    con.high_surrogate = 0;
    typed += code_page_spelling(c);
    // A character Shift-JIS cannot store is a key without a character.
    if (!sjis_from_utf16(typed, bytes) || bytes.empty() || bytes.size() > 2)
      bytes = std::string{'\0', static_cast<char>(kUnknownScanCode)};
  }
  for (WORD i = 0; i < (k.wRepeatCount ? k.wRepeatCount : 1); ++i) con.keys.push_back(bytes);
}

// Queues the keys of the input records the console holds; false when the
// console is gone.
bool read_console_records() {
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!ReadConsoleInputW(con.in, records, 64, &got)) return false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown)
      queue_key_record(records[i].Event.KeyEvent);
    else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT)
      con.keys.push_back(kResized);
  }
  return true;
}

// Waits for the console's next keys; false when the console is gone.  A
// break typed as an event is the key Ctrl-C, behind the keys typed before.
bool fill_console_keys() {
  while (con.keys.empty()) {
    HANDLE waits[2] = {con.wake, con.in};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    check_pending();
    if (InterlockedExchange(&typed_break, 0)) {
      DWORD waiting = 0;
      while (GetNumberOfConsoleInputEvents(con.in, &waiting) && waiting > 0 && read_console_records()) {
      }
      con.keys.push_back(std::string(1, static_cast<char>(KeyCtrlC)));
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
  int width = sjis.size() == 2 ? 2 : 1;
  if (con.measure == INVALID_HANDLE_VALUE && con.output_is_console)
    con.measure = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  std::wstring text;
  if (con.measure != INVALID_HANDLE_VALUE && utf16_from_sjis(sjis, text)) {
    COORD home = {0, 0};
    SetConsoleCursorPosition(con.measure, home);
    DWORD done = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (WriteConsoleW(con.measure, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
        GetConsoleScreenBufferInfo(con.measure, &info) && info.dwCursorPosition.Y == 0 &&
        info.dwCursorPosition.X > 0)
      width = info.dwCursorPosition.X;
  }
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
  con.wrap_pending = static_cast<unsigned char>(utf8.back()) >= 0x20 &&
                     GetConsoleScreenBufferInfo(con.out, &info) && info.dwCursorPosition.X == 0;
}

// Shows Shift-JIS bytes on the console through the display model, each
// character's columns measured before it is first drawn.
void write_console(const char* bytes, size_t n) {
  int lead = con.line.pending_lead;
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (lead >= 0) {
      if (is_sjis_trail(b)) measured_width(std::string{static_cast<char>(lead), static_cast<char>(b)});
      lead = -1;
      if (is_sjis_trail(b)) continue;
    }
    if (is_sjis_lead(b)) lead = b;
    else if (b >= 0x80) measured_width(std::string(1, static_cast<char>(b)));
  }
  std::string out;
  display_write(con.utf8, con.line, bytes, n, out);
  display_settle(con.utf8, con.line, out);
  write_console_utf8(out);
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
  SetConsoleCtrlHandler(on_console_event, TRUE);
  // The console rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  take_console();
}

void terminal_restart() {
  give_back_console();
  output_drop();
  con.keys.clear();
  con.high_surrogate = 0;
  con.stream.pos = con.stream.len = 0;
  con.stream.ended = false;
  con.line = DisplayLine{};
  con.wrap_pending = false;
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
    e.bytes = con.keys.front();
    con.keys.pop_front();
    if (e.bytes.empty()) {
      e.kind = KeyEvent::Resized;
      return e;
    }
  } else {
    int b = stream_byte(con.stream);
    if (b < 0) return e;
    e.bytes.assign(1, static_cast<char>(b));
  }
  e.kind = KeyEvent::Key;
  return e;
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
  line.clear();
  bool cut = stream_line(con.stream, line);
  if (line.empty()) return ConsoleLine::End;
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

void terminal_write_key(const char* bytes, size_t n) {
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  bool control = n == 1 && (b < 0x20 || b == 0x7F) && b != '\r' && b != 0;
  if (!con.output_is_console || !control) {
    terminal_write(bytes, n);
  } else if (b != '\n') {
    // Shown as its picture, as a word file's control bytes are.
    con.line.show_controls = true;
    terminal_write(bytes, n);
    con.line.show_controls = false;
  } else {
    const char caret[] = {'^', 'J'};
    terminal_write(caret, 2);
  }
}

bool terminal_output_is_console() { return con.output_is_console; }

bool terminal_input_is_console() { return con.input_is_console; }

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return 0;
  return info.dwSize.X;
}

int terminal_char_width(const std::string& sjis) {
  if (sjis.size() == 1 && static_cast<unsigned char>(sjis[0]) < 0x80) return 1;
  return measured_width(sjis);
}

void terminal_show(const std::string& sjis) {
  if (!con.output_is_console) {
    output_gather(sjis.data(), sjis.size());
    return;
  }
  // The console moved to the next row at once when the row filled; the
  // line end a terminal needs there is already done.
  size_t skip = con.wrap_pending && sjis.compare(0, 2, "\r\n") == 0 ? 2 : 0;
  con.wrap_pending = false;
  std::string utf8;
  recode_from_sjis(con.utf8, sjis.substr(skip), utf8);
  write_console_utf8(utf8);
}

void terminal_move_cursor(int rows, int from, int to) {
  (void)from;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return;
  int row = info.dwCursorPosition.Y + rows;
  // Behind a full row the console's cursor is on the next row already.
  if (con.wrap_pending) --row;
  con.wrap_pending = false;
  if (row < 0) row = 0;
  if (row >= info.dwSize.Y) row = info.dwSize.Y - 1;
  COORD at = {static_cast<SHORT>(to < info.dwSize.X ? to : info.dwSize.X - 1), static_cast<SHORT>(row)};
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
  DWORD cells = static_cast<DWORD>((info.dwSize.Y - at.Y) * info.dwSize.X - at.X);
  DWORD done = 0;
  FillConsoleOutputCharacterW(con.out, L' ', cells, at, &done);
  FillConsoleOutputAttribute(con.out, info.wAttributes, cells, at, &done);
}
