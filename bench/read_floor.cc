// The floor of a search of a word file: reads the file named by its one
// argument to its end in blocks of 128 KiB, as the program's text reader
// does, and looks at none of the bytes.  Exits with 1 when the file cannot
// be read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0)
    return 1;
  static char block[131072];
  long long total = 0;
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0)
      return 1;
    if (got == 0)
      break;
    total += got;
  }
  close(fd);
  return total < 0;
}
