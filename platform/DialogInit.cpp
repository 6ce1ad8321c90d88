// Dialogs on the device: full screen, the input panel lowered, and a Done
// button in the title bar (the close button) that ends the dialog with IDOK.
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"

namespace {

constexpr UINT_PTR kDoneButtonSubclass = 1;

LRESULT CALLBACK DoneButtonProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(dialog, DoneButtonProc, kDoneButtonSubclass);
    return DefSubclassProc(dialog, message, wParam, lParam);
}

}  // namespace

BOOL SHInitDialog(SHINITDLGINFO* info)
{
    if (!info || !(info->dwMask & SHIDIM_FLAGS) || !IsWindow(info->hDlg))
        return FALSE;
    const DWORD flags = info->dwFlags;
    if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN)) {
        RECT place = DeviceDesktopRect();
        if (!(flags & SHIDIF_SIZEDLGFULLSCREEN))
            place.bottom -= GetSystemMetrics(SM_CYMENU);
        SetWindowPos(info->hDlg, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (flags & SHIDIF_DONEBUTTON) {
        SetWindowLongPtrW(info->hDlg, GWL_STYLE, GetWindowLongPtrW(info->hDlg, GWL_STYLE) | WS_SYSMENU);
        SetWindowSubclass(info->hDlg, DoneButtonProc, kDoneButtonSubclass, 0);
    } else {
        // Without a Done button the dialog ends only through its own controls.
        EnableMenuItem(GetSystemMenu(info->hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    if (flags & SHIDIF_SIPDOWN)
        SipShowIM(SIPF_DOCKED);
    return TRUE;
}
