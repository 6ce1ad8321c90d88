// The companion programs' installed titles.
#pragma once

#include <windows.h>

// Asks each installed companion to refresh its list of titles.
void RequestCompanionTitleLists(HWND mainWindow);
// Frees and rebuilds the list of installed titles; always 1.
LRESULT RebuildInstalledTitles();
void FreeInstalledTitles();
// Fills the titles drop-down menu with the installed titles (commands from
// ID_TITLE_FIRST on); with none, destroys it and tells the user, owned by owner.
void FillTitlesMenu(HMENU menu, HWND owner);
