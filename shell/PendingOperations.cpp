// Operations of subsystems that are not built yet. Each is called where the
// program calls it and does nothing until its subsystem replaces it here.
#include "companions/InstalledTitles.h"
#include "screens/AnalysisScreen.h"
#include "screens/IndexScreen.h"
#include "screens/MonographScreen.h"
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

HWND OpenAnalysisScreen(HWND)
{
    return nullptr;
}

HWND OpenMonographScreen(HWND, uint32_t)
{
    return nullptr;
}
