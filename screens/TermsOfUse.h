// The terms-of-use dialog, shown at start-up and when the program comes back
// from another program, until the user accepts it for good.
#pragma once

#include <windows.h>

// Shows the dialog unless the terms were accepted permanently; declining
// closes the main window.
void ShowTermsOfUse(HWND mainWindow);
