// Word files on disk as DOS text files.
#ifndef VELNORDM_WORDFILE_TEXT_FILE_H_
#define VELNORDM_WORDFILE_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "wordfile/file.h"

/// What a text reader holds: its file, the window of it it looks at and
/// where it stands there.  Its own (text_file.cc).
struct TextBlock;

/// A word file being read as DOS text: every CR byte is dropped and a
/// Ctrl-Z byte ends the text.
struct TextReader {
  TextBlock* block = nullptr;  ///< made when it is first opened
};

/// Opens the file at system_path for reading.  False when it cannot be
/// opened, or is a directory.
bool open_text_reader(TextReader& reader, const char* system_path);

/// Appends to line the text's bytes through the next newline, CRs dropped,
/// but at most max_bytes of them.  False when the text has ended and
/// nothing was appended.
bool read_text_line(TextReader& reader, std::string& line, size_t max_bytes);

/// The bytes the reader holds and has not given out yet, as the file holds
/// them (CRs, and a Ctrl-Z with what follows it, among them), and their
/// count in n; when it holds none, it moves on to the file's next window
/// first.  n is 0
/// when the text has ended.  They stay where they are until the reader is
/// next called.
const char* bytes_ahead(TextReader& reader, size_t& n);

/// Passes over the first n of the bytes ahead without reading them as
/// text: whole lines, the last of them ended by a newline, in which the
/// caller has seen no Ctrl-Z.
void pass_lines(TextReader& reader, size_t n);

/// Closes the file.
void close_text_reader(TextReader& reader);

/// The text as it goes to disk: each newline as CR LF.
std::string dos_text(const char* text);

/// A word file being made anew.  It is held under the appenders' lock from
/// its opening to its closing, so that no record appended meanwhile is lost
/// to the emptying or missing from the backup.
struct TextWriter {
  File file;
  std::string system_path;      ///< the file's name in the system's encoding
  bool held_elsewhere = false;  ///< another program held the lock too long
};

/// Opens the file at system_path to be made anew: for writing, created
/// when there is none, and kept as it is until emptied (its list is backed
/// up first).  Takes the lock, waiting for another program that holds it
/// (on the screen after a second; a signal that ends the program ends the
/// wait) for 10 seconds at most.  False when it cannot be opened for
/// writing, or, with held_elsewhere, when the lock was not let go.
bool open_text_writer(TextWriter& writer, const char* system_path);

/// Empties the file and writes text as its whole content, each newline as
/// CR LF, and brings it and its name to stable storage.  A note of a write
/// left on the file is taken away.  False on a write error.
bool write_new_text(TextWriter& writer, const char* text);

/// Lets the lock go and closes the file.
void close_text_writer(TextWriter& writer);

/// One record being appended to a word file, across its write groups.  Its
/// text is gathered here and reaches the file whole, in one write, at its
/// end.
struct RecordAppend {
  File file;                     ///< open inside a write group
  std::string system_path;       ///< the file's name in the system's encoding
  std::string text;              ///< the record so far, as it goes to disk
  bool name_gone = false;        ///< the file lost its name, and none has it now
  bool text_ends_early = false;  ///< its text ends at a Ctrl-Z with more behind
};

/// Opens the file for the record's first write group; the record starts
/// empty.  False when it cannot be opened for appending.
bool begin_record(RecordAppend& record, const char* system_path);

/// Opens the file again, by its name, for a later write group or for the
/// record's end.  False when it cannot be opened for appending.
bool reopen_record(RecordAppend& record);

/// Adds text to the record, each newline as CR LF.
void write_record_text(RecordAppend& record, const char* text);

/// Closes the file at the end of a write group.
void close_record(RecordAppend& record);

/// Appends the record to the open file in one write under the appenders'
/// lock, which is held for nothing else and waited for as open_text_writer
/// waits; a file that lost its name while the lock was waited for gives
/// way to the one that has it now (name_gone when none has it).  Where the
/// text ends is found first: at the first Ctrl-Z among the last 128 bytes
/// (which gives way to the record with all that follows it), else at the
/// end; a file with a Ctrl-Z before those is not written
/// (text_ends_early).  Nothing is cut but under a lock seen to keep
/// everyone else out: without one, a file whose text ends at a Ctrl-Z is
/// not written.  A last line without a line end is ended first, so that
/// the record is a line of its own.  While the record is written, a note
/// on the file names the file, this process and the record's first parts
/// (by their hashes); the next append cuts back the first part of that
/// record only where the note shows all of it to be such a part and its
/// writer gone.  After it, the note says the text is whole.  The record is
/// then brought to stable storage and the file closed.  False on an error:
/// the file then holds nothing of the record, unless only bringing it to
/// stable storage failed.
bool finish_record(RecordAppend& record);

#endif  // VELNORDM_WORDFILE_TEXT_FILE_H_
