// The index screen: the whole alphabetical index with check boxes and a search box.
#pragma once

#include "screens/ProgramState.h"

#include <windows.h>

#include <cstdint>

// The longest text of the search box, in characters.
inline constexpr int kSearchLimit = 80;

// The index screen, child IDC_INDEX_SCREEN of the main window, at the bottom
// of the program's screen stack, or null when it cannot be made. It adds the
// remembered selection to the program's as it is made.
HWND CreateIndexScreen(HWND mainWindow, ProgramState& program);
// Adds the items that "SavedItemArray" names (the first few) to the selection.
void RestoreRememberedSelection(ProgramState& program);
// After a reopen: when it found another file, the selection is carried over to
// it by the items' codes, the screens over the index close and the index takes
// the new file's items. The outcome, passed on.
ReopenOutcome TakeReopenedDatabase(ProgramState& program, ReopenOutcome outcome);
// Stores the selection and the search text for the next run, then empties the
// selection; once for each time the screen was made, a later call does
// nothing. With the database given back and not to be had again, the stored
// selection stays as it was.
void StoreRememberedValues();
// Makes the item found for text (an exact match ignoring ASCII case, else the
// next name after it, else the last; item 0 for an empty text) the focused,
// selected top row of the index; the item number.
uint32_t PositionListOnText(const wchar_t* text);
// Makes row the focused, selected top row of a report-mode list, as far as
// the list scrolls: how the index moves on each keystroke.
void ShowListRowAtTop(HWND list, uint32_t row);
