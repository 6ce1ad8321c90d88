// The analysis results screen: each selected item with the items it interacts with.
#pragma once

#include "database/DatabaseView.h"
#include "screens/ProgramState.h"

#include <windows.h>

#include <cstdint>

// Opens the screen over parent showing the program's results, or, when the
// analysis did not complete, a line that says so; null when it cannot be
// opened. The results are emptied when the screen closes.
HWND OpenAnalysisScreen(HWND parent, ProgramState& program, bool analysed);
// The user's road: analyses the selection and opens the screen on its results.
HWND AnalyseSelectionOnScreen(HWND parent, ProgramState& program);

// The "Item Name" box: the item's name and label and, when the database gives
// it a generic equivalent other than itself, that equivalent's name.
void ShowItemNameBox(HWND owner, const DatabaseView& view, uint32_t item, const wchar_t* label);
