// Tap-and-hold on a list view: a right click, or a left press held still for
// kHoldMilliseconds, reaches the list's parent as WM_NOTIFY GN_CONTEXTMENU
// with the point in screen coordinates. A shorter press is handed to the list
// view unchanged, so that taps and drags behave as before.
#include "platform/Handheld.h"
#include "platform/MessageMap.h"

namespace {

constexpr UINT_PTR kTapAndHoldSubclass = 1;
constexpr DWORD kHoldMilliseconds = 500;
// Set on a list view from a hold until its left button comes up.
constexpr wchar_t kHoldingProperty[] = L"TapAndHold.Holding";

LRESULT CALLBACK TapAndHoldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);

POINT PointOf(LPARAM lParam)
{
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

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
            const POINT moved = PointOf(message.lParam);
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

// WM_LBUTTONDOWN: a press held long enough is a hold; a shorter one goes on to the list view.
LRESULT OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (PressEndsEarly(window, PointOf(lParam)))
        return DefSubclassProc(window, message, wParam, lParam);
    SetPropW(window, kHoldingProperty, reinterpret_cast<HANDLE>(TRUE));  // its button-up is the hold's
    SendTapAndHold(window, PointOf(lParam));
    return 0;
}

// WM_LBUTTONUP: the end of a hold stays here; the end of a tap goes on to the list view.
LRESULT OnLButtonUp(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!RemovePropW(window, kHoldingProperty))
        return DefSubclassProc(window, message, wParam, lParam);
    return 0;
}

// WM_RBUTTONDOWN: kept from the list view, whose handling would wait for the button in a loop of its own.
LRESULT OnRButtonDown(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// WM_RBUTTONUP: a right click is a hold at once.
LRESULT OnRButtonUp(HWND window, UINT, WPARAM, LPARAM lParam)
{
    SendTapAndHold(window, PointOf(lParam));
    return 0;
}

// WM_NCDESTROY: the subclass goes with the window.
LRESULT OnNcDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RemovePropW(window, kHoldingProperty);
    RemoveWindowSubclass(window, TapAndHoldProc, kTapAndHoldSubclass);
    return DefSubclassProc(window, message, wParam, lParam);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_RBUTTONDOWN, OnRButtonDown},
    {WM_RBUTTONUP, OnRButtonUp},
    {WM_NCDESTROY, OnNcDestroy},
};

LRESULT CALLBACK TapAndHoldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam, DefSubclassProc);
}

}  // namespace

void EnableTapAndHold(HWND listView)
{
    SetWindowSubclass(listView, TapAndHoldProc, kTapAndHoldSubclass, 0);
}
