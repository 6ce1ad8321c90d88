// Driving real windows in tests: a stand-in for the program's main window,
// pumping messages until something shows, and no remembered selection.
#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages until done() holds or milliseconds pass;
// returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 2000);
// Dispatches this thread's messages for the given time.
void PumpFor(DWORD milliseconds);

// A visible window where the program's main window would be: over the
// device's visible desktop, less the menu bar, and in front.
HWND CreateDeviceMainWindow();

// Removes the selection and the texts that the index screen remembers between runs.
void RemoveRememberedValues();
