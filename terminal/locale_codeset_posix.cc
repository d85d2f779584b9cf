// The locale's codeset from the environment; the system is asked only
// about a locale whose name holds none.
#include "terminal/locale_codeset.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include "text/codeset.h"

std::string codeset_from_environment() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string value;
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) {
      value = v;
      break;
    }
  }
  if (value.empty() || value == "C" || value == "POSIX") return "UTF-8";
  std::string cs = locale_codeset(value);
  if (cs.empty()) {
    // A locale without a codeset in its name: ask the system, if it has it.
    if (setlocale(LC_CTYPE, value.c_str())) cs = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, "C");
    if (cs.empty() || cs == "ANSI_X3.4-1968") return "UTF-8";
  }
  if (is_shift_jis_codeset(cs)) return "SHIFT_JIS";
  if (is_utf8_codeset(cs)) return "UTF-8";
  return cs;
}
