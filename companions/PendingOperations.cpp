// Operations of the companion programs that are not built yet. Each is called
// where the program calls it and does nothing until it is built here.
#include "companions/Companions.h"
#include "companions/InstalledTitles.h"

void RequestCompanionTitleLists(HWND)
{
}

LRESULT RebuildInstalledTitles()
{
    return 1;
}

void FreeInstalledTitles()
{
}

bool IsCompanionInstalled(const CompanionProgram&)
{
    return false;
}

void FillTitlesMenu(HMENU, HWND)
{
}

int HandOffToCompanion(const CompanionProgram&, const wchar_t*, const wchar_t*)
{
    return 0;
}

void OpenInstalledTitle(UINT)
{
}
