// The analysis results screen: each selected item with the items it interacts with.
#pragma once

#include <windows.h>

#include <cstdint>

// Runs the analysis for display and opens the screen over parent; null when it cannot be opened.
HWND OpenAnalysisScreen(HWND parent);

// The "Item Name" box: the item's name and label and, when the database gives
// it a generic equivalent other than itself, that equivalent's name.
void ShowItemNameBox(HWND owner, uint32_t item, const wchar_t* label);
