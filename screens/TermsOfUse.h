// The terms-of-use dialog, shown at start-up and when the program comes back
// from another program, until the user accepts it for good.
#pragma once

#include <windows.h>

// Shows the dialog unless the terms were accepted permanently; declining
// closes the main window. While the dialog shows, another call brings it
// forward and returns: there is never a second one.
void ShowTermsOfUse(HWND mainWindow);
// Whether the dialog shows (from its start to its end): the program serves
// no request meanwhile.
bool TermsOfUseShowing();
// Brings the dialog, when it shows, to the foreground.
void BringTermsOfUseForward();
