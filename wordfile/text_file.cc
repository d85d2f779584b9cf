#include "wordfile/text_file.h"

#include <string.h>

#include <vector>

#include "console/console.h"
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

/// The first byte of the note of a write under way, and of the note that
/// the file's text is whole: it holds no Ctrl-Z before its end.
constexpr char kWriteMark = 'W';
constexpr char kWholeMark = 'T';

/// A file's bytes are written a page at a time: a write that a kill cut
/// short ends at a boundary of these pages of the file.  The note of a
/// write names the first two boundaries inside it; with them it stays
/// short enough (49 bytes) for a file system to keep it in the file's own
/// entry, where it costs no more than the write.
constexpr std::int64_t kPage = 4096;
constexpr int kNotedCuts = 2;
constexpr size_t kWriteNoteSize = 1 + 8 + 4 + 8 + 8 + 4 + 8 * kNotedCuts;

/// How long the lock is waited for before the program says so on the
/// screen, and before the record is given up on.
constexpr int kLockNoticeMs = 1000;
constexpr int kLockBoundMs = 10000;

/// The file's version as it was when it was last seen to hold no Ctrl-Z
/// before where its text ends (after this program's own append): a file
/// that has not changed since is not read through again.  The same is
/// noted on the file, for the next program.
std::string whole_text_version;

/// A 64-bit hash of n bytes.
std::uint64_t hash_of(const char* bytes, size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < n; ++i)
    h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

std::uint64_t hash_of(const std::string& text) { return hash_of(text.data(), text.size()); }

/// Adds value to note as its low n bytes, lowest first.
void put(std::string& note, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i)
    note += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// The n bytes of note from at on, lowest first, as put wrote them.
std::uint64_t take(const std::string& note, size_t& at, int n) {
  std::uint64_t value = 0;
  for (int i = 0; i < n; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(note[at + i])) << (8 * i);
  at += n;
  return value;
}

/// Where a write into the file is made: this very file on this boot of this
/// machine, as a hash; 0 where the system cannot tell the file or the boot
/// for good.
std::uint64_t place_of(File file) {
  static const std::string boot = this_boot();
  std::string file_id = file_identity(file);
  if (boot.empty() || file_id.empty())
    return 0;
  return hash_of(file_id + "\n" + boot) | 1;
}

/// The note of a write of bytes from start on into file by this process:
/// where it is made, the writer, where it begins and ends, and the hashes
/// of the first bytes of it up to the page boundaries inside it.  Empty
/// where the place or the writer cannot be told for good.
std::string write_note_of(File file, std::int64_t start, const std::string& bytes) {
  static std::uint64_t number = 0, started = 0;
  static const bool known = this_process(number, started);
  std::uint64_t place = place_of(file);
  if (!known || place == 0 || bytes.size() > 0xFFFFFFFFu)
    return "";
  std::string note(1, kWriteMark);
  put(note, place, 8);
  put(note, number, 4);
  put(note, started, 8);
  put(note, static_cast<std::uint64_t>(start), 8);
  put(note, bytes.size(), 4);
  for (int i = 1; i <= kNotedCuts; ++i) {
    std::int64_t cut = (start / kPage + i) * kPage - start;
    put(note, cut < static_cast<std::int64_t>(bytes.size()) ? hash_of(bytes.data(), static_cast<size_t>(cut)) : 0, 8);
  }
  return note;
}

/// True when the file ends inside the write the note tells of, and every
/// byte from where that write began is the write's own: the note names
/// this very file on this boot, the file ends at a page boundary inside
/// the write, the bytes from where it began are the first part of what it
/// wrote (their hash is the one noted), and the writer is gone.
bool torn_by_gone_writer(File file, const std::string& note, std::int64_t& start) {
  if (note.size() != kWriteNoteSize || note[0] != kWriteMark)
    return false;
  size_t at = 1;
  std::uint64_t place = take(note, at, 8);
  std::uint64_t number = take(note, at, 4);
  std::uint64_t started = take(note, at, 8);
  start = static_cast<std::int64_t>(take(note, at, 8));
  std::int64_t end = start + static_cast<std::int64_t>(take(note, at, 4));
  std::int64_t length = file_length(file);
  if (place == 0 || place != place_of(file) || start < 0 || length <= start || length >= end)
    return false;
  for (int i = 1; i <= kNotedCuts; ++i) {
    std::uint64_t noted = take(note, at, 8);
    if ((start / kPage + i) * kPage != length)
      continue;
    std::string there(static_cast<size_t>(length - start), '\0');
    return noted != 0 && read_bytes_at(file, there.data(), there.size(), start) == length - start &&
           hash_of(there) == noted && process_gone(number, started);
  }
  return false;
}

/// The note that the text of the file at version is whole.
std::string whole_note_of(const std::string& version) {
  std::string note(1, kWholeMark);
  put(note, hash_of(version), 8);
  return note;
}

/// Where a note of a write is on the file and shows that the file ends in
/// the unfinished part of a record whose writer is gone, cuts that part
/// off: only under a lock that keeps everyone else out.  The note has had
/// its say either way.  False when the cut fails.
bool cut_torn_write(File file, const char* system_path, const std::string& note) {
  std::int64_t start = 0;
  return !torn_by_gone_writer(file, note, start) || !lock_excludes(file, system_path) || cut_file(file, start);
}

