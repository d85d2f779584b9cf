// A file's bytes one window at a time, for the text reader, read into a
// buffer of the window's own.
#ifndef VELNORDM_WORDFILE_FILE_WINDOW_H_
#define VELNORDM_WORDFILE_FILE_WINDOW_H_

#include <cstddef>
#include <cstdint>

#include "wordfile/file.h"

/// The bytes of a window, but for the file's last one.
extern const size_t kFileWindowBytes;

/// The bytes of a file from its start, a window at a time.
struct FileWindow {
  File file;
  std::int64_t next = 0;        ///< the file offset where the next window begins
  const char* bytes = nullptr;  ///< the window's bytes
  size_t len = 0;               ///< how many bytes the window holds
  char* buffer = nullptr;       ///< where the bytes are read
};

/// Opens the regular file at system_path for windows.  False when it
/// cannot be opened for reading, or is no regular file.
bool open_file_window(FileWindow& window, const char* system_path);

/// Moves the window on to the next bytes of the file.  False at the end of
/// the file or on an error; the window then holds nothing.
bool next_file_window(FileWindow& window);

/// Lets the window go and closes the file.
void close_file_window(FileWindow& window);

#endif  // VELNORDM_WORDFILE_FILE_WINDOW_H_
