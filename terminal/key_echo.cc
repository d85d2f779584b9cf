/*
 * Picks between a key's own bytes, flagged or not as a picture, and caret notation.
 */
#include "terminal/key_echo.h"

#include "text/byte_rules.h"

KeyEcho key_echo(const char* bytes, size_t n, bool console, bool unicode) {
  KeyEcho echo;
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  bool control = n == 1 && is_control_character(b) && b != '\r' && b != 0;
  if (!console || !control) {
    echo.bytes.assign(bytes, n);
  } else if (unicode && b != '\n') {
    echo.bytes.assign(bytes, n);
    echo.picture = true;
  } else {
    // Flipping bit 6 gives the character: 0x03 becomes C, 0x7F becomes ?.
    echo.bytes = {'^', static_cast<char>(b ^ 0x40)};
  }
  return echo;
}
