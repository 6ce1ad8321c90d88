// The companion programs' installed titles: a list that its owner (the
// program's state) rebuilds from the registry whenever a companion says its
// titles changed, from which the index screen fills its titles drop-down and
// opens a title.
#pragma once

#include "companions/Companions.h"

#include <windows.h>

#include <forward_list>
#include <string>

// One title of the titles drop-down and the companion that opens it.
struct InstalledTitle {
    std::wstring title;
    std::wstring file;  // empty for the calculator
    const CompanionProgram* companion = nullptr;
};

// In the order of the titles drop-down: the calculator, then the Analyze
// program's titles, then the Reader's.
using InstalledTitleList = std::forward_list<InstalledTitle>;

// Titles read per companion at most, whatever its "Count" says; only the first
// hundred entries of the drop-down can be chosen anyway.
inline constexpr DWORD kMaxTitlesPerCompanion = 1000;

// Builds titles from the registry, then asks the running (or else started)
// companion to refresh its list of titles; the companion's window when it
// was started and shown here, else null.
HWND RequestCompanionTitleLists(HWND mainWindow, InstalledTitleList& titles);
// Empties and rebuilds the list of installed titles.
void RebuildInstalledTitles(InstalledTitleList& titles);
// Opens entry index of the list in its companion; nothing for an index past
// the list's end or for the title that stands for no titles.
void OpenInstalledTitle(const InstalledTitleList& titles, size_t index);
