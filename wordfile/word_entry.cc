#include "wordfile/word_entry.h"

#include <string>

#include "console/console.h"
#include "console/cyrillic_input.h"
#include "console/program_end.h"
#include "text/shift_jis_text.h"
#include "wordfile/backup.h"
#include "wordfile/text_file.h"
#include "wordfile/working_state.h"

namespace {

/// Room for one answer or meaning with its NUL.
constexpr size_t kAnswerSize = 1024;

/// The entry form's buffer for the Cyrillic answers.
char form_answer[kAnswerSize];

/// enter_meaning's buffer for the meaning.
char meaning_answer[kAnswerSize];

/// The record being written, the current word file inside a write group.
RecordAppend record;

/// Starts an action with no record: a file an earlier action's record held
/// when the program was ended was closed with it, and its number may now
/// be another's.
void forget_record() { record = RecordAppend{}; }

/// Reports a failure naming the file and ends the program; nothing of an
/// unfinished record has reached the file.
[[noreturn]] void fail(const char* format, const char* shift_jis_name) {
  close_record(record);
  write_formatted(format, {shift_jis_name});
  end_program(1);
}

[[noreturn]] void cannot_open(const char* shift_jis_name) {
  fail("Can't open \"%s\".\a\n", shift_jis_name);
}

[[noreturn]] void cannot_write(const char* shift_jis_name) {
  fail("Can't write \"%s\".\a\n", shift_jis_name);
}

/// Asks one Cyrillic question and adds the answer to the record; no text
/// adds nothing.
void ask_form_question(const char* question) {
  write_text(question);
  if (read_cyrillic_line(form_answer, sizeof form_answer) == LineResult::Text)
    write_record_text(record, form_answer);
}

/// Opens the word file for a write group after the first.
void reopen_group() {
  if (!reopen_record(record))
    cannot_open(current_word_file_name);
}

/// Shows the class menu under its title ("%s" the file name), reads the
/// class key and answers it.  Gives the chosen class, or nullptr after a
/// key that names none; q ends the program.
const WordClassInfo* class_menu(const char* title) {
  write_formatted(title, {current_word_file_name});
  for (const WordClassInfo& info : kWordClasses) {
    write_char(',');
    write_text(info.menu_name);
    write_char('(');
    write_char(info.key);
    write_char(')');
  }
  write_text(shift_jis<"？\n">);
  write_line(shift_jis<"Please keyin (g/v/n/a/p [quit=q])！">);
  discard_typeahead();
  current_word_class = read_key_echo();
  write_char('\n');
  if (current_word_class == 'q')
    end_program(0);
  const WordClassInfo* info = find_word_class(current_word_class);
  if (!info)
    write_line("Unknown option.\a");
  return info;
}

/// Creates the word file with the class's header line as its whole
/// content.  Once the file is known to be writable, the list it held is
/// first copied to a backup.
void create_word_file(const WordClassInfo& info) {
  TextWriter writer;
  if (!open_text_writer(writer, system_text(current_word_file_name).c_str())) {
    close_text_writer(writer);
    if (writer.held_elsewhere)
      cannot_write(current_word_file_name);
    cannot_open(current_word_file_name);
  }
  std::string backup;
  if (!back_up_word_file(writer.file, current_word_file_name, backup)) {
    close_text_writer(writer);
    cannot_write(backup.c_str());
  }
  bool ok = write_new_text(writer, info.header_line);
  close_text_writer(writer);
  if (!ok)
    cannot_write(current_word_file_name);
}

/// Runs the form of the current word class until the continue prompt gets n.
void entry_loop() {
  const WordClassInfo* info = find_word_class(current_word_class);
  do {
    entry_form(info->word_class);
  } while (entry_continue_prompt());
}

}  // namespace

void new_word_file() {
  forget_record();
  discard_typeahead();
  write_text(shift_jis<"新規ﾌｧｲﾙ  : ">);
  if (read_line(current_word_file_name, kWordFileNameSize, LineKind::FileName) == LineResult::Refused)
    return;
  const WordClassInfo* info = class_menu(shift_jis<"新規 \"%s\"">);
  if (!info)
    return;
  create_word_file(*info);
  entry_loop();
}

void append_word_file() {
  forget_record();
  write_text(shift_jis<"追加ﾌｧｲﾙ  : ">);
  if (read_line(current_word_file_name, kWordFileNameSize, LineKind::FileName) == LineResult::Refused)
    return;
  static TextReader existence_test;
  if (!open_text_reader(existence_test, system_text(current_word_file_name).c_str()))
    cannot_open(current_word_file_name);
  close_text_reader(existence_test);
  discard_typeahead();
  if (!class_menu(shift_jis<"追加 \"%s\"">))
    return;
  entry_loop();
}

void entry_form(WordClass word_class) {
  const WordClassInfo& info = word_class_info(word_class);
  if (!begin_record(record, system_text(current_word_file_name).c_str()))
    cannot_open(current_word_file_name);
  set_end_of_input_status(1);  // an end of input now leaves the record unfinished
  ask_form_question(info.first_question);
  close_record(record);

  enter_meaning();

  reopen_group();
  size_t count = info.further_questions.size();
  for (size_t i = 0; i < count; ++i) {
    ask_form_question(info.further_questions[i]);
    write_record_text(record, i + 1 < count ? "," : ",\n");
  }
  // The record goes to the file that has the name now, which need not be
  // the one the group opened.
  reopen_group();
  if (!finish_record(record)) {
    if (record.name_gone)
      cannot_open(current_word_file_name);
    if (record.text_ends_early)
      fail("Can't write \"%s\": its text ends at a Ctrl-Z with more behind it.\a\n", current_word_file_name);
    cannot_write(current_word_file_name);
  }
  set_end_of_input_status(0);
}

void enter_meaning() {
  reopen_group();
  write_record_text(record, " ");
  // A meaning that cannot be stored is refused with a message; the
  // question is asked again.
  LineResult result;
  do {
    write_text(kMeaningQuestion);
    result = read_line(meaning_answer, sizeof meaning_answer, LineKind::Meaning);
  } while (result == LineResult::Refused);
  write_record_text(record, meaning_answer);
  write_record_text(record, ",,");
  close_record(record);
}

bool entry_continue_prompt() {
  for (;;) {
    discard_typeahead();
    write_line("continue(y/n)?");
    unsigned char key = read_key_echo();
    write_char('\n');
    if (key == 'y')
      return true;
    if (key == 'n') {
      discard_typeahead();
      return false;
    }
    write_line("Unknown option.\a");
    discard_typeahead();
  }
}
