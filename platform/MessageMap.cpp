/*
 * Looks a message up in a table from front to back and returns the result of the first matching
 * handler as final. Later entries and the fallback are then skipped, so a handler that also wants
 * default processing must call it itself. RegisterMessageEntries has to fill its table before the
 * dispatch that takes registered entries can match them.
 */
#include "platform/MessageMap.h"

LRESULT DefaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT LeaveToDialogManager(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

LRESULT DispatchMessageMap(std::span<const MessageMapEntry> map, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam, MessageHandler fallback)
{
    for (const MessageMapEntry& entry : map)
        if (entry.message == message)
            return entry.handler(window, message, wParam, lParam);
    return fallback(window, message, wParam, lParam);
}

LRESULT DispatchNotifyMap(std::span<const NotifyMapEntry> map, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam, MessageHandler fallback)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header) {
        // Both codes are compared as int: NM_CLICK, 0xFFFFFFFE in the unsigned header, matches an
        // entry holding -2.
        for (const NotifyMapEntry& entry : map)
            if (entry.code == static_cast<int>(header->code))
                return entry.handler(window, message, wParam, lParam);
    }
    return fallback(window, message, wParam, lParam);
}

void RegisterMessageEntries(std::span<RegisteredMessageEntry> map)
{
    for (RegisteredMessageEntry& entry : map)
        entry.message = RegisterWindowMessageW(entry.name);
}

LRESULT DispatchMessageMap(std::span<const MessageMapEntry> map, std::span<const RegisteredMessageEntry> registered,
                           HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A failed registration also leaves 0; without the test, WM_NULL, which is 0, would match such
    // an entry.
    for (const RegisteredMessageEntry& entry : registered)
        if (entry.message != 0 && entry.message == message)
            return entry.handler(window, message, wParam, lParam);
    return DispatchMessageMap(map, window, message, wParam, lParam);
}

LRESULT DispatchCommandMap(std::span<const CommandMapEntry> map, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam, MessageHandler fallback)
{
    // The high word is ignored, so a control's handler gets all its notification codes and must
    // tell them apart.
    for (const CommandMapEntry& entry : map)
        if (entry.command == LOWORD(wParam))
            return entry.handler(window, message, wParam, lParam);
    return fallback(window, message, wParam, lParam);
}
