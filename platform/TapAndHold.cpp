// Tap-and-hold on a list view: a right click, or a left press held still for
// about half a second, reaches the list's parent as WM_NOTIFY GN_CONTEXTMENU
// with the point in screen coordinates. A shorter press is handed to the list
// view unchanged, so that taps and drags behave as before.
#include "platform/Handheld.h"

namespace {

constexpr UINT_PTR kTapAndHoldSubclass = 1;
constexpr DWORD kHoldMilliseconds = 500;

// Whether the press at point in window ends, or moves away, before the hold time.
bool PressEndsEarly(HWND window, POINT point)
{
    const DWORD start = GetTickCount();
    const int slackX = GetSystemMetrics(SM_CXDRAG), slackY = GetSystemMetrics(SM_CYDRAG);
    for (;;) {
        MSG message;
        if (PeekMessageW(&message, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
            PeekMessageW(&message, window, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_NOREMOVE))
            return true;
        while (PeekMessageW(&message, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE)) {
            const POINT moved = {static_cast<short>(LOWORD(message.lParam)), static_cast<short>(HIWORD(message.lParam))};
            if (abs(moved.x - point.x) > slackX || abs(moved.y - point.y) > slackY)
                return true;
            PeekMessageW(&message, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kHoldMilliseconds)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kHoldMilliseconds - elapsed, QS_MOUSE);
    }
}

void SendTapAndHold(HWND window, POINT clientPoint)
{
    NMRGINFO info = {};
    info.hdr.hwndFrom = window;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
    info.hdr.code = GN_CONTEXTMENU;
    info.ptAction = clientPoint;
    ClientToScreen(window, &info.ptAction);
    LVHITTESTINFO hit = {};
    hit.pt = clientPoint;
    info.dwItemSpec = static_cast<DWORD>(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    SendMessageW(GetParent(window), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
}

LRESULT CALLBACK TapAndHoldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR held)
{
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_LBUTTONDOWN:
        if (PressEndsEarly(window, point))
            break;
        SetWindowSubclass(window, TapAndHoldProc, kTapAndHoldSubclass, TRUE);  // its button-up is the hold's
        SendTapAndHold(window, point);
        return 0;
    case WM_LBUTTONUP:
        if (!held)
            break;
        SetWindowSubclass(window, TapAndHoldProc, kTapAndHoldSubclass, FALSE);
        return 0;
    case WM_RBUTTONDOWN:  // the list view's own handling would wait for the button in a loop of its own
        return 0;
    case WM_RBUTTONUP:
        SendTapAndHold(window, point);
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, TapAndHoldProc, kTapAndHoldSubclass);
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void EnableTapAndHold(HWND listView)
{
    SetWindowSubclass(listView, TapAndHoldProc, kTapAndHoldSubclass, FALSE);
}
