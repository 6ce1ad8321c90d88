// Operations of subsystems that are not built yet. Each is called where the
// program calls it and does nothing until its subsystem replaces it here.
#include "analysis/Requests.h"
#include "companions/InstalledTitles.h"
#include "screens/IndexScreen.h"
#include "screens/TermsOfUse.h"

void ShowTermsOfUse(HWND)
{
}

HWND CreateIndexScreen(HWND)
{
    return nullptr;
}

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

LRESULT HandleSearchRequest(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT HandleAnalyzeRequestNoUI(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT HandleAnalyzeRequestUI(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT HandleDetailRequest(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
