// The selection and the search text that the index screen keeps in the
// registry from one run to the next.
#pragma once

#include <windows.h>

// Adds the remembered items to the selection; 0. Runs before the index screen's controls exist.
LRESULT RestoreSelection();
// Puts the remembered search text into searchBox and positions the index list on it.
void RestoreSearchText(HWND searchBox);
// Stores the selection and searchBox's text, then empties the selection; 0.
// Stores once for each RestoreSelection: a later call does nothing.
LRESULT StoreSelectionAndSearchText(HWND searchBox);
