#include "screens/ScreenStack.h"

#include <utility>

size_t ScreenStack::Find(HWND screen) const
{
    for (size_t position = 0; position < entries_.size(); ++position)
        if (entries_[position].screen == screen)
            return position;
    return entries_.size();
}

void ScreenStack::Push(HWND screen, HWND menuBar)
{
    entries_.push_back({screen, menuBar, {}});
}

void ScreenStack::SetMenuBar(HWND screen, HWND menuBar)
{
    const size_t position = Find(screen);
    if (position < entries_.size())
        entries_[position].menuBar = menuBar;
}

void ScreenStack::PopDownTo(size_t position, bool destroy)
{
    // Each entry leaves the stack before its windows go and its handlers run:
    // a handler that waits on another program may see a request that goes
    // back to the index screen, and finds the stack as the user sees it.
    while (entries_.size() > position) {
        Entry entry = std::move(entries_.back());
        entries_.pop_back();
        if (destroy && IsWindow(entry.screen))
            SendMessageW(entry.screen, WM_CLOSE, 0, 0);
        if (entry.menuBar && IsWindow(entry.menuBar))
            SendMessageW(entry.menuBar, WM_CLOSE, 0, 0);
        for (const ClosedHandler& handler : entry.whenClosed)
            handler();
    }
}

void ScreenStack::Close(HWND screen)
{
    const size_t position = Find(screen);
    if (position < entries_.size())
        PopDownTo(position, true);
}

HWND ScreenStack::ReturnToBottom()
{
    if (entries_.empty())
        return nullptr;
    PopDownTo(1, true);
    return entries_.front().screen;
}

void ScreenStack::CloseAll()
{
    PopDownTo(0, true);
}

void ScreenStack::Forget(HWND screen)
{
    const size_t position = Find(screen);
    if (position < entries_.size())
        PopDownTo(position, false);
}

void ScreenStack::WhenClosed(HWND screen, ClosedHandler handler)
{
    const size_t position = Find(screen);
    if (position < entries_.size())
        entries_[position].whenClosed.push_back(std::move(handler));
}
