// The program's main menu.
#ifndef VELNORDM_APP_MAIN_MENU_H_
#define VELNORDM_APP_MAIN_MENU_H_

/// Shows the banner and the menu, reads one key and runs its action, again
/// and again; returns only after a command line has run.
void main_menu();

#endif  // VELNORDM_APP_MAIN_MENU_H_
