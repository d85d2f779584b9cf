// The two search actions of the main menu.
#ifndef VELNORDM_SEARCH_SEARCH_DIALOG_H_
#define VELNORDM_SEARCH_SEARCH_DIALOG_H_

/// The action of the main menu key s: search a word file for Russian text.
void search_russian();

/// The action of the main menu key j: search a word file for Japanese text.
void search_japanese();

#endif  // VELNORDM_SEARCH_SEARCH_DIALOG_H_
