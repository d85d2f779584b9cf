#include "wordfile/text_file.h"

#include <string.h>

#include "wordfile/file_window.h"

/// The reader's file, the window of it it holds and where it stands there.
struct TextBlock {
  FileWindow view;
  bool ended = false;  ///< Ctrl-Z, end of file or a read error was met
  size_t pos = 0;      ///< the next byte of the window to be taken
  size_t len = 0;      ///< the bytes the window holds
  size_t checked = 0;  ///< the window holds no Ctrl-Z before this place
};

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

/// How far back from its end a file is searched for a Ctrl-Z end mark.
constexpr std::int64_t kEndMarkReach = 128;

/// Moves on to the next window.  False when nothing more is to be had: the
/// end of the file or a read error.
bool fill_block(TextBlock& reader) {
  reader.pos = 0;
  reader.len = 0;
  reader.checked = 0;
  if (reader.ended)
    return false;
  if (!next_file_window(reader.view)) {
    reader.ended = true;
    return false;
  }
  reader.len = reader.view.len;
  return true;
}

/// Where the file was cut shorter under the window, the text ends where
/// the file now does.  False when it has ended there.
bool still_held(TextBlock& reader) {
  if (!file_window_cut(reader.view))
    return true;
  size_t held = file_window_held(reader.view);
  if (held < reader.len)
    reader.len = held > reader.pos ? held : reader.pos;
  reader.ended = true;
  return reader.pos < reader.len;
}

/// Makes sure the window holds no Ctrl-Z before place end; where one
/// stands, the text ends there.  False when it ended before end.
bool no_end_mark_before(TextBlock& reader, size_t end) {
  if (reader.checked >= end)
    return true;
  const char* from = reader.view.bytes + reader.checked;
  if (const void* z = memchr(from, kCtrlZ, end - reader.checked)) {
    reader.len = reader.checked = static_cast<size_t>(static_cast<const char*>(z) - reader.view.bytes);
    reader.ended = true;
    return false;
  }
  reader.checked = end;
  return true;
}

/// Appends bytes to line with every CR left out; gives how many went in.
size_t append_without_cr(std::string& line, const char* bytes, size_t n) {
  size_t appended = 0;
  while (n > 0) {
    const void* cr = memchr(bytes, kCr, n);
    size_t run = cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes) : n;
    line.append(bytes, run);
    appended += run;
    if (!cr)
      break;
    bytes += run + 1;
    n -= run + 1;
  }
  return appended;
}

/// Opens the record's file for appending.
bool open_record_file(RecordAppend& record) {
  record.file = open_for_appending(record.system_path.c_str());
  return is_open(record.file);
}

/// Cuts the file back where a record's write began when the program that
/// wrote it was killed before the write was over: the note of the write is
/// still on the file, and the file ends inside the bytes it names.  False
/// when that cannot be done.
bool cut_torn_write(File file) {
  std::int64_t start, end;
  if (!noted_write(file, start, end))
    return true;
  std::int64_t length = file_length(file);
  if (length > start && length < end && !cut_file(file, start))
    return false;
  clear_write_note(file);
  return true;
}

/// Appends the record where the file's text ends, under the lock when
/// locked.  Without it nothing is cut: a file whose text ends at a Ctrl-Z
/// is not written, and a failed write is not taken back, as either could
/// cut another's record.  False on an error, with the file put back as it
/// was.
bool append_locked(RecordAppend& record, bool locked) {
  if (locked && !cut_torn_write(record.file))
    return false;
  std::int64_t length = file_length(record.file);
  if (length < 0)
    return false;
  // The last 128 bytes, where an end mark is looked for, and the byte
  // before them, which may be the last byte of the text.
  std::int64_t reach = length < kEndMarkReach ? length : kEndMarkReach;
  std::int64_t window = length < kEndMarkReach + 1 ? length : kEndMarkReach + 1;
  char tail[kEndMarkReach + 1];
  if (window > 0 && read_bytes_at(record.file, tail, static_cast<size_t>(window), length - window) != window)
    return false;
  const char* marks = tail + (window - reach);
  const void* z = memchr(marks, kCtrlZ, static_cast<size_t>(reach));
  std::int64_t text_end = z ? length - reach + (static_cast<const char*>(z) - marks) : length;
  std::string removed(tail + (window - (length - text_end)), static_cast<size_t>(length - text_end));
  if (z && (!locked || !cut_file(record.file, text_end)))
    return false;

  // A last line without a line end is ended first.
  std::string bytes;
  if (text_end > 0) {
    unsigned char last = static_cast<unsigned char>(tail[window - (length - text_end) - 1]);
    if (last == kCr)
      bytes = "\n";
    else if (last != kLf)
      bytes = "\r\n";
  }
  bytes += record.text;
  // A program killed in the middle of the write leaves the note, which
  // tells the next one what to cut back.
  bool noted = locked && note_write(record.file, text_end, text_end + static_cast<std::int64_t>(bytes.size()));
  if (write_bytes(record.file, bytes.data(), bytes.size())) {
    if (noted)
      clear_write_note(record.file);
    return true;
  }
  if (!locked)
    return false;
  // What went in of it is taken out, and the end mark put back.
  if (file_length(record.file) > text_end && !cut_file(record.file, text_end))
    return false;
  if (noted)
    clear_write_note(record.file);
  if (!removed.empty())
    write_bytes(record.file, removed.data(), removed.size());
  return false;
}

}  // namespace

