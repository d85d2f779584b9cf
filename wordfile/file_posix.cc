#include "wordfile/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#ifdef VELNORDM_HAVE_XATTR
#include <sys/xattr.h>
#endif
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

int fd_of(File file) { return static_cast<int>(file.handle); }

File file_of(int fd) { return File{fd}; }

/// Opens a regular file and nothing else: the descriptor is opened without
/// waiting (a named pipe would wait for a writer) and checked.
File open_regular(const char* system_path, int flags) {
  int fd;
  do {
    fd = open(system_path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return File{};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return File{};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file_of(fd);
}

/// The folder part of a path, "." when it has none.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// The last part of a path.
const char* last_part(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

/// Gives the new file the owner, the group and the permission bits of
/// like: the owner first, as a change of owner clears the set-user-ID bits.
/// A group the program's user is not in cannot be given: the new file's
/// group bits are then cleared, so that its own group reads nothing the
/// file's group could not.
void take_owner_and_mode(int fd, File like) {
  struct stat st;
  if (fstat(fd_of(like), &st) != 0)
    return;
  mode_t mode = st.st_mode & 07777;
  if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    struct stat made;
    if (fstat(fd, &made) != 0 || made.st_gid != st.st_gid)
      mode &= ~static_cast<mode_t>(02070);
  }
  fchmod(fd, mode);
}

/// Gives the file at from the name to where nothing has it.  A file system
/// without links gets a rename once the name is seen to be free.
int link_new_name(const char* from, const char* to, int flags) {
  if (linkat(AT_FDCWD, from, AT_FDCWD, to, flags) == 0)
    return 0;
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
    return -1;
  struct stat st;
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

void ignore_signal(int) {}

/// The extended attribute that holds the note of a write.
constexpr char kWriteNote[] = "user.velnordm.write";

/// The whole of a small file of the system (under /proc), or empty.
std::string system_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return "";
  char bytes[1024];
  ssize_t n;
  do {
    n = read(fd, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "";
}

/// A process's state letter and start time (in clock ticks since the
/// boot) from its /proc stat line; false when it has none.
bool process_start(const std::string& pid, char& state, std::string& start) {
  std::string stat = system_file(("/proc/" + pid + "/stat").c_str());
  size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size())
    return false;
  // After the name: the state (field 3), ..., the start time (field 22).
  std::vector<std::string> fields;
  size_t at = name_end + 2;
  while (at < stat.size() && fields.size() < 20) {
    size_t end = stat.find(' ', at);
    if (end == std::string::npos)
      end = stat.size();
    fields.push_back(stat.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 20 || fields[0].empty() || fields[19].empty())
    return false;
  state = fields[0][0];
  start = fields[19];
  return true;
}

}  // namespace

File open_for_reading(const char* system_path) { return open_regular(system_path, O_RDONLY); }

File open_for_appending(const char* system_path) { return open_regular(system_path, O_RDWR | O_APPEND); }

File open_for_writing(const char* system_path) { return open_regular(system_path, O_RDWR | O_CREAT); }

std::int64_t read_bytes(File file, char* bytes, std::size_t size) {
  ssize_t got;
  do {
    got = read(fd_of(file), bytes, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

std::int64_t read_bytes_at(File file, char* bytes, std::size_t size, std::int64_t offset) {
  ssize_t got;
  do {
    got = pread(fd_of(file), bytes, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

bool write_bytes(File file, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd_of(file), bytes, size);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      return false;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

std::int64_t file_length(File file) {
  struct stat st;
  if (fstat(fd_of(file), &st) != 0)
    return -1;
  return st.st_size;
}

bool cut_file(File file, std::int64_t length) {
  int result;
  do {
    result = ftruncate(fd_of(file), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool lock_file(File file) {
  int result;
  do {
    result = flock(fd_of(file), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool try_lock_file(File file, bool& busy) {
  int result;
  do {
    result = flock(fd_of(file), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  busy = result != 0 && errno == EWOULDBLOCK;
  return result == 0;
}

bool lock_excludes(File file, const char* system_path) {
  // Asked by another process with a descriptor of its own: where the
  // system makes these locks of POSIX record locks (as NFS does), a
  // second descriptor of the same process would be given the lock.
  pid_t child = fork();
  if (child == 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd_of(file));
    int other = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (other < 0)
      other = open(system_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat mine, theirs;
    bool refused = other >= 0 && fstat(fd_of(file), &mine) == 0 && fstat(other, &theirs) == 0 &&
                   mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino &&
                   flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    _exit(refused ? 0 : 1);
  }
  if (child < 0)
    return false;
  int status;
  pid_t done;
  do {
    done = waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void unlock_file(File file) { flock(fd_of(file), LOCK_UN); }

void sleep_ms(int ms) {
  timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

#if defined(STATX_BTIME) && defined(AT_EMPTY_PATH)
namespace {

/// The file's device, number and birth time, with what else is asked, as
/// the system tells them; false where it tells not all of them.
bool file_status(File file, unsigned also, struct statx& st) {
  unsigned wanted = STATX_INO | STATX_BTIME | also;
  return statx(fd_of(file), "", AT_EMPTY_PATH, wanted, &st) == 0 && (st.stx_mask & wanted) == wanted;
}

/// The device, number and birth time as text.
std::string identity_text(const struct statx& st) {
  return std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor) + " " +
         std::to_string(st.stx_ino) + " " + std::to_string(st.stx_btime.tv_sec) + "." +
         std::to_string(st.stx_btime.tv_nsec);
}

}  // namespace
#endif

std::string file_identity(File file) {
#if defined(STATX_BTIME) && defined(AT_EMPTY_PATH)
  // The birth time tells a file from a later one that took over its number,
  // and no copy can be given it.
  struct statx st;
  return file_status(file, 0, st) ? identity_text(st) : "";
#else
  (void)file;
  return "";
#endif
}

std::string file_version(File file) {
#if defined(STATX_BTIME) && defined(AT_EMPTY_PATH)
  struct statx st;
  if (!file_status(file, STATX_SIZE | STATX_MTIME, st))
    return "";
  return identity_text(st) + " " + std::to_string(st.stx_size) + " " + std::to_string(st.stx_mtime.tv_sec) + "." +
         std::to_string(st.stx_mtime.tv_nsec);
#else
  (void)file;
  return "";
#endif
}

std::string this_boot() {
  std::string boot = system_file("/proc/sys/kernel/random/boot_id");
  while (!boot.empty() && boot.back() == '\n')
    boot.pop_back();
  char ns[64];
  ssize_t n = readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  if (boot.empty() || n <= 0)
    return "";
  return boot + " " + std::string(ns, static_cast<size_t>(n));
}

bool this_process(std::uint64_t& number, std::uint64_t& start) {
  char state;
  std::string started;
  if (!process_start("self", state, started) || started.find_first_not_of("0123456789") != std::string::npos)
    return false;
  number = static_cast<std::uint64_t>(getpid());
  start = std::stoull(started);
  return true;
}

bool process_gone(std::uint64_t number, std::uint64_t start) {
  char state;
  std::string started;
  if (!process_start(std::to_string(number), state, started))
    return errno == ENOENT && access("/proc/self/stat", F_OK) == 0;  // no process has the number
  // Another process that took the number over, or one that has ended and
  // waits only to be reaped.
  return started != std::to_string(start) || state == 'Z' || state == 'X';
}

#ifdef VELNORDM_HAVE_XATTR
bool set_write_note(File file, const std::string& note) {
  return fsetxattr(fd_of(file), kWriteNote, note.data(), note.size(), 0) == 0;
}

bool write_note(File file, std::string& note) {
  char small[256];
  ssize_t n = fgetxattr(fd_of(file), kWriteNote, small, sizeof small);
  if (n >= 0) {
    note.assign(small, static_cast<size_t>(n));
    return n > 0;
  }
  if (errno != ERANGE)
    return false;
  ssize_t size = fgetxattr(fd_of(file), kWriteNote, nullptr, 0);
  if (size <= 0)
    return false;
  note.resize(static_cast<size_t>(size));
  n = fgetxattr(fd_of(file), kWriteNote, note.data(), note.size());
  if (n <= 0)
    return false;
  note.resize(static_cast<size_t>(n));
  return true;
}

void clear_write_note(File file) { fremovexattr(fd_of(file), kWriteNote); }
#else
// No extended attributes: no note, so a torn record's fragment stands on a
// line of its own.
bool set_write_note(File, const std::string&) { return false; }

bool write_note(File, std::string&) { return false; }

void clear_write_note(File) {}
#endif

// Puts fd's bytes (and, unless data_only, its times) on the drive itself:
// a full flush where the system's fsync leaves them in the drive's cache,
// else the lightest sync that keeps the data.
static int flush_to_drive(int fd, bool data_only) {
  int result;
#ifdef VELNORDM_HAVE_F_FULLFSYNC
  (void)data_only;
  do {
    result = fcntl(fd, F_FULLFSYNC);
  } while (result != 0 && errno == EINTR);
  if (result == 0)
    return 0;  // else a file system that has no full flush: fsync
#elif defined(VELNORDM_HAVE_FDATASYNC)
  if (data_only) {
    do {
      result = fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
  }
#else
  (void)data_only;
#endif
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

bool sync_file(File file) {
  int result = flush_to_drive(fd_of(file), true);
  return result == 0 || errno == EINVAL;  // EINVAL: no file of that kind is synced
}

bool close_file(File& file) {
  if (!is_open(file))
    return true;
  int result = close(fd_of(file));
  file = File{};
  return result == 0 || errno == EINTR;
}

bool sync_name(const char* system_path) {
  // A folder that may be passed through but not read cannot be opened to
  // be synced: the system then keeps the name as it keeps it.
  int folder = open(folder_of(system_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return true;
  int result = flush_to_drive(folder, false);
  bool synced = result == 0 || errno == EINVAL;  // EINVAL: no folder of that kind is synced
  close(folder);
  return synced;
}

void remove_file(const char* system_path) { unlink(system_path); }

File create_unnamed_file(const char* system_path, const char* temporary_path, File like, bool& taken) {
  taken = false;
  int fd = -1;
#ifdef O_TMPFILE
  // An unnamed file is named later through /proc; where that cannot be
  // reached, it is made under the temporary name.
  if (access("/proc/self/fd", X_OK) == 0) {
    do {
      fd = open(folder_of(system_path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
  }
#endif
  if (fd < 0) {
    do {
      fd = open(temporary_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      struct stat st;
      taken = errno == EEXIST || lstat(temporary_path, &st) == 0;
      return File{};
    }
  }
  take_owner_and_mode(fd, like);
  return file_of(fd);
}

bool own_lone_file(const char* system_path) {
  struct stat st;
  return lstat(system_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

bool give_name(File file, const char* temporary_path, const char* system_path) {
  struct stat st;
  if (fstat(fd_of(file), &st) != 0)
    return false;
  int result;
  if (st.st_nlink == 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd_of(file));
    result = link_new_name(self.c_str(), system_path, AT_SYMLINK_FOLLOW);
  } else {
    result = link_new_name(temporary_path, system_path, 0);
    if (has_name(file, temporary_path))
      unlink(temporary_path);
  }
  return result == 0 && sync_name(system_path);
}

void discard_new_file(File& file, const char* temporary_path) {
  if (has_name(file, temporary_path))
    unlink(temporary_path);
  close_file(file);
}

const char kFolderSeparators[] = "/";

bool has_name(File file, const char* system_path) {
  struct stat open_file, named;
  return fstat(fd_of(file), &open_file) == 0 && stat(system_path, &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::vector<std::string> paths_beside(const char* system_path) {
  std::vector<std::string> paths;
  std::string folder(system_path, static_cast<size_t>(last_part(system_path) - system_path));
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (!listing)
    return paths;
  while (dirent* entry = readdir(listing)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      paths.push_back(folder + entry->d_name);
  }
  closedir(listing);
  return paths;
}

bool name_fits(const char* system_path) { return strlen(last_part(system_path)) <= NAME_MAX; }

void prepare_file_writes() {
  // Caught, not ignored: a program started from here gets it as usual.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = ignore_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}
