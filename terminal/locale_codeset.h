// The encoding a POSIX terminal speaks, as the locale's settings in the
// environment name it.
#ifndef VELNORDM_TERMINAL_LOCALE_CODESET_H_
#define VELNORDM_TERMINAL_LOCALE_CODESET_H_

#include <string>

/// The terminal's codeset from LC_ALL, LC_CTYPE or LANG, the first that is
/// set: "SHIFT_JIS" for any Shift-JIS name, "UTF-8" for any UTF-8 name, for
/// the C locale and where nothing is set; a locale whose name holds no
/// codeset is asked of the system.
std::string codeset_from_environment();

#endif  // VELNORDM_TERMINAL_LOCALE_CODESET_H_
