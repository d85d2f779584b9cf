// Fuzzes the whole program with arbitrary piped input, in the fuzzer's own
// process: the real console on a pipe, the main menu, word entry, search
// and the program's end, which here throws instead of ending the process.
// Every file name is taken into a scratch folder, which holds before each
// run a few word files (w: a verb file; z: one ending in a Ctrl-Z and
// junk; e: one whose last line has no line end; o: one with bytes no
// Shift-JIS holds and NULs; L: one line of one and a half of the search's
// windows, which this build makes small), a folder d and a dangling link l.  The command interpreter is not run.
//
// Input: byte 0 bit 0 picks a UTF-8 pipe over a Shift-JIS one.  With bit 1
// the next two bytes (low byte first) are the length of a word file f of
// the fuzzer's, whose bytes follow (searches across the windows' edges,
// characters cut by them, appends behind any end); with bit 2 the folder
// holds besides f its backups f.~1~, f.~9~ and f.~10~, odd names of that
// form (f.~x~, f.~0~, f.~99999999999999999999~), a folder f.~11~ and a
// link f.~12~, so that `n` on f numbers its backup past them all.  The
// rest is standard input.  Each run must end with status 0 or 1, within the
// fuzzer's -timeout (10 s unless given; inputs up to -max_len 16384), with no sanitizer report, and
// leave every word file either as it was or with whole lines added (each
// ending in CR LF, with no other line end and at least 7 commas): an
// incomplete or broken record never stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "console/console.h"
#include "console/program_end.h"
#include "fuzz/default_options.h"
#include "fuzz/program_fuzz.h"
#include "search/search_window.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
  const char* name;
  std::string bytes;
};

// The header line of a present-tense verb file.
const std::string kVerbHeader =
    " , ,\x84\x91,\x84\x84\x84\x8D,\x84\x80\x84\x7E,\x84\x7D\x84\x8D,\x84\x72\x84\x8D,\x84\x80\x84\x7E\x84\x79,\r\n";

template <size_t N>
std::string bytes_of(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::vector<Fixture> fixtures;
size_t fixed_fixtures = 0;  // the fixtures every run has; the fuzzer's follow
int standard_input = -1;

std::string read_whole(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_whole(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

void make_fixtures() {
  const std::string record = "\x84\x70\x84\x80 \x88\xD3\x96\xA1,,\x84\x70,,,,,\x84\x91,\r\n";
  fixtures = {
      {"w", kVerbHeader + record + record},
      {"z", kVerbHeader + record + "\x1Ajunk\r\n"},
      {"e", kVerbHeader + "no line end"},
      {"o", bytes_of("\x81\x20QZQ\r\n\xFF\xFE\x80 QZQ\0QZQ\r\n\x84\x70\x84")},
      {"L", std::string(kSearchWindowBytes - 1, 'x') + "QZQ" +
                std::string(kSearchWindowBytes / 2, 'y') + "\r\n"},
  };
  fixed_fixtures = fixtures.size();
}

// The word file and its backups the input brings; gives where its
// standard input begins.
size_t take_fuzzer_files(const uint8_t* data, size_t size) {
  fixtures.resize(fixed_fixtures);
  size_t at = 1;
  if (!(data[0] & 2) || size < 3) return at;
  size_t length = data[1] | static_cast<size_t>(data[2]) << 8;
  at = 3;
  if (length > size - at) length = size - at;
  std::string bytes(reinterpret_cast<const char*>(data + at), length);
  at += length;
  fixtures.push_back({"f", bytes});
  if (data[0] & 4)
    for (const char* backup : {"f.~1~", "f.~9~", "f.~10~", "f.~x~", "f.~0~", "f.~99999999999999999999~"})
      fixtures.push_back({backup, bytes});
  return at;
}

// Puts the scratch folder back as every run finds it.
void reset_scratch() {
  fs::path dir(fuzz_scratch_folder);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    // The long file is only written again when a run changed it.
    if (e.path().filename() == "L" && e.is_regular_file(ec) && !e.is_symlink(ec) &&
        fs::file_size(e.path(), ec) == fixtures[fixed_fixtures - 1].bytes.size()) {
      continue;
    }
    fs::remove_all(e.path(), ec);
  }
  for (const Fixture& f : fixtures)
    if (!fs::exists(dir / f.name, ec))
      write_whole(dir / f.name, f.bytes);
  fs::create_directory(dir / "d", ec);
  fs::create_symlink("missing/target", dir / "l", ec);
  if (fixtures.size() > fixed_fixtures + 1) {
    fs::create_directory(dir / "f.~11~", ec);
    fs::create_symlink("f", dir / "f.~12~", ec);
  }
}

const std::string* fixture_bytes(const std::string& name) {
  for (const Fixture& f : fixtures)
    if (name == f.name) return &f.bytes;
  return nullptr;
}

// The text of a file as the first record appended finds it: up to a
// Ctrl-Z among its last 128 bytes, its last line ended.
std::string text_part(const std::string& bytes) {
  size_t z = bytes.find('\x1A', bytes.size() > 128 ? bytes.size() - 128 : 0);
  std::string text = z == std::string::npos ? bytes : bytes.substr(0, z);
  if (!text.empty() && text.back() != '\n') text += text.back() == '\r' ? "\n" : "\r\n";
  return text;
}

// Every line a run added is whole: it ends in CR LF, holds no other line
// end, and has at least the 7 commas of the shortest record or header.
bool whole_lines(const std::string& added) {
  if (added.size() < 2 || added.compare(added.size() - 2, 2, "\r\n") != 0) return false;
  size_t commas = 0;
  for (size_t i = 0; i < added.size(); ++i) {
    char c = added[i];
    if (c == ',') ++commas;
    if (c == '\n') return false;
    if (c != '\r') continue;
    if (added[i + 1] != '\n' || commas < 7) return false;
    commas = 0;
    ++i;
  }
  return true;
}

// Every word file is as it was, or what a run added to it (or made of it
// anew) is whole lines: an incomplete record never stays.
void check_scratch() {
  fs::path dir(fuzz_scratch_folder);
  std::error_code ec;
  if (!fs::is_directory(dir / "d", ec) || !fs::is_symlink(dir / "l", ec)) std::abort();
  if (fixtures.size() > fixed_fixtures + 1 && (!fs::is_directory(dir / "f.~11~", ec) || !fs::is_symlink(dir / "f.~12~", ec)))
    std::abort();
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
    std::string name = e.path().filename().string();
    const std::string* original = fixture_bytes(name);
    if (original && original->size() > 65536 && fs::file_size(e.path(), ec) == original->size()) continue;
    std::string bytes = read_whole(e.path());
    if (original && bytes == *original) continue;
    // A backup is a copy of what its file was before it was made anew.
    size_t suffix = name.rfind(".~");
    if (suffix != std::string::npos && name.back() == '~') {
      original = fixture_bytes(name.substr(0, suffix));
      if (original && bytes == *original) continue;
    }
    std::string added = bytes;
    if (original) {
      std::string text = text_part(*original);
      if (bytes.compare(0, text.size(), text) == 0) added = bytes.substr(text.size());
    }
    if (!whole_lines(added)) std::abort();
  }
}

// Closes what a run left open inside the scratch folder, as the end of a
// process would.
void close_scratch_files() {
  std::vector<int> open_here;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd", ec)) {
    fs::path target = fs::read_symlink(e.path(), ec);
    if (!ec && target.string().compare(0, fuzz_scratch_folder.size(), fuzz_scratch_folder) == 0)
      open_here.push_back(std::atoi(e.path().filename().c_str()));
  }
  for (int fd : open_here) close(fd);
}

