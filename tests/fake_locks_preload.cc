// Loaded into the program under test ahead of the C library: every lock
// is given and excludes nobody, as a lock kept on each machine alone is
// for programs on two machines.
extern "C" int flock(int, int) { return 0; }
