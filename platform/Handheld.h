// The handheld shell's constants, structures and functions that desktop Windows
// lacks, defined once for the whole program. The layer in this folder
// provides the functions on desktop Windows, and htmlview/ the HTML viewer.
#pragma once

#include <windows.h>

#include <commctrl.h>

// Messages and notifications.
inline constexpr UINT WM_HIBERNATE = 0x03FF;          // the shell asks the program to give back memory
inline constexpr UINT GN_CONTEXTMENU = 1000;          // tap-and-hold on a control, sent as WM_NOTIFY
inline constexpr UINT NM_HOTSPOT = 1125;              // a link was tapped in the HTML viewer: an NMHOTSPOT
inline constexpr UINT DTM_ADDTEXTW = WM_USER + 0x102; // wParam 0: HTML; lParam: text to append
inline constexpr UINT DTM_ENDOFSOURCE = WM_USER + 0x104;  // the HTML viewer's source is complete: show it

// SHInitDialog flags.
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr DWORD SHIDIF_SIPDOWN = 0x0008;

// Input panel states.
inline constexpr DWORD SIPF_OFF = 0x0000;
inline constexpr DWORD SIPF_ON = 0x0001;
inline constexpr DWORD SIPF_DOCKED = 0x0002;
inline constexpr DWORD SIPF_LOCKED = 0x0004;

inline constexpr UINT SPI_GETSIPINFO = 225;

// The menu bar of a screen, created from a menu bar resource (see MenuBarResource.h).
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;   // the menu bar resource
    HINSTANCE hInstRes;
    int nBmpId;        // not used: a bar's images come through CommandBar_AddBitmap
    int cBmpImages;
    HWND hwndMB;       // out: the menu bar window
    COLORREF clrBk;
};

struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;          // SIPF_ON, SIPF_DOCKED
    RECT rcVisibleDesktop;   // the device screen below the task bar, less the panel when it is up
    RECT rcSipRect;          // where the panel lies
    DWORD dwImDataSize;
    void* pvImData;
};

struct SHINITDLGINFO {
    DWORD dwMask;   // SHIDIM_FLAGS
    HWND hDlg;
    DWORD dwFlags;  // SHIDIF_*
};
inline constexpr DWORD SHIDIM_FLAGS = 0x0001;

// What SHHandleWMActivate and SHHandleWMSettingChange remember of the window.
struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};

// Tap-and-hold: the point in screen coordinates.
struct NMRGINFO {
    NMHDR hdr;
    POINT ptAction;
    DWORD dwItemSpec;
};

// A link tapped in the HTML viewer (see htmlview/HtmlView.h).
struct NMHOTSPOT {
    NMHDR hdr;
    const wchar_t* target;  // the link's href, valid during the notification
};

// Menu bars (MenuBar.cpp).
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
int CommandBar_AddBitmap(HWND menuBar, HINSTANCE instance, int bitmapId, int imageCount, int imageWidth, int imageHeight);

// The input panel and the emulated device screen (InputPanel.cpp).
BOOL SHSipInfo(UINT action, UINT param, void* info, UINT winIni);
BOOL SipShowIM(DWORD flags);
BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// Dialogs (DialogInit.cpp).
BOOL SHInitDialog(SHINITDLGINFO* info);

// Tap-and-hold (TapAndHold.cpp): a right click or a long press on the list
// view reaches its parent as WM_NOTIFY with GN_CONTEXTMENU.
void EnableTapAndHold(HWND listView);

// The HTML viewer's window class, registered by InitHTMLControl (htmlview/HtmlView.h).
inline constexpr wchar_t DISPLAYCLASS[] = L"DISPLAYCLASS";
