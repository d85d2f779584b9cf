// Names and command lines for the system.
#include "console/console.h"
#include "console/terminal.h"

std::string system_text(const char* shift_jis) { return terminal_system_text(shift_jis); }
