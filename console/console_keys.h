// The keys of the Windows console as DOS key bytes: what one key-down
// event (virtual-key code, the character it types, the modifier keys
// held) gives the program.  Plain data and logic, so that it is tested on
// any system.
#ifndef VELNORDM_CONSOLE_CONSOLE_KEYS_H_
#define VELNORDM_CONSOLE_CONSOLE_KEYS_H_

#include <string>

/// Modifier keys held with a key.
enum ConsoleModifier : unsigned {
  ConsoleShift = 1,
  ConsoleCtrl = 2,
  ConsoleAlt = 4,
};

/// One key pressed on the console.
struct ConsoleKeyEvent {
  unsigned vk = 0;         ///< the virtual-key code (0 for none)
  char16_t ch = 0;         ///< the UTF-16 unit it types (0 for none)
  unsigned modifiers = 0;  ///< ConsoleModifier bits
};

/// What a key gives.
enum class ConsoleKey {
  Nothing,    ///< a modifier key alone, or a lock key: no key for the program
  Bytes,      ///< the DOS key bytes in bytes
  Character,  ///< the character ch, for the caller to give in Shift-JIS
};

/// Decodes one key-down event; bytes gets the key bytes for Bytes.
ConsoleKey decode_console_key(const ConsoleKeyEvent& key, std::string& bytes);

/// The console's control events, as the system numbers them.
enum ConsoleEvent : unsigned {
  ConsoleCtrlC = 0,
  ConsoleCtrlBreak = 1,
  ConsoleClose = 2,
  ConsoleLogoff = 5,
  ConsoleShutdown = 6,
};

/// What a control event does: 0 when it is the key Ctrl-C (the input is
/// the console), else the status the program ends with, as the POSIX
/// program ends on its signals (a break 1, closing the window as a hang-up
/// 129, logging off and shutting down as SIGTERM 143); -1 for an event the
/// program leaves to the system.
int console_event_status(unsigned event, bool input_is_console);

#endif  // VELNORDM_CONSOLE_CONSOLE_KEYS_H_