void remove_scratch() {
  std::error_code ec;
  fs::remove_all(fuzz_scratch_folder, ec);
}

// A run that crashed or was killed left its scratch folder behind; the
// process id in the folder's name tells whether its run is over.
void remove_scratch_of_ended_runs() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/tmp", ec)) {
    std::string name = e.path().filename().string();
    const std::string prefix = "velnordm-fuzz-";
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
}

void set_standard_input(const uint8_t* data, size_t size) {
  if (ftruncate(standard_input, 0) != 0) std::abort();
  if (size > 0 && pwrite(standard_input, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  lseek(standard_input, 0, SEEK_SET);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A run that does not end is a failure well before libFuzzer's default;
  // inputs long enough for a word file of the fuzzer's and many records.
  add_default_options(argc, argv, {"-timeout=10", "-max_len=16384"});

  remove_scratch_of_ended_runs();
  std::string folder = "/tmp/velnordm-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(folder.data())) std::abort();
  fuzz_scratch_folder = folder;
  std::atexit(remove_scratch);
  make_fixtures();
  unsetenv("COMSPEC");
  setenv("LC_ALL", "ja_JP.SJIS", 1);

  standard_input = memfd_create("standard_input", 0);
  if (standard_input < 0 || dup2(standard_input, STDIN_FILENO) < 0) std::abort();
  int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
  close(null);
  fuzz_terminal_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 1;
  size_t input = take_fuzzer_files(data, size);
  reset_scratch();
  set_end_of_input_status(0);

  // What the last run left of its input and its keys goes, with nothing
  // read anew.
  set_standard_input(nullptr, 0);
  fuzz_terminal_reset(utf8);
  discard_typeahead();
  try {
    for (;;) read_key_raw();
  } catch (const ProgramExit&) {
  }
  set_standard_input(data + input, size - input);
  fuzz_terminal_reset(utf8);

  int status = -1;
  try {
    main_menu();
    end_program(0);
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  close_scratch_files();
  if (status != 0 && status != 1) std::abort();
  check_scratch();
  return 0;
}
