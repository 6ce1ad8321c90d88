// Table-driven dispatch: every window procedure of the program walks its
// window class's MessageMap, and WM_NOTIFY its NotifyMap.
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

// The handler of the first entry for message, or default processing.
LRESULT DispatchMessageMap(std::span<const MessageMapEntry> map, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam);
// The handler of the first entry for the notification's code, or default processing.
LRESULT DispatchNotifyMap(std::span<const NotifyMapEntry> map, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam);
// The platform's default processing, for entries that only pass a message on.
LRESULT DefaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
