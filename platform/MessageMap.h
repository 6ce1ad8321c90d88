// Table-driven dispatch: every window procedure of the program, and every
// subclass, walks its MessageMap, and WM_NOTIFY its NotifyMap.
#pragma once

#include <windows.h>

#include <span>

using MessageHandler = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    MessageHandler handler;
};

struct NotifyMapEntry {
    // Codes are written as the headers define them, mostly unsigned forms of negative numbers.
    constexpr NotifyMapEntry(UINT notification, MessageHandler function)
        : code(static_cast<int>(notification)), handler(function) {}

    int code;  // the NMHDR code; common-control codes are negative
    MessageHandler handler;
};

// The platform's default processing, for entries that only pass a message on.
LRESULT DefaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The handler of the first entry for message, or fallback: the default
// processing for a window procedure, DefSubclassProc for a subclass.
LRESULT DispatchMessageMap(std::span<const MessageMapEntry> map, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam, MessageHandler fallback = DefaultProcessing);
// The handler of the first entry for the notification's code, or fallback as above.
LRESULT DispatchNotifyMap(std::span<const NotifyMapEntry> map, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam, MessageHandler fallback = DefaultProcessing);
