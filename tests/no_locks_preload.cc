// Loaded into the program under test ahead of the C library: every lock
// fails, as on a file system that keeps none.
#include <errno.h>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
