#include "shell/MainWindow.h"

#include "companions/InstalledTitles.h"
#include "platform/Handheld.h"
#include "platform/MessageMap.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "requests/Requests.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "screens/TermsOfUse.h"

#include <commctrl.h>

#include <string>

namespace {

// What the main window keeps between messages.
struct MainWindowState {
    SHACTIVATEINFO activateInfo = {};
    bool termsRecheckPending = false;
    // Start-up's companion step: while it runs, and then until the companion it
    // showed has taken the activation, one activation lost to it is expected.
    bool companionStepRunning = false;
    bool companionActivationExpected = false;
    HWND shownCompanion = nullptr;
};

MainWindowState g_main;

// The request service that the program's entry handed to its main window,
// kept in the window's user data; through it, the program's state.
RequestService& ServiceOf(HWND window)
{
    return *reinterpret_cast<RequestService*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

ProgramState& ProgramOf(HWND window)
{
    return ServiceOf(window).program;
}

// WM_CREATE: the window takes the visible desktop, less the menu bar while the input panel is down.
LRESULT OnCreate(HWND window, UINT, WPARAM, LPARAM lParam)
{
    const CREATESTRUCTW& creation = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation.lpCreateParams));
    g_main.activateInfo = {};
    g_main.companionStepRunning = false;
    g_main.companionActivationExpected = false;
    g_main.shownCompanion = nullptr;
    g_main.activateInfo.cbSize = sizeof(SHACTIVATEINFO);
    SIPINFO sip = {};
    sip.cbSize = sizeof sip;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    const RECT& desktop = sip.rcVisibleDesktop;
    int height = desktop.bottom - desktop.top;
    if ((sip.fdwFlags & (SIPF_ON | SIPF_DOCKED)) != (SIPF_ON | SIPF_DOCKED))
        height -= GetSystemMetrics(SM_CYMENU);
    // On the desktop the default position is not the device screen: move there too.
    SetWindowPos(window, nullptr, desktop.left, desktop.top, desktop.right - desktop.left, height, SWP_NOZORDER);
    return 0;
}

// WM_SIZE: the index screen fills the client area.
LRESULT OnSize(HWND window, UINT, WPARAM, LPARAM)
{
    RECT client;
    GetClientRect(window, &client);
    if (HWND index = GetDlgItem(window, IDC_INDEX_SCREEN))
        SetWindowPos(index, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER);
    return 0;
}

// WM_PAINT: the title, seen only while no index screen covers the window.
LRESULT OnPaint(HWND window, UINT, WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    DrawTextW(dc, kMainWindowTitle, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
    return 0;
}

// WM_SETTINGCHANGE: follow the visible desktop as the input panel comes and goes.
LRESULT OnSettingChange(HWND window, UINT, WPARAM wParam, LPARAM lParam)
{
    return SHHandleWMSettingChange(window, wParam, lParam, &g_main.activateInfo);
}

bool IsOwnWindow(HWND window, HWND main)
{
    return window && (window == main || GetWindow(window, GW_OWNER) == main);
}

// Whether this is the activation that start-up's companion step takes: true
// once only. While the step runs, the companion is what takes it; afterwards,
// a window of the companion's process. A window of another thread may come as
// null: the foreground window then says where the activation went.
bool TakenByShownCompanion(HWND gaining)
{
    if (!g_main.companionActivationExpected)
        return false;
    if (!g_main.companionStepRunning) {
        const HWND taker = gaining ? gaining : GetForegroundWindow();
        DWORD companionProcess = 0;
        DWORD takerProcess = 0;
        GetWindowThreadProcessId(g_main.shownCompanion, &companionProcess);
        if (taker)
            GetWindowThreadProcessId(taker, &takerProcess);
        if (companionProcess == 0 || companionProcess != takerProcess)
            return false;
    }
    g_main.companionActivationExpected = false;
    return true;
}

// WM_ACTIVATE: reopen a database closed for low memory, and recheck the terms
// after a visit to another program. Neither the terms dialog's own time on
// screen nor the companion that start-up showed counts as such a visit: the
// terms just accepted would come back at the next click.
LRESULT OnActivate(HWND window, UINT, WPARAM wParam, LPARAM lParam)
{
    ProgramState& program = ProgramOf(window);
    TakeReopenedDatabase(program, ReopenOnActivation(program.database, window));
    SHHandleWMActivate(window, wParam, lParam, &g_main.activateInfo, 0);
    if (g_main.termsRecheckPending) {
        g_main.termsRecheckPending = false;
        ShowTermsOfUse(window);
    }
    const HWND gaining = reinterpret_cast<HWND>(lParam);
    if (LOWORD(wParam) == WA_INACTIVE && !IsOwnWindow(gaining, window)) {
        if (!TermsOfUseShowing() && !TakenByShownCompanion(gaining))
            g_main.termsRecheckPending = true;
        RetryReopenOnReturn(program.database);
    }
    return 0;
}

// WM_COMMAND: Ctrl+Q ends the program; no other command is the main window's.
LRESULT OnCommand(HWND window, UINT, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == ID_QUIT) {
        SendMessageW(window, WM_CLOSE, 0, 0);
        PostQuitMessage(0);
    }
    return 0;
}

