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
#ifdef VELNORDM_HAVE_XATTR
#include <sys/xattr.h>
#endif
#include <time.h>
#include <unistd.h>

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

/// Gives the new file the owner and the permission bits of like: the owner
/// first, as a change of owner clears the set-user-ID bits.
void take_owner_and_mode(int fd, File like) {
  struct stat st;
  if (fstat(fd_of(like), &st) != 0)
    return;
  if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // A group the program's user is not in cannot be given.
  }
  fchmod(fd, st.st_mode & 07777);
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

void unlock_file(File file) { flock(fd_of(file), LOCK_UN); }

#ifdef VELNORDM_HAVE_XATTR
bool note_write(File file, std::int64_t start, std::int64_t end) {
  // The note names its file too: a copy that took the note along with the
  // bytes (as some editors save) is another file, which it says nothing of.
  struct stat st;
  if (fstat(fd_of(file), &st) != 0)
    return false;
  char note[96];
  int n = snprintf(note, sizeof note, "%lld %lld %llu", static_cast<long long>(start), static_cast<long long>(end),
                   static_cast<unsigned long long>(st.st_ino));
  return fsetxattr(fd_of(file), kWriteNote, note, static_cast<size_t>(n), 0) == 0;
}

bool noted_write(File file, std::int64_t& start, std::int64_t& end) {
  char note[96];
  ssize_t n = fgetxattr(fd_of(file), kWriteNote, note, sizeof note - 1);
  if (n <= 0)
    return false;
  note[n] = '\0';
  long long from, to;
  unsigned long long ino;
  struct stat st;
  if (sscanf(note, "%lld %lld %llu", &from, &to, &ino) != 3 || fstat(fd_of(file), &st) != 0 ||
      ino != static_cast<unsigned long long>(st.st_ino))
    return false;
  start = from;
  end = to;
  return true;
}

void clear_write_note(File file) { fremovexattr(fd_of(file), kWriteNote); }
#else
// No extended attributes: no note, so a torn record's fragment stands on a
// line of its own.
bool note_write(File, std::int64_t, std::int64_t) { return false; }

bool noted_write(File, std::int64_t&, std::int64_t&) { return false; }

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

File create_unnamed_file(const char* system_path, const char* temporary_path, File like) {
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
    struct stat st;
    if (lstat(temporary_path, &st) == 0 && S_ISREG(st.st_mode))
      unlink(temporary_path);
    do {
      fd = open(temporary_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
      return File{};
  }
  take_owner_and_mode(fd, like);
  return file_of(fd);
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
