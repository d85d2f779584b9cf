// The platform on Windows: the console, or pipes and files.
//
// Keys come from ReadConsoleInputW as key records, without the console's
// own processing (console_keys.h makes them DOS key bytes).  Output to the
// console goes through WriteConsoleW, made UTF-8 by the display model, so
// it shows the right characters whatever code page the console has, and
// the console's code pages are never changed: nothing to give back, even
// after a hard end.  Each character's columns are measured in a buffer of
// their own.  Pipes and files carry the system's ANSI code page: read in it
// (as they are where it is 932) and given Shift-JIS unchanged.  This file
// makes the console's calls; what they decide on is above it.
#include "terminal/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "terminal/program_exit.h"
#include "text/recoder.h"
#include "text/utf16.h"

namespace {

// Output to a file or a pipe is handed over once it holds this much.
constexpr size_t kGatheredPiece = 131072;

struct Console {
  // Taken before: a start takes the console again.
  bool started = false;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD original_in_mode = 0;
  DWORD original_out_mode = 0;
  bool taken = false;  // the console has the program's modes
  // Standard input when it is no console is in the ANSI code page;
  // standard output that is none takes Shift-JIS as it is.
  Recoder stream_recoder;
  Recoder shift_jis;
  std::string gathered;  // output to a file or a pipe, handed over before a wait
  HANDLE measure = INVALID_HANDLE_VALUE;  // a hidden buffer to measure widths
  HANDLE main_thread = nullptr;
  HANDLE wake = nullptr;  // set by the control handler
};

Console con;

}  // namespace

// The encoding, the kinds of standard input and output.
PlatformText platform_taken;

namespace {

// Set by the control handler, taken by the main thread.
volatile LONG pending_status = 0;     // an end the console asked for
volatile LONG typed_break = 0;        // Ctrl-C or Ctrl-Break given as an event
volatile LONG end_taken = 0;          // the main thread has the end in hand

void write_handle(HANDLE h, const char* bytes, size_t n) {
  while (n > 0) {
    DWORD done = 0;
    DWORD piece = n > 65536 ? 65536 : static_cast<DWORD>(n);
    if (!WriteFile(h, bytes, piece, &done, nullptr) || done == 0) return;  // errors change nothing
    bytes += done;
    n -= done;
  }
}

void hand_over() {
  if (con.gathered.empty()) return;
  std::string out;
  out.swap(con.gathered);
  write_handle(con.out, out.data(), out.size());
  out.clear();
  if (con.gathered.empty()) con.gathered.swap(out);  // keeps its room
}

void give_back_console() {
  if (!con.taken) return;
  con.taken = false;
  if (platform_taken.input_is_console) SetConsoleMode(con.in, con.original_in_mode);
  if (platform_taken.output_is_console) SetConsoleMode(con.out, con.original_out_mode);
}

[[noreturn]] void end_now() {
  InterlockedExchange(&end_taken, 1);
  hand_over();
  give_back_console();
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
  int status = console_event_status(event, platform_taken.input_is_console);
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
  if (platform_taken.input_is_console) {
    DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (con.original_in_mode & ENABLE_QUICK_EDIT_MODE);
    SetConsoleMode(con.in, mode);
  }
  if (platform_taken.output_is_console)
    SetConsoleMode(con.out, con.original_out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

// Adds the input records the console holds to records; false when the
// console is gone.
bool read_console_records(std::vector<ConsoleRecord>& out) {
  static_assert(ConsoleRightAlt == RIGHT_ALT_PRESSED && ConsoleLeftAlt == LEFT_ALT_PRESSED &&
                ConsoleRightCtrl == RIGHT_CTRL_PRESSED && ConsoleLeftCtrl == LEFT_CTRL_PRESSED &&
                ConsoleShiftHeld == SHIFT_PRESSED);
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!ReadConsoleInputW(con.in, records, 64, &got)) return false;
  for (DWORD i = 0; i < got; ++i) {
    ConsoleRecord r;
    if (records[i].EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      r.key = {k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar),
               k.dwControlKeyState};
    } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      r.resized = true;
    } else {
      continue;
    }
    out.push_back(r);
  }
  return true;
}

// Standard input that is no console carries the ANSI code page's text:
// Shift-JIS where it is 932, else converted to Shift-JIS as a terminal of
// that encoding is.  A code page the system cannot convert ends the
// program before its menu.
void open_stream_recoder() {
  UINT acp = GetACP();
  platform_taken.codeset = acp == 932 ? "CP932" : acp == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(acp);
  if (open_recoder(con.stream_recoder, platform_taken.codeset)) return;
  std::string message = "velnordm: this system has no conversion between code page " +
                        std::to_string(acp) + " and Shift-JIS (CP932)\n";
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()), &written,
            nullptr);
  exit_process(1);
}

}  // namespace

