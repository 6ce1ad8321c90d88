// Operations of screens that are not built yet. Each is called where the
// program calls it and does nothing until its screen replaces it here.
#include "screens/AboutBox.h"
#include "screens/RememberedSelection.h"
#include "screens/TermsOfUse.h"

void ShowTermsOfUse(HWND)
{
}

// Only closes, so that the dialog can be left.
INT_PTR CALLBACK ShowAboutBox(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL))
        return FALSE;
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
}

LRESULT RestoreSelection()
{
    return 0;
}

void RestoreSearchText(HWND)
{
}

LRESULT StoreSelectionAndSearchText(HWND)
{
    return 0;
}
