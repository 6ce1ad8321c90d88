/*
 * Gives tests real windows and a message loop to drive them. PumpUntil is the base: it keeps this
 * thread's windows responsive while a condition is awaited, and PumpFor is the same loop with a
 * condition that never holds. Posted input, such as TapMenuBarButton's, takes effect only when the
 * test pumps afterwards.
 */
#include "testing/WindowTesting.h"

#include "platform/DeviceScreen.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"

#include <commctrl.h>

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Tested after the queue is drained and before the time is checked, so even 0 milliseconds
        // gives one test.
        if (done())
            return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds)
            return false;
        // Waits at most 10 ms, because a condition may come true without any message arriving
        // here; with 4 ms left it waits 4.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed < 10 ? milliseconds - elapsed : 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

void VisitAnotherProgram(HWND back)
{
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                                 nullptr, nullptr);
    SetForegroundWindow(other);
    PumpUntil([&] { return GetForegroundWindow() == other; });
    PumpFor(200);
    SetForegroundWindow(back);
    PumpFor(200);
    DestroyWindow(other);
}

bool TapMenuBarButton(HWND menuBar, UINT command)
{
    HWND toolbar = FindWindowExW(menuBar, nullptr, TOOLBARCLASSNAMEW, nullptr);
    const LRESULT index = SendMessageW(toolbar, TB_COMMANDTOINDEX, command, 0);
    RECT button = {};
    // The toolbar is checked as well as the index, since sending to a null window returns 0, which
    // would pass for a valid index.
    if (!toolbar || index < 0 || !SendMessageW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&button)))
        return false;
    // The button's centre in toolbar coordinates: edges 10 and 50 give 30.
    const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    PostMessageW(toolbar, WM_MOUSEMOVE, 0, at);
    PostMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(toolbar, WM_LBUTTONUP, 0, at);
    return true;
}

HWND CreateDeviceMainWindow()
{
    constexpr wchar_t kClass[] = L"TestMain";
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kClass;
    // On later calls this fails because the class exists already, and the window is made from the
    // first registration.
    RegisterClassW(&windowClass);
    const RECT desktop = DeviceDesktopRect();
    HWND main = CreateWindowExW(0, kClass, L"Main", WS_POPUP | WS_VISIBLE, desktop.left, desktop.top,
                                desktop.right - desktop.left, desktop.bottom - desktop.top - GetSystemMetrics(SM_CYMENU),
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    SetForegroundWindow(main);
    return main;
}

void RemoveRememberedValues()
{
    for (const wchar_t* value : {kSavedItemArrayValue, kSavedItemStringValue, kSearchStringValue})
        DeleteProgramValue(value);
}

ReturnCounter::ReturnCounter()
{
    // Registered once, however many counters are made.
    static const ATOM windowClass = [] {
        WNDCLASSW counter = {};
        counter.lpfnWndProc = Proc;
        counter.hInstance = GetModuleHandleW(nullptr);
        counter.lpszClassName = L"test-return-counter";
        return RegisterClassW(&counter);
    }();
    window_ = CreateWindowExW(0, MAKEINTATOM(windowClass), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // Set only after creation, so messages sent during creation find a null pointer; Proc checks
    // for that. The window keeps this object's address, hence no copying.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ReturnCounter::~ReturnCounter()
{
    DestroyWindow(window_);
}

LRESULT CALLBACK ReturnCounter::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT returnMessage = RegisterWindowMessageW(kReturnMessage);
    if (message == returnMessage)
        if (auto* counter = reinterpret_cast<ReturnCounter*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            ++counter->received_;
    return DefWindowProcW(window, message, wParam, lParam);
}
