// How the echo of a key read is shown, the same on every console: a
// control byte is shown, never obeyed.
#ifndef VELNORDM_TERMINAL_KEY_ECHO_H_
#define VELNORDM_TERMINAL_KEY_ECHO_H_

#include <cstddef>
#include <string>

/// The echo of one key, ready to be written.
struct KeyEcho {
  std::string bytes;     ///< the Shift-JIS bytes to show
  bool picture = false;  ///< its control byte is shown as its picture
};

/// The echo of one key (a byte, or a character's two bytes).  To a file
/// or a pipe, and for any key but a control byte, the key itself; Enter's
/// CR and the 0x00 of a key without a character are no control bytes
/// here.  On the console a control byte shows as its picture where the
/// console shows Unicode (unicode), else as ^ and a letter (^[ for
/// Escape); the line feed always as ^J, since among pictures it still
/// ends the line.
KeyEcho key_echo(const char* bytes, size_t n, bool console, bool unicode);

#endif  // VELNORDM_TERMINAL_KEY_ECHO_H_
