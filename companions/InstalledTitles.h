// The companion programs' installed titles.
#pragma once

#include <windows.h>

// Asks each installed companion to refresh its list of titles.
void RequestCompanionTitleLists(HWND mainWindow);
// Frees and rebuilds the list of installed titles; always 1.
LRESULT RebuildInstalledTitles();
void FreeInstalledTitles();
