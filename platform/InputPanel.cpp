// The emulated device screen and its input panel: the panel's state, the
// visible desktop it leaves, and keeping the main window on that desktop.
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "platform/MessageMap.h"

namespace {

// The shell announces a change of the input panel with this setting.
constexpr UINT kSipSettingChanged = 224;
constexpr wchar_t kInputPanelClass[] = L"InputPanel";
constexpr wchar_t kInputPanelLabel[] = L"Input panel";

// The flag, not the window, is what SHSipInfo and SipShowIM go by, so the panel still counts as up
// if its window could not be created.
struct InputPanelState {
    bool up = false;
    HWND window = nullptr;  // drawn where the panel lies while it is up
};

InputPanelState g_inputPanel;

// WM_MOUSEACTIVATE: typing on the panel leaves the focus where it is.
LRESULT OnMouseActivate(HWND, UINT, WPARAM, LPARAM)
{
    return MA_NOACTIVATE;
}

// WM_PAINT: the panel's face and its label.
LRESULT OnPaint(HWND window, UINT, WPARAM, LPARAM)
{
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, kInputPanelLabel, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
    return 0;
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_PAINT, OnPaint},
};

LRESULT CALLBACK InputPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

// Creates the window on the first call and afterwards only shows or hides it, so its place is
// worked out once. It is created without WS_VISIBLE, which leaves its visibility to ShowWindow. If
// creation failed, the next call tries again.
void ShowInputPanelWindow(bool show)
{
    if (!g_inputPanel.window) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = InputPanelProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kInputPanelClass;
        RegisterClassW(&windowClass);
        const RECT place = InputPanelRect();
        g_inputPanel.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kInputPanelClass,
                                              kInputPanelLabel, WS_POPUP | WS_BORDER, place.left, place.top,
                                              place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                                              windowClass.hInstance, nullptr);
    }
    if (g_inputPanel.window)
        ShowWindow(g_inputPanel.window, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// Skips other processes' windows and the panel itself. SendMessageW returns only once the window
// has handled the message, and returning TRUE keeps the enumeration going.
BOOL CALLBACK AnnounceToWindow(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && window != g_inputPanel.window)
        SendMessageW(window, WM_SETTINGCHANGE, kSipSettingChanged, 0);
    return TRUE;
}

}  // namespace

// Converts a length at 96 dpi to screen pixels, rounded to nearest: at 144 dpi, 10 becomes 15.
// Without a usable dpi the length stays unchanged.
int DeviceScaled(int logical)
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return MulDiv(logical, dpi > 0 ? dpi : 96, 96);
}

// Pins the device to the work area's top left corner. Its size comes from the device constants
// alone and is not clipped to the work area.
RECT DeviceScreenRect()
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left, work.top, work.left + DeviceScaled(kDeviceWidth), work.top + DeviceScaled(kDeviceHeight)};
}

// Leaves out the task bar strip at the top but still includes the menu bar strip at the bottom.
RECT DeviceDesktopRect()
{
    RECT desktop = DeviceScreenRect();
    desktop.top += DeviceScaled(kTaskBarHeight);
    return desktop;
}

RECT MenuBarRect()
{
    RECT bar = DeviceScreenRect();
    bar.top = bar.bottom - GetSystemMetrics(SM_CYMENU);
    return bar;
}

RECT InputPanelRect()
{
    RECT panel = MenuBarRect();
    // The bottom must take the menu bar's top before the top is moved. With a bar from 300 to 320
    // and a scaled panel height of 80, the panel spans 220 to 300.
    panel.bottom = panel.top;
    panel.top = panel.bottom - DeviceScaled(kInputPanelHeight);
    return panel;
}

// The caller must set cbSize first. Only the flags and the two rectangles are written.
BOOL SHSipInfo(UINT action, UINT, void* info, UINT)
{
    SIPINFO* sip = static_cast<SIPINFO*>(info);
    if (action != SPI_GETSIPINFO || !sip || sip->cbSize != sizeof(SIPINFO))
        return FALSE;
    // The panel is always docked; while it is up the visible desktop ends above it.
    sip->fdwFlags = SIPF_DOCKED | (g_inputPanel.up ? SIPF_ON : 0);
    sip->rcSipRect = InputPanelRect();
    sip->rcVisibleDesktop = DeviceDesktopRect();
    if (g_inputPanel.up)
        sip->rcVisibleDesktop.bottom = sip->rcSipRect.top;
    return TRUE;
}

BOOL SipShowIM(DWORD flags)
{
    const bool up = (flags & SIPF_ON) != 0;
    if (up == g_inputPanel.up)
        return TRUE;
    // The new state must be stored before the announcement, because windows answer it by calling
    // SHSipInfo while EnumWindows is still running.
    g_inputPanel.up = up;
    ShowInputPanelWindow(up);
    EnumWindows(AnnounceToWindow, 0);
    return TRUE;
}

BOOL SHHandleWMActivate(HWND, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD)
{
    if (!info)
        return FALSE;
    // A window gets back the panel as it was when the window was last deactivated.
    if (LOWORD(wParam) == WA_INACTIVE) {
        info->fSipUp = g_inputPanel.up;
        info->fSipOnDeactivation = 1;  // a state to give back
        info->fActive = 0;
    } else {
        // Restores only on a change from inactive to active, after an earlier deactivation was
        // recorded, and when the panel's state differs.
        if (!info->fActive && info->fSipOnDeactivation && info->fSipUp != g_inputPanel.up)
            SipShowIM(info->fSipUp ? SIPF_ON | SIPF_DOCKED : SIPF_DOCKED);
        info->fActive = 1;
    }
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info)
{
    if (!info || wParam != kSipSettingChanged)
        return FALSE;
    SIPINFO sip = {};
    sip.cbSize = sizeof sip;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    RECT place = sip.rcVisibleDesktop;
    // With the panel up, the visible desktop already ends above the menu bar; otherwise the bar's
    // height must come off. For a desktop ending at 320, a bar of 20 and a panel top of 220, the
    // window ends at 220 or 300.
    if ((sip.fdwFlags & (SIPF_ON | SIPF_DOCKED)) != (SIPF_ON | SIPF_DOCKED))
        place.bottom -= GetSystemMetrics(SM_CYMENU);
    info->fSipUp = (sip.fdwFlags & SIPF_ON) != 0;
    // Every window of the process may be told of the change, so resizing must not alter which one
    // is active or on top.
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}
