// For the unit tests that need the system's conversion between UTF-8 and
// Shift-JIS: where it is missing (a minimal system, a target without its
// converter modules) they say they were skipped.
#ifndef VELNORDM_TEXT_CONVERTER_CHECK_H_
#define VELNORDM_TEXT_CONVERTER_CHECK_H_

#include "text/recoder.h"

/// True when the system converts between UTF-8 and Shift-JIS.
inline bool shift_jis_conversion_available() {
  Recoder r;
  bool ok = open_recoder(r, "UTF-8") && !r.pass_through;
  close_recoder(r);
  return ok;
}

#endif  // VELNORDM_TEXT_CONVERTER_CHECK_H_
