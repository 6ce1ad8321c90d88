/*
 * Runs the thread's message loop inside a test, draining the queue before each check of the
 * condition, so even a zero timeout gives one check.
 */
#include "tests/WindowTesting.h"

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds)
            return false;
        // Waking at least every 10 ms lets done() notice changes that bring no message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed < 10 ? milliseconds - elapsed : 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}
