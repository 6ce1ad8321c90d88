// Dialogs on the device: full screen, the input panel lowered, and a Done
// button in the title bar (the close button) that ends the dialog with IDOK.
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "platform/MessageMap.h"

namespace {

constexpr UINT_PTR kDoneButtonSubclass = 1;
// The bits of WM_SYSCOMMAND's wParam that name the command; the others are the system's own.
constexpr WPARAM kSystemCommandBits = 0xFFF0;

LRESULT CALLBACK DoneButtonProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);

// WM_SYSCOMMAND: the close button is the Done button, which ends the dialog with IDOK.
LRESULT OnSysCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((wParam & kSystemCommandBits) != SC_CLOSE)
        return DefSubclassProc(dialog, message, wParam, lParam);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}

// WM_NCDESTROY: the subclass goes with the dialog.
LRESULT OnNcDestroy(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    RemoveWindowSubclass(dialog, DoneButtonProc, kDoneButtonSubclass);
    return DefSubclassProc(dialog, message, wParam, lParam);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_SYSCOMMAND, OnSysCommand},
    {WM_NCDESTROY, OnNcDestroy},
};

LRESULT CALLBACK DoneButtonProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    return DispatchMessageMap(kMessageMap, dialog, message, wParam, lParam, DefSubclassProc);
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
