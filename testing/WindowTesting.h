// Driving real windows in tests: a stand-in for the program's main window,
// pumping messages until something shows, and no remembered selection.
#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages until done() holds or milliseconds pass;
// returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 2000);
// Dispatches this thread's messages for the given time.
void PumpFor(DWORD milliseconds);

// The user goes to another program (a window of this test's process) and
// comes back to this window.
void VisitAnotherProgram(HWND back);

// Posts a tap on the menu bar's button with this command, as the mouse gives
// it; false when the bar has no such button.
bool TapMenuBarButton(HWND menuBar, UINT command);

// A visible window where the program's main window would be: over the
// device's visible desktop, less the menu bar, and in front.
HWND CreateDeviceMainWindow();

// Removes the selection and the texts that the index screen remembers between runs.
void RemoveRememberedValues();

// A requester in the test's own process: a message-only window that counts
// the return messages ("QuendraInteractReturn") it receives.
class ReturnCounter {
public:
    ReturnCounter();
    ~ReturnCounter();
    ReturnCounter(const ReturnCounter&) = delete;
    ReturnCounter& operator=(const ReturnCounter&) = delete;

    // The window as a request's wParam names it.
    WPARAM AsRequester() const { return reinterpret_cast<WPARAM>(window_); }
    int Received() const { return received_; }
    void Reset() { received_ = 0; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    int received_ = 0;
};
