// Names and command lines for the system.
#include "text/byte_rules.h"
#include "console/console.h"
#include "terminal/terminal.h"
#include "text/typed_spelling.h"

std::string system_text(const char* shift_jis) {
  if (!any_typed_spelling()) return terminal_system_text(shift_jis);
  // Each character Unicode spells two ways goes in the spelling typed, the
  // text between them as the system's converter has it.
  std::string system, between;
  for (const char* p = shift_jis; *p;) {
    unsigned char lead = static_cast<unsigned char>(p[0]);
    if (!is_sjis_lead(lead) || p[1] == '\0') {
      between += *p++;
      continue;
    }
    const char* spelling = typed_spelling(lead, static_cast<unsigned char>(p[1]));
    if (!spelling) {
      between.append(p, 2);
      p += 2;
      continue;
    }
    system += terminal_system_text(between.c_str());
    between.clear();
    system += spelling;
    p += 2;
  }
  return system + terminal_system_text(between.c_str());
}
