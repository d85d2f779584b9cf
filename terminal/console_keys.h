// The keys of the Windows console as DOS key bytes: what one key record
// (virtual-key code, the character it types, the modifier keys held, the
// repeat count) gives the program, characters in Shift-JIS; the console's
// control events.  Plain data and logic, so that it is tested on any
// system (the Shift-JIS of a character comes through utf16.h).
#ifndef VELNORDM_TERMINAL_CONSOLE_KEYS_H_
#define VELNORDM_TERMINAL_CONSOLE_KEYS_H_

#include <deque>
#include <string>

#include "terminal/keys.h"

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

/// The modifier keys of a key record's control state, as the system
/// numbers them.
enum ConsoleControlState : unsigned {
  ConsoleRightAlt = 0x01,
  ConsoleLeftAlt = 0x02,
  ConsoleRightCtrl = 0x04,
  ConsoleLeftCtrl = 0x08,
  ConsoleShiftHeld = 0x10,
};

/// The ConsoleModifier bits of a record's control state.
unsigned console_modifiers(unsigned control_state);

/// One key record of the console, field by field.
struct ConsoleKeyRecord {
  bool key_down = true;        ///< pressed (a release gives nothing)
  unsigned repeat = 1;         ///< times the key came (0 counts as 1)
  unsigned vk = 0;             ///< the virtual-key code (0 for none)
  char16_t ch = 0;             ///< the UTF-16 unit it types (0 for none)
  unsigned control_state = 0;  ///< ConsoleControlState bits
};

/// The console's keys read and not yet given out.
struct ConsoleKeys {
  std::deque<KeyEvent> queue;  ///< Key and Resized events, oldest first
  char16_t high_surrogate = 0;  ///< the first half of a character typed
};

/// Queues the keys one key record gives: its DOS key bytes or its
/// character's Shift-JIS, once for each repeat.  A character of JIS X 0208
/// that Unicode spells two ways is the one character in either spelling;
/// a character Shift-JIS cannot store is a key without a character.
void queue_key_record(ConsoleKeys& keys, const ConsoleKeyRecord& record);

/// Queues a change of the console's size.
void queue_resize(ConsoleKeys& keys);

/// Queues a break given as a control event: the key Ctrl-C, behind the
/// keys the console held (queued first).
void queue_break(ConsoleKeys& keys);

/// Takes the oldest key queued (End when none is).
KeyEvent take_console_key(ConsoleKeys& keys);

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

/// True for an event after which the system ends the process as soon as
/// its handler returns (closing the window, logging off, shutting down):
/// the handler waits for the program to end itself.
bool console_event_ends_process(unsigned event);

#endif  // VELNORDM_TERMINAL_CONSOLE_KEYS_H_
