// What every screen does alike: opening over the screen beneath with its
// window class and menu bar, on the screen stack; closing on the return
// command; the row lists and their texts; dialogs; the emphasis of risk ratings.
#pragma once

#include "screens/ScreenStack.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include <commctrl.h>

inline constexpr COLORREF kSevereRiskColour = RGB(255, 0, 0);

inline constexpr wchar_t kTooFewItemsText[] = L"Two or more items need to be selected in order to perform analysis";
inline constexpr wchar_t kAnalysisCaption[] = L"Analysis";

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

// Opens a screen over the whole client area of parent and pushes it on the
// stack: registers its class unless registered already, creates the screen
// window, lets fillScreen make its controls, adds the menu bar with the shared
// button pictures and shows the screen. Null when a step fails; the user has
// been told of a class or menu bar that could not be made ("Unable to Register
// window class: <name>.", "Couldn't create menu bar"). A screen whose menu bar
// could not be made stays on the stack without one, so that going back to the
// index screen still closes it.
HWND OpenScreen(const ScreenKind& kind, HWND parent, ScreenStack& stack, ScreenWindows& windows,
                const std::function<void(HWND screen)>& fillScreen);

// WM_COMMAND ID_RETURN of every screen: closes the screen (and any above it),
// then its menu bar, through its stack.
LRESULT OnReturnCommand(HWND screen, UINT message, WPARAM wParam, LPARAM lParam);
// From every screen's WM_DESTROY: the screen leaves its stack, however it was destroyed.
void ForgetScreen(HWND screen);

// The owner-data report list of a screen: one column without a header, the
// list's width less a scroll bar, rows selected across the whole width. The
// info zone, where a tap shows a name, starts one more scroll bar to the left.
struct RowList {
    HWND list = nullptr;
    int infoZoneStart = 0;
};
RowList CreateRowList(HWND screen, const RECT& place, DWORD extendedStyle, const wchar_t* columnTitle);
// Row 0 focused, selected and at the top.
void ShowFirstRow(HWND list);
// Copies text into a list's buffer within its capacity; nothing without a buffer.
void CopyRowText(const wchar_t* text, wchar_t* buffer, int capacity);
// Writes prefix, a database text (in the database's code page) and suffix into
// a list's buffer within its capacity, allocating nothing: how every list row
// shows a name. An empty row when there is no text.
void WriteRowText(wchar_t* buffer, int capacity, const char* databaseText, std::wstring_view prefix = {},
                  std::wstring_view suffix = {});

// Runs the dialog of template dialogTemplate (the program's own resources)
// modally over owner, parameter reaching WM_INITDIALOG as its lParam; its
// result, or -1 when the template cannot be loaded or the dialog not made.
INT_PTR RunDialog(UINT dialogTemplate, HWND owner, DLGPROC procedure, LPARAM parameter = 0);

// The system font in bold, made once and kept for the life of the program.
HFONT BoldSystemFont();
// The label shown after a name for a risk code or row kind: " [X]" ... " [A]", else empty.
const wchar_t* RiskLabel(uint32_t kind);
// A row's emphasis for a risk code or level: codes 0 and 1 red, 0 to 5 bold;
// CDRF_NEWFONT when the row is emphasised, else CDRF_DODEFAULT.
LRESULT EmphasiseRisk(NMLVCUSTOMDRAW& draw, uint32_t risk);
