// The values that word entry and search share for the whole run.
#ifndef VELNORDM_WORDFILE_WORKING_STATE_H_
#define VELNORDM_WORDFILE_WORKING_STATE_H_

/// Room for a word-file name: 255 bytes of Shift-JIS and the NUL.
constexpr unsigned kWordFileNameSize = 256;

/// The current word-file name, set by the name question of every entry and
/// search action and used for every later opening of the file.
inline char current_word_file_name[kWordFileNameSize];

/// The key pressed in the last class menu (g, v, n, a or p).
inline unsigned char current_word_class;

#endif  // VELNORDM_WORDFILE_WORKING_STATE_H_
