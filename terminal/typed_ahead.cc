#include "terminal/typed_ahead.h"

char typed_byte(char queued, const InputMapping& m) {
  bool cr_kept_as_nl = m.cr_to_nl && !m.cr_dropped;
  if (queued == '\n') return cr_kept_as_nl ? '\r' : '\n';
  // A CR queued is a LF typed where no CR typed is queued as a CR.
  if (queued == '\r') return m.nl_to_cr && (m.cr_dropped || m.cr_to_nl) ? '\n' : '\r';
  return queued;
}

void undo_input_mapping(char* bytes, size_t n, const InputMapping& mapping) {
  for (size_t i = 0; i < n; ++i) bytes[i] = typed_byte(bytes[i], mapping);
}
