// The index screen: the whole alphabetical index with check boxes and a search box.
#pragma once

#include <windows.h>

// The index screen, child 1014 of the main window, or null when it cannot be made.
HWND CreateIndexScreen(HWND mainWindow);
