// Word files on disk as DOS text files.
#ifndef VELNORDM_WORDFILE_TEXT_FILE_H_
#define VELNORDM_WORDFILE_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

/// A word file being read as DOS text: every CR byte is dropped and a
/// Ctrl-Z byte ends the text.
struct TextReader {
  int fd = -1;
  bool ended = false;  ///< Ctrl-Z, end of file or a read error was met
  size_t pos = 0;
  size_t len = 0;
  char block[65536];
};

/// Opens the file at system_path for reading.  False when it cannot be
/// opened, or is a directory.
bool open_text_reader(TextReader& reader, const char* system_path);

/// Appends to line the text's bytes through the next newline, CRs dropped,
/// but at most max_bytes of them.  False when the text has ended and
/// nothing was appended.
bool read_text_line(TextReader& reader, std::string& line, size_t max_bytes);

/// Closes the file.
void close_text_reader(TextReader& reader);

/// A word file open for writing.
struct TextWriter {
  int fd = -1;
};

/// Creates the file at system_path, or empties the file of that name.
/// False when it cannot be opened.
bool create_text_file(TextWriter& writer, const char* system_path);

/// Writes text at the end of the file, each newline as CR LF.  False on
/// a write error.
bool write_text_file(TextWriter& writer, const char* text);

/// Closes the file.  False when what was written could not be stored.
bool close_text_file(TextWriter& writer);

/// When the file at system_path exists and is not empty, copies it to
/// backup_system_path, replacing what was there.  False when the copy could
/// not be made; the file itself is never changed.
bool back_up_text_file(const char* system_path, const char* backup_system_path);

/// One record being appended to a word file, across its write groups.
/// From its first write group until it is complete, the file is marked
/// unfinished, so that any end of the program puts back the file as it was
/// before the record, a Ctrl-Z end mark included.
struct RecordAppend {
  TextWriter file;          ///< open inside a write group
  std::string system_path;  ///< the file's name in the system's encoding
};

/// Opens the file for the record's first write group and cuts it where its
/// text ends: at the first Ctrl-Z among its last 128 bytes (only those are
/// read), else at its end.  Marks it unfinished.  False when it cannot be
/// opened.
bool begin_record(RecordAppend& record, const char* system_path);

/// Opens the file again, at its end, for a later write group.  False when
/// it cannot be opened.
bool reopen_record(RecordAppend& record);

/// Writes text to the record, each newline as CR LF.  False on a write
/// error.
bool write_record_text(RecordAppend& record, const char* text);

/// Closes the file at the end of a write group.  False on an error.
bool close_record(RecordAppend& record);

/// Closes the file at the end of the last write group; the record is
/// complete and the file no longer marked.  False on an error; the file
/// then stays marked.
bool finish_record(RecordAppend& record);

#endif  // VELNORDM_WORDFILE_TEXT_FILE_H_