void platform_start() {
  if (con.started) {
    // Running the program again in one process: the console given back
    // and taken anew, what it told forgotten.
    give_back_console();
    con.gathered.clear();
    pending_status = 0;
    typed_break = 0;
    end_taken = 0;
    take_console();
    return;
  }
  con.started = true;
  con.in = GetStdHandle(STD_INPUT_HANDLE);
  con.out = GetStdHandle(STD_OUTPUT_HANDLE);
  // The C runtime never changes a byte of the standard streams either.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  platform_taken.input_is_console = GetConsoleMode(con.in, &con.original_in_mode) != 0;
  platform_taken.output_is_console = GetConsoleMode(con.out, &con.original_out_mode) != 0;
  platform_taken.records = platform_taken.input_is_console;
  platform_taken.screen_buffer = true;
  platform_taken.input = &con.stream_recoder;
  platform_taken.output = &con.shift_jis;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &con.main_thread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  con.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!platform_taken.input_is_console) open_stream_recoder();
  SetConsoleCtrlHandler(on_console_event, TRUE);
  // The console rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  take_console();
}

void platform_key_mode() { take_console(); }

void platform_give_back() {
  hand_over();
  give_back_console();
}

// The console keeps what it shows: the program is never stopped and
// continued behind its back.
// A pipe cannot be asked whether it holds something: a read that may not
// wait reads nothing.
PlatformRead platform_read(char* bytes, size_t size, size_t& got, int timeout_ms, bool) {
  got = 0;
  if (timeout_ms == 0 || size == 0) return PlatformRead::Timeout;
  check_pending();
  hand_over();  // every prompt is out before the wait
  DWORD read = 0;
  BOOL ok = ReadFile(con.in, bytes, static_cast<DWORD>(size), &read, nullptr);
  got = ok ? read : 0;
  check_pending();
  return got > 0 ? PlatformRead::Bytes : PlatformRead::End;
}

// Waits for the console's next records.  A break typed as an event comes
// behind the records the console held.
PlatformRead platform_read_records(std::vector<ConsoleRecord>& records) {
  check_pending();
  for (;;) {
    HANDLE waits[2] = {con.wake, con.in};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    check_pending();
    if (InterlockedExchange(&typed_break, 0)) {
      DWORD waiting = 0;
      while (GetNumberOfConsoleInputEvents(con.in, &waiting) && waiting > 0 && read_console_records(records)) {
      }
      return PlatformRead::Break;
    }
    if (which == WAIT_OBJECT_0) continue;
    if (which != WAIT_OBJECT_0 + 1 || !read_console_records(records)) return PlatformRead::End;
    return PlatformRead::Bytes;
  }
}

void platform_write(const char* bytes, size_t n) {
  check_pending();
  if (!platform_taken.output_is_console) {
    if (n >= kGatheredPiece) {
      // Large enough as it is: what was gathered goes first.
      hand_over();
      write_handle(con.out, bytes, n);
      return;
    }
    con.gathered.append(bytes, n);
    if (con.gathered.size() >= kGatheredPiece) hand_over();
    return;
  }
  // The console takes UTF-16.
  if (n == 0) return;
  int size = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), text.data(), size);
  DWORD done = 0;
  WriteConsoleW(con.out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

void platform_hand_over() { hand_over(); }

void platform_note_row_start(bool) {}

// The console is never asked where its cursor is: it is told.
bool platform_answers() { return false; }

int platform_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!platform_taken.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return 0;
  return info.dwSize.X;
}

bool platform_ending_signal() { return pending_status != 0; }

void platform_check_signals() { check_pending(); }

// File names and command lines stay Shift-JIS: the file and process calls
// turn them into UTF-16 with code page 932 themselves.
std::string platform_system_text(const char* shift_jis) { return shift_jis; }

// A name from the environment is in the system's ANSI code page.
bool platform_text_from_system(const std::string& system, std::string& sjis) {
  sjis.clear();
  if (system.empty()) return true;
  int n = MultiByteToWideChar(CP_ACP, 0, system.data(), static_cast<int>(system.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, system.data(), static_cast<int>(system.size()), wide.data(), n);
  sjis_from_utf16(wide, sjis);
  return true;
}

ConsoleCell platform_measure(const std::string& sjis) {
  if (con.measure == INVALID_HANDLE_VALUE && platform_taken.output_is_console)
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
  return after;
}

bool platform_cursor(ConsoleCell& at, ConsoleCell& size) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!platform_taken.output_is_console || !GetConsoleScreenBufferInfo(con.out, &info)) return false;
  at = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
  size = {info.dwSize.X, info.dwSize.Y};
  return true;
}

void platform_set_cursor(ConsoleCell at) {
  COORD c = {static_cast<SHORT>(at.column), static_cast<SHORT>(at.row)};
  SetConsoleCursorPosition(con.out, c);
}

void platform_blank(ConsoleCell at, unsigned long cells) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(con.out, &info)) return;
  COORD c = {static_cast<SHORT>(at.column), static_cast<SHORT>(at.row)};
  DWORD done = 0;
  FillConsoleOutputCharacterW(con.out, L' ', static_cast<DWORD>(cells), c, &done);
  FillConsoleOutputAttribute(con.out, info.wAttributes, static_cast<DWORD>(cells), c, &done);
}
