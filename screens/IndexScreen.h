// The index screen: the whole alphabetical index with check boxes and a search box.
#pragma once

#include <windows.h>

#include <cstdint>

// The longest text of the search box, in characters.
inline constexpr int kSearchLimit = 80;

// The index screen, child IDC_INDEX_SCREEN of the main window, or null when it cannot be made.
HWND CreateIndexScreen(HWND mainWindow);
// Makes the item found for text (an exact match ignoring ASCII case, else the
// next name after it, else the last; item 0 for an empty text) the focused,
// selected top row of the index; the item number.
uint32_t PositionListOnText(const wchar_t* text);
// Makes row the focused, selected top row of a report-mode list, as far as
// the list scrolls: how the index moves on each keystroke.
void ShowListRowAtTop(HWND list, uint32_t row);
