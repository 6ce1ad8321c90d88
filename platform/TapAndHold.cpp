// Tap-and-hold on a list view: a right click, or a left press held still for
// kHoldMilliseconds, reaches the list's parent as WM_NOTIFY GN_CONTEXTMENU
// with the point in screen coordinates. The press is timed with a timer while
// the list holds the mouse, never by waiting inside a message. A shorter
// press is handed to the list view unchanged, so that taps and drags behave
// as before.
#include "platform/Handheld.h"
#include "platform/MessageMap.h"

namespace {

constexpr UINT_PTR kTapAndHoldSubclass = 1;
constexpr UINT_PTR kHoldTimer = 1;
constexpr DWORD kHoldMilliseconds = 500;

// The left press being timed. The window keeps the mouse captured from the
// press until its button comes up, and the timer tells when the press has
// become a hold, so that the screen goes on answering meanwhile.
struct Press {
    HWND window = nullptr;  // none: no press is timed
    POINT point = {};
    WPARAM keys = 0;
    bool held = false;      // the hold was sent: the button-up is the hold's
};

Press g_press;

LRESULT CALLBACK TapAndHoldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);

POINT PointOf(LPARAM lParam)
{
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

bool IsPressed(HWND window)
{
    return g_press.window == window;
}

// Ends the timing of the press on window, releasing the timer and the mouse.
void EndPress(HWND window)
{
    KillTimer(window, kHoldTimer);
    g_press = {};
    if (GetCapture() == window)
        ReleaseCapture();
}

// A press that ended or moved before the hold time is the list view's after
// all: it gets the press, with the message that ended it waiting in the queue
// behind, as if the press had gone to it at once.
LRESULT HandPressToList(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const Press press = g_press;
    EndPress(window);
    PostMessageW(window, message, wParam, lParam);
    return DefSubclassProc(window, WM_LBUTTONDOWN, press.keys, MAKELPARAM(press.point.x, press.point.y));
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

// WM_LBUTTONDOWN: the press is timed; the list view gets it only if it ends as a tap.
LRESULT OnLButtonDown(HWND window, UINT, WPARAM wParam, LPARAM lParam)
{
    if (g_press.window)
        EndPress(g_press.window);
    g_press = {window, PointOf(lParam), wParam, false};
    SetCapture(window);
    SetTimer(window, kHoldTimer, kHoldMilliseconds, nullptr);
    return 0;
}

// WM_MOUSEMOVE: a press that moves away is a drag, the list view's.
LRESULT OnMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsPressed(window) || g_press.held)
        return DefSubclassProc(window, message, wParam, lParam);
    const POINT moved = PointOf(lParam);
    if (abs(moved.x - g_press.point.x) <= GetSystemMetrics(SM_CXDRAG) &&
        abs(moved.y - g_press.point.y) <= GetSystemMetrics(SM_CYDRAG))
        return 0;
    return HandPressToList(window, message, wParam, lParam);
}

// WM_TIMER: the press was held long enough: it is a hold.
LRESULT OnTimer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (wParam != kHoldTimer || !IsPressed(window))
        return DefSubclassProc(window, message, wParam, lParam);
    KillTimer(window, kHoldTimer);
    g_press.held = true;
    SendTapAndHold(window, g_press.point);
    return 0;
}

// WM_LBUTTONUP: the end of a hold stays here; the end of a tap goes on to the list view.
LRESULT OnLButtonUp(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsPressed(window))
        return DefSubclassProc(window, message, wParam, lParam);
    if (!g_press.held)
        return HandPressToList(window, message, wParam, lParam);
    EndPress(window);
    return 0;
}

// WM_CAPTURECHANGED: a press whose mouse was taken away (a message box of the hold) ends.
LRESULT OnCaptureChanged(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsPressed(window) && reinterpret_cast<HWND>(lParam) != window) {
        KillTimer(window, kHoldTimer);
        g_press = {};
    }
    return DefSubclassProc(window, message, wParam, lParam);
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
    if (IsPressed(window))
        EndPress(window);
    RemoveWindowSubclass(window, TapAndHoldProc, kTapAndHoldSubclass);
    return DefSubclassProc(window, message, wParam, lParam);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_TIMER, OnTimer},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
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
