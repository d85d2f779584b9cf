// The platform under the terminal: standard input and output as the system
// gives them, the terminal's modes and signals, raw reads and writes, the
// system's text encoding.  One implementation per system (platform_posix.cc,
// platform_win32.cc), chosen by CMake.  It calls nothing above it: it
// decodes no key and draws nothing; what is written through it is gathered
// and handed over before each of its waits.
#ifndef VELNORDM_TERMINAL_PLATFORM_H_
#define VELNORDM_TERMINAL_PLATFORM_H_

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/console_keys.h"
#include "terminal/console_screen.h"
#include "text/recoder.h"

/// Standard input and output as the platform took them.
struct PlatformText {
  std::string codeset;       ///< the encoding of what standard input gives
  Recoder* input = nullptr;  ///< Shift-JIS from and to that encoding
  Recoder* output = nullptr;  ///< Shift-JIS to what standard output takes
  bool input_is_console = false;   ///< standard input is the console
  bool output_is_console = false;  ///< standard output is the console
  int erase = -1;  ///< the terminal's erase byte (Backspace); -1: none
  /// The console's input comes as key records (platform_read_records).
  bool records = false;
  /// The console is the Windows console's screen buffer: where standard
  /// output is the console it is drawn in UTF-8 through platform_write,
  /// the cursor moved and the cells blanked by the calls below, each
  /// character's columns measured; it takes no terminal's controls.
  bool screen_buffer = false;
};

/// Takes over standard input and output for the run: their kind, the
/// terminal's settings, the signals, the encoding; the terminal then rests
/// in key mode.  Called again (running the program more than once in one
/// process), it gives them back and takes them anew, all it knew of them
/// forgotten, the signals kept as they are.
void platform_start();

/// What platform_start took; kept by the platform's file.
extern PlatformText platform_taken;

/// What platform_start took.
inline const PlatformText& platform_text() { return platform_taken; }

/// Key mode: no echo, no line editing, no signal keys.
void platform_key_mode();

/// Gives the terminal its settings from before the run, whatever it has
/// now; the next key mode takes it over again.
void platform_give_back();

/// What a read of the platform gave.
enum class PlatformRead {
  Bytes,      ///< bytes (or the console's records) were added
  Timeout,    ///< nothing came in the time given
  Continued,  ///< the program was stopped and continued (news)
  Resized,    ///< the terminal's size changed (news)
  Break,      ///< a break typed as an event (the console), behind the
              ///< records the console held
  End,        ///< the input ended
};

/// Reads the next bytes of standard input into bytes, as many as it has
/// but no more than size, their count into got, waiting at most
/// timeout_ms (negative: no limit); with news a continue or a new size
/// ends the wait first.  A signal that ends the program ends it here.
/// With size 0 it reads nothing and never waits: with news it tells the
/// news of the terminal not told yet (Continued before Resized; both told
/// at once), else, or with none, Timeout.
PlatformRead platform_read(char* bytes, size_t size, size_t& got, int timeout_ms, bool news);

/// One record of the console's input.
struct ConsoleRecord {
  bool resized = false;  ///< the console's size changed; else a key
  ConsoleKeyRecord key;
};

/// Adds the next records of the console's input to records, waiting until
/// there are some (the Windows console; elsewhere End).
PlatformRead platform_read_records(std::vector<ConsoleRecord>& records);

/// Adds bytes ready for standard output (in its encoding) to what goes
/// before the next wait; hands everything over once much is gathered.
void platform_write(const char* bytes, size_t n);

/// Hands everything written over to standard output now.
void platform_hand_over();

/// Whether what was written last left the cursor at the start of a row:
/// the program ended by a signal first moves it to a fresh row.
void platform_note_row_start(bool at_start);

/// True when the terminal can be asked where its cursor is (and answers
/// on standard input) now.
bool platform_answers();

/// Columns of a row of the terminal; 0 when it cannot tell.
int platform_columns();

/// True when a signal has asked the program to end (platform_check_signals
/// then ends it).
bool platform_ending_signal();

/// Ends the program now if a signal asked it to end.
void platform_check_signals();

/// A Shift-JIS text in the system's encoding for names and commands.
std::string platform_system_text(const char* shift_jis);

/// A text in the system's encoding (a name from the environment) as
/// Shift-JIS, into sjis; false when Shift-JIS lacks a character of it.
bool platform_text_from_system(const std::string& system, std::string& sjis);

// The Windows console's screen buffer (text.screen_buffer; elsewhere these
// do nothing).

/// Where the cursor stands after the Shift-JIS character was written alone
/// at the start of a buffer of its own that is never shown (row -1: not
/// measured).
ConsoleCell platform_measure(const std::string& sjis);

/// Where the cursor stands, and the buffer's size; false when it cannot
/// tell.
bool platform_cursor(ConsoleCell& at, ConsoleCell& size);

/// Moves the cursor to at.
void platform_set_cursor(ConsoleCell at);

/// Blanks cells cells from at on.
void platform_blank(ConsoleCell at, unsigned long cells);

#endif  // VELNORDM_TERMINAL_PLATFORM_H_
