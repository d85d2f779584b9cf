// Loaded into the program under test ahead of the C library: a terminal
// has no name to be opened again by, as in a chroot without /dev/pts.
#include <errno.h>
#include <stddef.h>

extern "C" char* ttyname(int) {
  errno = ENODEV;
  return nullptr;
}

extern "C" int ttyname_r(int, char*, size_t) { return ENODEV; }
