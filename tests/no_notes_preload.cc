// Loaded into the program under test ahead of the C library: no extended
// attribute can be set, as on a file system that keeps none, so no note of
// a write is ever left.
#include <errno.h>
#include <stddef.h>

extern "C" int fsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}