/// Takes the appenders' lock of the file, waiting for another program that
/// holds it: after a second the wait is told on the screen, a signal that
/// ends the program ends it, and past the bound it is given up.  locked
/// tells whether the lock is held: not where the file system keeps none.
/// False when it was given up.
bool take_lock(File file, bool& locked) {
  bool busy = false;
  locked = try_lock_file(file, busy);
  if (locked || !busy)
    return true;
  // The time waited is the time slept: the lock is looked at between
  // pauses of at most 10 ms.
  int waited = 0;
  bool told = false;
  for (int pause = 1;; waited += pause, pause = pause < 8 ? pause * 2 : 10) {
    check_signals();
    if (waited >= kLockBoundMs)
      return false;
    if (!told && waited >= kLockNoticeMs) {
      write_line("Another program holds the file: waiting for it (10 seconds at most).");
      flush_output();
      told = true;
    }
    sleep_ms(pause);
    locked = try_lock_file(file, busy);
    if (locked || !busy)
      return true;
  }
}

/// True when a Ctrl-Z stands among the first n bytes of the file (or they
/// cannot be read): the text ends there.
bool end_mark_within(File file, std::int64_t n) {
  std::vector<char> buffer(static_cast<size_t>(n < (1 << 18) ? n : (1 << 18)));
  for (std::int64_t at = 0; at < n;) {
    size_t want = static_cast<size_t>(n - at < static_cast<std::int64_t>(buffer.size()) ? n - at : buffer.size());
    std::int64_t got = read_bytes_at(file, buffer.data(), want, at);
    if (got <= 0)
      return true;
    if (memchr(buffer.data(), kCtrlZ, static_cast<size_t>(got)))
      return true;
    at += got;
  }
  return false;
}

/// Appends the record where the file's text ends, under the lock when
/// locked.  Nothing is cut but under a lock that is seen to keep everyone
/// else out: otherwise a file whose text ends at a Ctrl-Z is not written,
/// and a failed write is not taken back, as either could cut another's
/// record.  A file whose text ends at a Ctrl-Z before its last 128 bytes
/// is not written either: the record would stand behind the end of the
/// text.  False on an error, with the file put back as it was.
bool append_locked(RecordAppend& record, bool locked) {
  const char* path = record.system_path.c_str();
  int sole = -1;  // whether the lock is seen to keep everyone out; -1 not looked at yet
  auto alone = [&] {
    if (sole < 0)
      sole = locked && lock_excludes(record.file, path);
    return sole == 1;
  };
  // The note left on the file: of a write under way, which has its say
  // under the lock only and goes, or of the text being whole.
  std::string note, version = file_version(record.file);
  bool has_note = write_note(record.file, note);
  bool known_whole = !version.empty() && (version == whole_text_version || (has_note && note == whole_note_of(version)));
  bool write_noted = has_note && note[0] == kWriteMark;
  if (write_noted && locked && !cut_torn_write(record.file, path, note))
    return false;
  if (has_note && !locked)
    clear_write_note(record.file);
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
  if (!known_whole && end_mark_within(record.file, length - reach)) {
    record.text_ends_early = true;
    if (write_noted && locked)
      clear_write_note(record.file);
    return false;
  }
  std::string removed(tail + (window - (length - text_end)), static_cast<size_t>(length - text_end));
  if (z && (!alone() || !cut_file(record.file, text_end))) {
    if (write_noted && locked)
      clear_write_note(record.file);
    return false;
  }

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
  // lets the next one cut back what it wrote of it.  Where no note can be
  // left, or the write was cut short elsewhere than where the note can
  // show it, a fragment stands on a line of its own.
  std::string own_note = locked ? write_note_of(record.file, text_end, bytes) : "";
  bool noted = !own_note.empty() && set_write_note(record.file, own_note);
  if (!noted && locked && has_note)
    clear_write_note(record.file);
  if (write_bytes(record.file, bytes.data(), bytes.size())) {
    // Known whole only where nothing came in between the look and the
    // write: the file ends with the record, where the text ended.  The
    // note says so in place of the note of the write.
    std::string now = file_version(record.file);
    whole_text_version.clear();
    if (!now.empty() && file_length(record.file) == text_end + static_cast<std::int64_t>(bytes.size()))
      whole_text_version = now;
    if ((whole_text_version.empty() || !set_write_note(record.file, whole_note_of(now))) && noted)
      clear_write_note(record.file);
    return true;
  }
  if (!alone())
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
    if (reader.pos == reader.len && !fill_block(reader))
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
    size_t n = append_without_cr(line, start, taken);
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
  if (reader.pos == reader.len && !fill_block(reader))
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

void close_text_reader(TextReader& text) {
  if (!text.block)
    return;
  close_file_window(text.block->view);
  delete text.block;
  text.block = nullptr;
}

bool open_text_writer(TextWriter& writer, const char* system_path) {
  writer.system_path = system_path;
  writer.held_elsewhere = false;
  writer.file = open_for_writing(system_path);
  if (!is_open(writer.file))
    return false;
  bool locked;
  if (take_lock(writer.file, locked))
    return true;
  writer.held_elsewhere = true;
  close_file(writer.file);
  return false;
}

bool write_new_text(TextWriter& writer, const char* text) {
  std::string bytes = dos_text(text);
  // The note of an earlier write says nothing of the new text.
  clear_write_note(writer.file);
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
  record.name_gone = false;
  record.text_ends_early = false;
  if (!is_open(record.file))
    return false;
  // The file may have been replaced under its name while the lock was
  // waited for: the record goes to the one that has the name.  A file
  // system that never gives the same file the same number is given up on.
  bool locked = false;
  for (int tries = 0;; ++tries) {
    if (!take_lock(record.file, locked)) {
      close_file(record.file);
      return false;
    }
    if (has_name(record.file, record.system_path.c_str()))
      break;
    if (locked)
      unlock_file(record.file);
    if (tries == 100)
      return false;
    if (!reopen_record(record)) {
      record.name_gone = true;
      return false;
    }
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
