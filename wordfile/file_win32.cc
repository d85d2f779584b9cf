// The word files' file-system calls on Windows.  Names are Shift-JIS, made
// UTF-16 with code page 932 for the wide calls, so a name means the same
// file whatever the system's ANSI code page.  Files are always binary: the
// C runtime never sees them, CR LF and Ctrl-Z are the program's own.
#include "wordfile/file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "text/utf16.h"

namespace {

HANDLE handle_of(File file) { return reinterpret_cast<HANDLE>(file.handle); }

File file_of(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return File{};
  return File{reinterpret_cast<std::intptr_t>(h)};
}

// Handles opened for appending: each write goes to the end of the file, as
// a file opened with O_APPEND does.
std::vector<HANDLE> appending;

bool is_appending(HANDLE h) {
  return std::find(appending.begin(), appending.end(), h) != appending.end();
}

// The lock every program that changes a word file takes: one byte far past
// any end a word file has.  Windows locks are mandatory for the bytes they
// cover, so the lock covers none that anyone reads or writes; it excludes
// only the others who take it.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

/// The longest name a folder entry can have, in UTF-16 units.
constexpr size_t kLongestName = 255;

bool wide_name(const char* system_path, std::wstring& name) {
  return utf16_name_from_sjis(system_path, name) && !name.empty();
}

/// Opens a regular file and nothing else: a folder cannot be opened this
/// way, and a device or a pipe is closed again.
File open_regular(const char* system_path, DWORD access, DWORD disposition) {
  std::wstring name;
  if (!wide_name(system_path, name)) return File{};
  HANDLE h = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return File{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return File{};
  }
  return file_of(h);
}

/// Where the last separator of a UTF-16 path stands; npos for none.
size_t last_separator(const std::wstring& path) { return path.find_last_of(L"\\/:"); }

/// Marks the file to go when its last handle is closed, as when the program
/// is ended, or takes the mark away.
bool set_going(HANDLE h, bool going) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = going ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

/// The volume and the number of the file; false when they cannot be had.
bool volume_and_index(HANDLE h, DWORD& volume, ULONGLONG& index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool with_position_kept(HANDLE h, LARGE_INTEGER& kept) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(h, zero, &kept, FILE_CURRENT) != 0;
}

}  // namespace

File open_for_reading(const char* system_path) {
  return open_regular(system_path, GENERIC_READ, OPEN_EXISTING);
}

File open_for_appending(const char* system_path) {
  File file = open_regular(system_path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (is_open(file)) appending.push_back(handle_of(file));
  return file;
}

File open_for_writing(const char* system_path) {
  return open_regular(system_path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

std::int64_t read_bytes(File file, char* bytes, std::size_t size) {
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(handle_of(file), bytes, want, &got, nullptr)) return -1;
  return got;
}

std::int64_t read_bytes_at(File file, char* bytes, std::size_t size, std::int64_t offset) {
  // A read at an offset moves the file's position on Windows: it is put
  // back, so that reading at an offset leaves the position as it was.
  HANDLE h = handle_of(file);
  LARGE_INTEGER kept;
  if (!with_position_kept(h, kept)) return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  BOOL ok = ReadFile(h, bytes, want, &got, &at);
  bool at_end = !ok && GetLastError() == ERROR_HANDLE_EOF;
  SetFilePointerEx(h, kept, nullptr, FILE_BEGIN);
  if (!ok && !at_end) return -1;
  return got;
}

bool write_bytes(File file, const char* bytes, std::size_t size) {
  HANDLE h = handle_of(file);
  bool at_end = is_appending(h);
  while (size > 0) {
    DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD done = 0;
    OVERLAPPED end{};
    end.Offset = 0xFFFFFFFF;  // both halves all ones: at the end of the file
    end.OffsetHigh = 0xFFFFFFFF;
    if (!WriteFile(h, bytes, piece, &done, at_end ? &end : nullptr) || done == 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

std::int64_t file_length(File file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(file), &size)) return -1;
  return size.QuadPart;
}

bool cut_file(File file, std::int64_t length) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool lock_file(File file) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

bool try_lock_file(File file, bool& busy) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  bool taken =
      LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  DWORD error = GetLastError();
  busy = !taken && (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING);
  return taken;
}

bool lock_excludes(File file, const char* system_path) {
  // Another handle of the same file is refused the lock.
  std::wstring name;
  if (!wide_name(system_path, name)) return false;
  HANDLE other = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  DWORD mine_volume, other_volume;
  ULONGLONG mine_index, other_index;
  bool same = volume_and_index(handle_of(file), mine_volume, mine_index) &&
              volume_and_index(other, other_volume, other_index) && mine_volume == other_volume &&
              mine_index == other_index;
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  bool given = same && LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  if (given) UnlockFileEx(other, 0, 1, 0, &at);
  CloseHandle(other);
  return same && !given;
}

void unlock_file(File file) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(handle_of(file), 0, 1, 0, &at);
}

void sleep_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Windows keeps no notes on files that every file system has, and a file's
// number can be another's after it is gone: a write cut short stays as it
// is, and only the run itself remembers a file's text as whole.
std::string file_identity(File) { return ""; }

std::string file_version(File file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_of(file), &info)) return "";
  char version[128];
  std::snprintf(version, sizeof version, "%lu %lu %lu %lu %lu %lu %lu", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow,
                info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return version;
}

