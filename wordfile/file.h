// The few file-system calls the word files need, one implementation per
// system.  Paths are in the system's encoding.  Every call that can be
// interrupted by a signal is tried again.
#ifndef VELNORDM_WORDFILE_FILE_H_
#define VELNORDM_WORDFILE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// An open file, or none.
struct File {
  std::intptr_t handle = -1;  ///< the system's descriptor or handle; -1 for none
};

/// True when file is open.
inline bool is_open(File file) { return file.handle != -1; }

/// Opens an existing regular file for reading; anything else (a folder, a
/// device, a named pipe) is refused, and never waited for.
File open_for_reading(const char* system_path);

/// Opens an existing regular file for reading and for writing at its end
/// only; never creates one.
File open_for_appending(const char* system_path);

/// Opens a regular file for reading and writing, creating it empty when
/// there is none; what it holds is kept.
File open_for_writing(const char* system_path);

/// Creates an empty file that has no name yet, in the folder of
/// system_path, with the permission bits of like and its owner where the
/// program may give it.  Where the folder cannot hold a file without a
/// name, the file is made under temporary_path, and a file left there by a
/// run that was ended meanwhile is removed first.
File create_unnamed_file(const char* system_path, const char* temporary_path, File like);

/// Gives the file made by create_unnamed_file the name system_path, which
/// nothing may have yet, takes temporary_path away and brings the new name
/// to stable storage.  False when the name is taken or on an error.
bool give_name(File file, const char* temporary_path, const char* system_path);

/// Closes a file made by create_unnamed_file that is not to be kept, and
/// takes its temporary name away where it has one.
void discard_new_file(File& file, const char* temporary_path);

/// The bytes that end the folder part of a name.
extern const char kFolderSeparators[];

/// True when the file that has the name system_path now is the open file.
bool has_name(File file, const char* system_path);

/// The paths of the files in the folder of system_path, each its folder
/// part as system_path has it followed by its name; "." and ".." left
/// out, none when the folder cannot be read.
std::vector<std::string> paths_beside(const char* system_path);

/// True when the last part of system_path is no longer than a name in a
/// folder may be.
bool name_fits(const char* system_path);

/// Makes a write past the file-size limit of the process fail, as a write
/// to a full disk fails, instead of ending the program.
void prepare_file_writes();

/// Reads up to size bytes from where the file stands; gives how many, 0 at
/// its end, -1 on an error.
std::int64_t read_bytes(File file, char* bytes, std::size_t size);

/// Reads up to size bytes from offset on; gives how many, -1 on an error.
std::int64_t read_bytes_at(File file, char* bytes, std::size_t size, std::int64_t offset);

/// Writes all the bytes in one call where it can (at the end of a file
/// opened for appending).  False on an error: some may have been written.
bool write_bytes(File file, const char* bytes, std::size_t size);

/// The file's length in bytes, -1 on an error.
std::int64_t file_length(File file);

/// Cuts the file to length bytes.  False on an error.
bool cut_file(File file, std::int64_t length);

/// Waits for the exclusive lock that everyone who changes a word file
/// takes.  False when it cannot be had.
bool lock_file(File file);

/// Lets the lock go.
void unlock_file(File file);

/// Notes on the file itself that the bytes from start to end are being
/// written, so that whoever finds the note can tell a write that was cut
/// short.  False where the file system keeps no such notes.
bool note_write(File file, std::int64_t start, std::int64_t end);

/// The note that note_write left on the file; false when there is none,
/// or when it was left on another file and came along with a copy.
bool noted_write(File file, std::int64_t& start, std::int64_t& end);

/// Takes the note of a write away.
void clear_write_note(File file);

/// Brings what was written to stable storage.  False on an error.
bool sync_file(File file);

/// Closes the file, which is then none.  False on an error.
bool close_file(File& file);

/// Brings the folder's entry of the file at system_path (its name, as when
/// it was just created) to stable storage where the folder can be opened.
/// False on an error.
bool sync_name(const char* system_path);

/// Removes the name.
void remove_file(const char* system_path);

#endif  // VELNORDM_WORDFILE_FILE_H_
