// The screens on show, from the index screen at the bottom to the one on top,
// each with its menu bar. Each screen is a child window of the one beneath
// it; the stack only records them, and closes them top down, each with its
// bar, whichever way the user or another program goes back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

class ScreenStack {
public:
    using ClosedHandler = std::function<void()>;

    ScreenStack() = default;
    ScreenStack(const ScreenStack&) = delete;
    ScreenStack& operator=(const ScreenStack&) = delete;

    // Records a screen opened over the top one, with its menu bar (null when it has none).
    void Push(HWND screen, HWND menuBar);
    // Gives a screen on the stack the menu bar made for it after it opened.
    void SetMenuBar(HWND screen, HWND menuBar);
    // Closes screen and every screen above it, top down, each window before
    // its menu bar; nothing for a screen not on the stack.
    void Close(HWND screen);
    // Closes every screen over the bottom one; the bottom screen (the index
    // screen), or null when the stack is empty.
    HWND ReturnToBottom();
    // Closes every screen, the bottom one too: the program's end.
    void CloseAll();
    // A screen's window is being destroyed, however: it leaves the stack with
    // the screens above it (its children, going with it), and their menu bars close.
    void Forget(HWND screen);
    // Runs handler once, right after screen has left the stack, whichever way it left.
    void WhenClosed(HWND screen, ClosedHandler handler);

    size_t Depth() const { return entries_.size(); }
    HWND ScreenAt(size_t position) const { return entries_[position].screen; }
    HWND MenuBarAt(size_t position) const { return entries_[position].menuBar; }
    HWND Top() const { return entries_.empty() ? nullptr : entries_.back().screen; }
    HWND Bottom() const { return entries_.empty() ? nullptr : entries_.front().screen; }

private:
    struct Entry {
        HWND screen = nullptr;
        HWND menuBar = nullptr;
        std::vector<ClosedHandler> whenClosed;
    };

    // The position of screen, or Depth() when it is not on the stack.
    size_t Find(HWND screen) const;
    // Takes the entries from position up off the stack, top down: each screen
    // destroyed when destroy says so, then its bar closed, then its handlers run.
    void PopDownTo(size_t position, bool destroy);

    std::vector<Entry> entries_;
};