std::string this_boot() { return ""; }

bool this_process(std::uint64_t&, std::uint64_t&) { return false; }

bool process_gone(std::uint64_t, std::uint64_t) { return false; }

bool set_write_note(File, const std::string&) { return false; }

bool write_note(File, std::string&) { return false; }

void clear_write_note(File) {}

bool sync_file(File file) { return FlushFileBuffers(handle_of(file)) != 0; }

bool close_file(File& file) {
  if (!is_open(file)) return true;
  HANDLE h = handle_of(file);
  appending.erase(std::remove(appending.begin(), appending.end(), h), appending.end());
  file = File{};
  return CloseHandle(h) != 0;
}

bool sync_name(const char* system_path) {
  // The folder's entries are flushed through a handle of the folder;
  // where the folder cannot be opened so, or the file system keeps its
  // entries itself, the name stays as the system keeps it.
  std::wstring path;
  if (!wide_name(system_path, path)) return false;
  size_t sep = last_separator(path);
  std::wstring folder = sep == std::wstring::npos ? L"." : path.substr(0, sep + 1);
  HANDLE h = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  bool synced = FlushFileBuffers(h) != 0 || GetLastError() == ERROR_INVALID_FUNCTION ||
                GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(h);
  return synced;
}

void remove_file(const char* system_path) {
  std::wstring name;
  if (wide_name(system_path, name)) DeleteFileW(name.c_str());
}

File create_unnamed_file(const char*, const char* temporary_path, File like, bool& taken) {
  // A file cannot be made without a name: it is made under the temporary
  // name and marked to go with its handle, so that a program ended halfway
  // leaves none behind.
  taken = false;
  std::wstring temporary;
  if (!wide_name(temporary_path, temporary)) return File{};
  BY_HANDLE_FILE_INFORMATION info;
  DWORD kept = FILE_ATTRIBUTE_NORMAL;
  if (GetFileInformationByHandle(handle_of(like), &info))
    kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  HANDLE h = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    taken = GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES;
    return File{};
  }
  set_going(h, true);
  return file_of(h);
}

// A copy made here goes with its handle, however the program ends: what
// stands at its name is never one of its own.
bool own_lone_file(const char*) { return false; }

bool give_name(File file, const char* temporary_path, const char* system_path) {
  std::wstring temporary, target;
  if (!wide_name(temporary_path, temporary) || !wide_name(system_path, target)) return false;
  HANDLE h = handle_of(file);
  if (!set_going(h, false)) return false;
  // Without MOVEFILE_REPLACE_EXISTING a name that is taken is not given up.
  if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  set_going(h, true);
  return false;
}

void discard_new_file(File& file, const char* temporary_path) {
  close_file(file);
  std::wstring temporary;
  if (wide_name(temporary_path, temporary)) DeleteFileW(temporary.c_str());
}

const char kFolderSeparators[] = "\\/:";

bool has_name(File file, const char* system_path) {
  std::wstring name;
  if (!wide_name(system_path, name)) return false;
  HANDLE named = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  DWORD open_volume, named_volume;
  ULONGLONG open_index, named_index;
  bool same = volume_and_index(handle_of(file), open_volume, open_index) &&
              volume_and_index(named, named_volume, named_index) && open_volume == named_volume &&
              open_index == named_index;
  CloseHandle(named);
  return same;
}

std::vector<std::string> paths_beside(const char* system_path) {
  std::vector<std::string> paths;
  std::wstring path;
  if (!wide_name(system_path, path)) return paths;
  size_t sep = last_separator(path);
  std::wstring folder = sep == std::wstring::npos ? L"" : path.substr(0, sep + 1);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return paths;
  do {
    std::wstring name = entry.cFileName;
    std::string sjis;
    if (name != L"." && name != L".." && sjis_from_utf16(folder + name, sjis)) paths.push_back(sjis);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return paths;
}

bool name_fits(const char* system_path) {
  std::wstring path;
  if (!wide_name(system_path, path)) return false;
  size_t sep = last_separator(path);
  return (sep == std::wstring::npos ? path.size() : path.size() - sep - 1) <= kLongestName;
}

void prepare_file_writes() {}
