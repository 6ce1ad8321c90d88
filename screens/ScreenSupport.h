// What every screen does alike: its window class, its window over the parent,
// its menu bar with the shared button pictures, showing and closing, and the
// emphasis of risk ratings.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr COLORREF kSevereRiskColour = RGB(255, 0, 0);

// Registers a screen's window class unless registered already; on failure
// shows "Unable to Register window class: <name>." owned by owner.
bool RegisterScreenClass(const wchar_t* className, WNDPROC procedure, bool& registered, HWND owner);
// The screen window over the whole client area of parent.
HWND CreateScreenWindow(const wchar_t* className, const wchar_t* title, HWND parent);
// The screen's menu bar from resource with the shared button pictures; on
// failure shows "Couldn't create menu bar" owned by the screen and gives null.
HWND CreateScreenMenuBar(HWND screen, UINT resource);
// Brings the screen to the top of its siblings, shows and updates it.
void ShowScreen(HWND screen);
// Closes a screen and then its menu bar (command 108).
void CloseScreen(HWND screen, HWND menuBar);
// The system font in bold, made once and kept for the life of the program.
HFONT BoldSystemFont();
// The label shown after a name for a risk code or row kind: " [X]" ... " [A]", else empty.
const wchar_t* RiskLabel(uint32_t kind);