// WM_DESTROY: every screen closes, top down, each with its menu bar (the
// index screen stores the selection and the search text); then the message
// loop ends and the input panel goes away.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    if (GetWindowLongPtrW(window, GWLP_USERDATA))
        ProgramOf(window).screens.CloseAll();
    PostQuitMessage(0);
    SipShowIM(SIPF_DOCKED);
    return 0;
}

// WM_ENDSESSION: at log-off or shut-down the process ends without its windows
// being destroyed, so the index screen's selection and search text are stored now.
LRESULT OnEndSession(HWND window, UINT, WPARAM wParam, LPARAM)
{
    if (wParam && GetDlgItem(window, IDC_INDEX_SCREEN))
        StoreRememberedValues();
    return 0;
}

// The text of another program's WM_COPYDATA, read within its size: up to the
// first NUL, over whole characters only, at most kCopyDataTextLimit of them.
std::wstring CopyDataText(const COPYDATASTRUCT* data)
{
    if (!data || !data->lpData)
        return {};
    const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
    size_t length = 0;
    const size_t characters = data->cbData / sizeof(wchar_t);
    while (length < characters && length < kCopyDataTextLimit && text[length])
        ++length;
    return std::wstring(text, length);
}

// WM_COPYDATA: a search text from a second start of the program.
LRESULT OnCopyData(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND index = ReturnToIndex(ProgramOf(window));
    if (index)
        SetForegroundWindow(index);
    const std::wstring text = CopyDataText(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (!WriteProgramText(kSearchStringValue, text))
        return 0;
    return HandleSearchRequest(ServiceOf(window), window, message, wParam, lParam);
}

// WM_HIBERNATE: give the memory of the mapped database back until the next
// activation; the screens stay as they are.
LRESULT OnHibernate(HWND window, UINT, WPARAM, LPARAM)
{
    GiveBackDatabase(ProgramOf(window));
    return 0;
}

// The requests of other programs, served by the request service.
LRESULT OnSearchRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleSearchRequest(ServiceOf(window), window, message, wParam, lParam);
}

LRESULT OnAnalyzeRequestNoUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleAnalyzeRequestNoUI(ServiceOf(window), window, message, wParam, lParam);
}

LRESULT OnAnalyzeRequestUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleAnalyzeRequestUI(ServiceOf(window), window, message, wParam, lParam);
}

LRESULT OnDetailRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleDetailRequest(ServiceOf(window), window, message, wParam, lParam);
}

// A companion's answer: its list of installed titles has changed.
LRESULT OnCompanionReturn(HWND window, UINT, WPARAM, LPARAM)
{
    RebuildInstalledTitles(ProgramOf(window).titles);
    return 1;
}

constexpr MessageMapEntry kMainMessageMap[] = {
    {WM_ACTIVATE, OnActivate},
    {WM_CREATE, OnCreate},
    {WM_COMMAND, OnCommand},
    {WM_PAINT, OnPaint},
    {WM_DESTROY, OnDestroy},
    {WM_COPYDATA, OnCopyData},
    {WM_HIBERNATE, OnHibernate},
    {WM_SETTINGCHANGE, OnSettingChange},
    {WM_SIZE, OnSize},
    {WM_ENDSESSION, OnEndSession},
};

// The messages shared with other programs, numbered when they are registered at start-up.
RegisteredMessageEntry g_sharedMessageMap[] = {
    {kSearchMessage, OnSearchRequest},
    {kAnalyzeNoUIMessage, OnAnalyzeRequestNoUI},
    {kDetailMessage, OnDetailRequest},
    {kReaderReturnMessage, OnCompanionReturn},
    {kAnalyzeReturnMessage, OnCompanionReturn},
    {kAnalyzeUIMessage, OnAnalyzeRequestUI},
};

}  // namespace

void RegisterSharedMessages()
{
    RegisterMessageEntries(g_sharedMessageMap);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMainMessageMap, g_sharedMessageMap, window, message, wParam, lParam);
}

bool RegisterMainWindowClass(HINSTANCE instance)
{
    RegisterSharedMessages();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_INTERACT));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kMainWindowClass;
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    return true;
}

HWND CreateMainWindow(HINSTANCE instance, RequestService& requests, DWORD style)
{
    HWND main = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &requests);
    if (main)
        requests.program.mainWindow = main;
    return main;
}

void BeginCompanionStep()
{
    g_main.companionStepRunning = true;
    g_main.companionActivationExpected = true;
}

void EndCompanionStep(HWND shown)
{
    g_main.companionStepRunning = false;
    g_main.shownCompanion = shown;
    if (!shown)
        g_main.companionActivationExpected = false;
}
