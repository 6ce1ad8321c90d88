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
// A dialog procedure's answer for a message it leaves to the dialog manager:
// FALSE. A dialog procedure never calls the default window procedure.
LRESULT LeaveToDialogManager(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The handler of the first entry for message, or fallback: the default
// processing for a window procedure, DefSubclassProc for a subclass.
LRESULT DispatchMessageMap(std::span<const MessageMapEntry> map, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam, MessageHandler fallback = DefaultProcessing);
// The handler of the first entry for the notification's code, or fallback as above.
LRESULT DispatchNotifyMap(std::span<const NotifyMapEntry> map, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam, MessageHandler fallback = DefaultProcessing);

// A message known by name, whose number the system gives only when the name is
// registered (RegisterWindowMessageW); until then the entry matches nothing.
struct RegisteredMessageEntry {
    const wchar_t* name;
    MessageHandler handler;
    UINT message = 0;
};

// Registers the name of every entry and keeps the number in the entry.
void RegisterMessageEntries(std::span<RegisteredMessageEntry> map);
// The handler of the first registered entry for message, else of the first
// entry of map for it, else default processing.
LRESULT DispatchMessageMap(std::span<const MessageMapEntry> map, std::span<const RegisteredMessageEntry> registered,
                           HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A WM_COMMAND entry: a command identifier, or a control's, and its handler.
struct CommandMapEntry {
    UINT command;
    MessageHandler handler;
};

// The handler of the first entry for the command (the low word of wParam), or
// fallback: default processing for a window, LeaveToDialogManager for a dialog.
LRESULT DispatchCommandMap(std::span<const CommandMapEntry> map, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam, MessageHandler fallback = DefaultProcessing);