std::string dos_text(const char* text) {
  std::string bytes;
  for (; *text; ++text) {
    if (*text == '\n')
      bytes += static_cast<char>(kCr);
    bytes += *text;
  }
  return bytes;
}

bool open_text_reader(TextReader& text, const char* system_path) {
  if (!text.block)
    text.block = new TextBlock;
  TextBlock& reader = *text.block;
  reader.ended = false;
  reader.pos = 0;
  reader.len = 0;
  reader.checked = 0;
  if (open_file_window(reader.view, system_path))
    return true;
  close_text_reader(text);
  return false;
}

bool read_text_line(TextReader& text, std::string& line, size_t max_bytes) {
  if (!text.block)
    return false;
  TextBlock& reader = *text.block;
  bool appended_any = false;
  size_t room = max_bytes;
  for (;;) {
    if (!still_held(reader) || (reader.pos == reader.len && !fill_block(reader)))
      return appended_any || (max_bytes == 0 && !reader.ended);
    if (room == 0)
      return no_end_mark_before(reader, reader.pos + 1) || appended_any;
    const char* start = reader.view.bytes + reader.pos;
    size_t span = reader.len - reader.pos;
    // Scan no further than room bytes; CRs dropped on the way only widen
    // the next scan, so a long run of CRs costs extra rounds, not bytes.
    if (span > room)
      span = room;
    const void* lf = memchr(start, kLf, span);
    size_t taken = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : span;
    if (!no_end_mark_before(reader, reader.pos + taken)) {
      taken = reader.len - reader.pos;
      lf = nullptr;
    }
    size_t before = line.size();
    size_t n = append_without_cr(line, start, taken);
    if (file_window_cut(reader.view) && reader.pos + taken > file_window_held(reader.view)) {
      // The file was cut shorter under these bytes: they are taken again
      // up to its new end.
      line.resize(before);
      continue;
    }
    reader.pos += taken;
    room -= n;
    if (n > 0)
      appended_any = true;
    if (lf)
      return true;
  }
}

const char* bytes_ahead(TextReader& text, size_t& n) {
  n = 0;
  if (!text.block)
    return nullptr;
  TextBlock& reader = *text.block;
  if (!still_held(reader) || (reader.pos == reader.len && !fill_block(reader)))
    return nullptr;
  n = reader.len - reader.pos;
  return reader.view.bytes + reader.pos;
}

void pass_lines(TextReader& text, size_t n) {
  TextBlock& reader = *text.block;
  reader.pos += n;
  if (reader.checked < reader.pos)
    reader.checked = reader.pos;
}

bool text_still_held(TextReader& text, size_t n) {
  TextBlock& reader = *text.block;
  return !file_window_cut(reader.view) || reader.pos + n <= file_window_held(reader.view);
}

void close_text_reader(TextReader& text) {
  if (!text.block)
    return;
  close_file_window(text.block->view);
  delete text.block;
  text.block = nullptr;
}

bool open_text_writer(TextWriter& writer, const char* system_path) {
  writer.system_path = system_path;
  writer.file = open_for_writing(system_path);
  if (!is_open(writer.file))
    return false;
  lock_file(writer.file);
  return true;
}

bool write_new_text(TextWriter& writer, const char* text) {
  std::string bytes = dos_text(text);
  return cut_file(writer.file, 0) && write_bytes(writer.file, bytes.data(), bytes.size()) &&
         sync_file(writer.file) && sync_name(writer.system_path.c_str());
}

void close_text_writer(TextWriter& writer) {
  if (is_open(writer.file))
    unlock_file(writer.file);
  close_file(writer.file);
}

bool begin_record(RecordAppend& record, const char* system_path) {
  record.system_path = system_path;
  record.text.clear();
  return open_record_file(record);
}

bool reopen_record(RecordAppend& record) {
  close_file(record.file);
  return open_record_file(record);
}

void write_record_text(RecordAppend& record, const char* text) { record.text += dos_text(text); }

void close_record(RecordAppend& record) { close_file(record.file); }

bool finish_record(RecordAppend& record) {
  if (!is_open(record.file))
    return false;
  // The file may have been replaced under its name while the lock was
  // waited for: the record goes to the one that has the name.  A file
  // system that never gives the same file the same number is given up on.
  bool locked = false;
  for (int tries = 0;; ++tries) {
    locked = lock_file(record.file);
    if (has_name(record.file, record.system_path.c_str()))
      break;
    if (locked)
      unlock_file(record.file);
    if (tries == 100 || !reopen_record(record))
      return false;
  }
  bool ok = append_locked(record, locked);
  if (locked)
    unlock_file(record.file);
  ok = ok && sync_file(record.file);
  ok = close_file(record.file) && ok;
  if (ok)
    record.text.clear();
  return ok;
}
