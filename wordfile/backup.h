// The copy of a word file's old list that n keeps before making the file
// anew.
#ifndef VELNORDM_WORDFILE_BACKUP_H_
#define VELNORDM_WORDFILE_BACKUP_H_

#include <string>
#include <vector>

#include "wordfile/file.h"

/// The Shift-JIS name of the backup with number after the word file name:
/// the name followed by ".~NUMBER~", its last part cut at a character
/// boundary as far as the folder's names must be short; empty when even a
/// cut one cannot be short enough.
std::string backup_name(const std::string& shift_jis_name, unsigned long long number);

/// The number the next backup of the word file name gets: one more than
/// the highest among paths (those of the files in its folder, in the
/// system's encoding) that are backups of it, numbers of any length
/// counted but those too high to count, which are passed over.
unsigned long long next_backup_number(const std::string& shift_jis_name, const std::vector<std::string>& paths);

/// Copies what the open word file holds to its next backup, unless it holds
/// no more than a header line; the copy reaches its name whole or not at
/// all, and no earlier file is given way to.  Where the copy is made under
/// a temporary name, only a copy broken off that this program's user left
/// there is removed from it; anything else there moves the backup on to
/// the next number.  name gets the backup's
/// Shift-JIS name.  False when the copy cannot be made.
bool back_up_word_file(File file, const char* shift_jis_name, std::string& name);

#endif  // VELNORDM_WORDFILE_BACKUP_H_
