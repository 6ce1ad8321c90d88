// The analysis results screen: each selected item with the items it interacts with.
#pragma once

#include <windows.h>

// Runs the analysis for display and opens the screen over parent; null when it cannot be opened.
HWND OpenAnalysisScreen(HWND parent);
