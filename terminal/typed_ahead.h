// Keys typed before the program took the terminal: the cooked terminal
// mapped them on their way in (CR to LF, say), and they are read as typed.
#ifndef VELNORDM_TERMINAL_TYPED_AHEAD_H_
#define VELNORDM_TERMINAL_TYPED_AHEAD_H_

#include <cstddef>

/// How a terminal maps the bytes typed before it queues them: its modes
/// ICRNL, INLCR and IGNCR.
struct InputMapping {
  bool cr_to_nl = false;    ///< a CR typed is queued as LF
  bool nl_to_cr = false;    ///< a LF typed is queued as CR
  bool cr_dropped = false;  ///< a CR typed is not queued at all
};

/// The byte typed for a byte the terminal queued under mapping.  Where
/// either key may have given it, the Enter key's CR: a LF queued under
/// cr_to_nl is Enter.  A CR the terminal dropped is lost.
char typed_byte(char queued, const InputMapping& mapping);

/// typed_byte for each of the n bytes at bytes, in place.
void undo_input_mapping(char* bytes, size_t n, const InputMapping& mapping);

#endif  // VELNORDM_TERMINAL_TYPED_AHEAD_H_
