// The main window: the program's only top-level window, frame of the index
// screen, receiver of the shell's notifications and of other programs' requests.
#pragma once

#include <windows.h>

inline constexpr wchar_t kMainWindowClass[] = L"Orvi-Interact\u2122";
inline constexpr wchar_t kMainWindowTitle[] = L"Orvi-Interact\u2122";
inline constexpr wchar_t kProgramKey[] = L"Software\\Quendra\\Interact";
inline constexpr wchar_t kSearchStringValue[] = L"SearchString";

// The longest search text taken from another program's WM_COPYDATA, in
// characters; the rest is dropped.
inline constexpr size_t kCopyDataTextLimit = 1024;

// Replaces the placeholders of the main window's message map by the
// identifiers registered for the messages shared with other programs.
void RegisterSharedMessages();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The main window once start-up has finished; null before.
HWND MainWindowHandle();
void SetMainWindowHandle(HWND window);

// Reopens the database closed for low memory before another program's request
// is served, without message boxes; a failure leaves it to the next activation.
void ReopenDatabaseForRequest();

// Closes the screens stacked over the index screen; the index screen, or null
// when there is none (or no main window yet).
HWND ReturnToIndex();
