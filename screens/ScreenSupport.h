// What every screen does alike: opening over the screen beneath with its
// window class and menu bar, closing on the return command, the stack of
// screens over the index screen, and the emphasis of risk ratings.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr COLORREF kSevereRiskColour = RGB(255, 0, 0);

// A kind of screen: its window class (also each window's title), its window
// procedure and its menu-bar resource.
struct ScreenKind {
    const wchar_t* className;
    WNDPROC procedure;
    UINT menuBar;
    int childId = 0;  // the screen's identifier among its parent's children
};

// The windows of the screen last opened of a kind, kept in that screen's state.
struct ScreenWindows {
    HWND screen = nullptr;
    HWND menuBar = nullptr;
    bool classRegistered = false;
};

// Opens a screen over the whole client area of parent: registers its class
// unless registered already, creates the screen window, lets fillScreen make
// its controls, adds the menu bar with the shared button pictures and shows
// the screen. Null when a step fails; the user has been told of a class or menu
// bar that could not be made ("Unable to Register window class: <name>.",
// "Couldn't create menu bar"), and the windows made until then stay.
HWND OpenScreen(const ScreenKind& kind, HWND parent, ScreenWindows& windows,
                const std::function<void(HWND screen)>& fillScreen);

// WM_COMMAND ID_RETURN of every screen: closes the screen, then its menu bar.
LRESULT OnReturnCommand(HWND screen, UINT message, WPARAM wParam, LPARAM lParam);

// The main window once start-up has finished; null before.
HWND MainWindowHandle();
void SetMainWindowHandle(HWND window);
// Closes the screens stacked over the index screen; the index screen, or null
// when there is none (or no main window yet).
HWND ReturnToIndex();

// The program's own registry values, under kProgramKey of HKEY_CURRENT_USER:
// a value read whole when it has the given type, else empty; a value written,
// or nothing when the key cannot be had.
std::vector<uint8_t> ReadProgramValue(const wchar_t* name, DWORD type);
void WriteProgramValue(const wchar_t* name, DWORD type, const void* bytes, size_t size);

// Runs the dialog of template dialogTemplate (the program's own resources)
// modally over owner; its result, or -1 when the template cannot be loaded.
INT_PTR RunDialog(UINT dialogTemplate, HWND owner, DLGPROC procedure);

// The system font in bold, made once and kept for the life of the program.
HFONT BoldSystemFont();
// The label shown after a name for a risk code or row kind: " [X]" ... " [A]", else empty.
std::wstring RiskLabel(uint32_t kind);
