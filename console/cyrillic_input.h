// Russian typed on a Latin keyboard.
#ifndef VELNORDM_CONSOLE_CYRILLIC_INPUT_H_
#define VELNORDM_CONSOLE_CYRILLIC_INPUT_H_

#include <cstddef>

#include "console/console.h"

/// Reads one line key by key, turning the 33 letter keys of the Russian
/// layout into lowercase Cyrillic Shift-JIS letters as they are typed;
/// pasted text goes in as it is.
/// Gives LineResult::Text with the NUL-terminated line in buffer, or
/// LineResult::NoText after Ctrl-C, or after Enter when a Ctrl-Z was typed.
LineResult read_cyrillic_line(char* buffer, size_t capacity);

#endif  // VELNORDM_CONSOLE_CYRILLIC_INPUT_H_
