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
/// system_path, with the permission bits of like and its owner and group
/// where the program may give them (where the group cannot be given, the
/// group's bits are cleared).  Where the folder cannot hold a file without
/// a name, the file is made under temporary_path, which nothing may have
/// yet: taken is then set when something has it.
File create_unnamed_file(const char* system_path, const char* temporary_path, File like, bool& taken);

/// True when what has the name system_path is a regular file of this
/// program's user with no other name, such as a copy this program left
/// there when it was ended halfway; never on a system where that cannot be
/// told.
bool own_lone_file(const char* system_path);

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

/// Takes that lock if no one holds it.  False when it is not taken: busy
/// is then set when another holds it, and left clear when the file system
/// gives no lock.
bool try_lock_file(File file, bool& busy);

/// True when the lock held on file keeps everyone else out: another
/// descriptor of the same file is refused it.  False when that cannot be
/// shown.
bool lock_excludes(File file, const char* system_path);

/// Lets the lock go.
void unlock_file(File file);

/// Sleeps for about ms milliseconds.
void sleep_ms(int ms);

/// The file's own identity where the system can tell one file from
/// another for good (not by a number a new file can take over, nor by
/// anything a copy can be given): empty where it cannot.
std::string file_identity(File file);

/// What changes whenever the file's bytes are written: its identity, its
/// length and the time it was last written (which a program can set only
/// on purpose), not a change of its notes.  Empty where the system cannot
/// tell.
std::string file_version(File file);

/// This machine's present boot and the space its process numbers are
/// counted in: what a process number and start time mean.  Empty where the
/// system cannot tell.
std::string this_boot();

/// This process's number and start time (in the system's units since the
/// boot).  False where the system cannot tell.
bool this_process(std::uint64_t& number, std::uint64_t& start);

/// True when no process of this boot has the number and start time: the
/// process has ended.  False when it is alive, or when that cannot be
/// shown.
bool process_gone(std::uint64_t number, std::uint64_t start);

/// Puts note on the file, in place of any other (the note of a write being
/// made, or that its text is whole).  False where the file system keeps
/// no such notes, or not one that long.
bool set_write_note(File file, const std::string& note);

/// The note set_write_note left on the file.  False when there is none.
bool write_note(File file, std::string& note);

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
