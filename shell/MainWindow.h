// The main window: the program's only top-level window, frame of the index
// screen, receiver of the shell's notifications and of other programs' requests.
#pragma once

#include "requests/Requests.h"

#include <windows.h>

// The longest search text taken from another program's WM_COPYDATA, in
// characters; the rest is dropped.
inline constexpr size_t kCopyDataTextLimit = 1024;

// Registers the messages shared with other programs, binding each to its handler.
void RegisterSharedMessages();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers the shared messages and the main window's class in instance (with
// the program's icon when instance holds it), and the list view's class;
// false when the window class cannot be registered.
bool RegisterMainWindowClass(HINSTANCE instance);
// The main window, handed the request service and through it the program's
// state, which must outlive it; null when it cannot be made.
HWND CreateMainWindow(HINSTANCE instance, RequestService& requests, DWORD style);
// Start-up's companion step (RequestCompanionTitleLists) may start a companion
// and show it, and the companion then takes the activation from the main
// window: that once, it is no visit to another program, after which the terms
// of use would be asked again. Called around the step; shown is the companion
// the step showed, or null.
void BeginCompanionStep();
void EndCompanionStep(HWND shown);
