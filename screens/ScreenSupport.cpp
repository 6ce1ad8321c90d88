#include "screens/ScreenSupport.h"

#include "platform/Handheld.h"
#include "resources/resource.h"

#include <string>

namespace {

constexpr wchar_t kErrorCaption[] = L"Error";
constexpr wchar_t kRegisterFailedText[] = L"Unable to Register window class: %s.";
constexpr wchar_t kMenuBarFailedText[] = L"Couldn't create menu bar";

}  // namespace

bool RegisterScreenClass(const wchar_t* className, WNDPROC procedure, bool& registered, HWND owner)
{
    if (registered)
        return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    registered = RegisterClassW(&windowClass) != 0;
    if (!registered) {
        std::wstring text = kRegisterFailedText;
        text.replace(text.find(L"%s"), 2, className);
        MessageBoxW(owner, text.c_str(), kErrorCaption, MB_OK);
    }
    return registered;
}

HWND CreateScreenWindow(const wchar_t* className, const wchar_t* title, HWND parent)
{
    RECT client = {};
    GetClientRect(parent, &client);
    return CreateWindowExW(0, className, title, WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND CreateScreenMenuBar(HWND screen, UINT resource)
{
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = screen;
    info.nToolBarId = resource;
    info.hInstRes = GetModuleHandleW(nullptr);
    if (!SHCreateMenuBar(&info)) {
        MessageBoxW(screen, kMenuBarFailedText, kErrorCaption, MB_OK);
        return nullptr;
    }
    CommandBar_AddBitmap(info.hwndMB, info.hInstRes, IDB_BUTTONS, BUTTON_IMAGE_COUNT, BUTTON_IMAGE_SIZE,
                         BUTTON_IMAGE_SIZE);
    return info.hwndMB;
}

void ShowScreen(HWND screen)
{
    BringWindowToTop(screen);
    ShowWindow(screen, SW_SHOW);
    UpdateWindow(screen);
}

void CloseScreen(HWND screen, HWND menuBar)
{
    SendMessageW(screen, WM_CLOSE, 0, 0);
    if (menuBar)
        SendMessageW(menuBar, WM_CLOSE, 0, 0);
}

HFONT BoldSystemFont()
{
    static HFONT font = [] {
        LOGFONTW description = {};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof description, &description);
        description.lfWeight = FW_BOLD;
        return CreateFontIndirectW(&description);
    }();
    return font;
}

const wchar_t* RiskLabel(uint32_t kind)
{
    static constexpr const wchar_t* labels[] = {L"", L" [X]", L" [D]", L" [C]", L" [B]", L" [A]", L"", L"", L""};
    return kind < std::size(labels) ? labels[kind] : L"";
}
