// The program's entry: one instance per desktop, start-up in a fixed order,
// the message loop and the shutdown.
#include "companions/InstalledTitles.h"
#include "database/DatabaseFile.h"
#include "platform/Handheld.h"
#include "protocol/Protocol.h"
#include "requests/Requests.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "screens/ProgramState.h"
#include "screens/TermsOfUse.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"

namespace {

// How much of a search term the program keeps for its own search box at start-up.
constexpr size_t kInitialSearchLimit = 38;

struct StartupState {
    HINSTANCE instance = nullptr;
    bool initialSearchPending = false;
    std::wstring initialSearchText;
};

StartupState g_startup;

// Brings a window forward with the window it last made active.
void BringForward(HWND window)
{
    SetForegroundWindow(GetLastActivePopup(window));
}

// Hands the start's request to the instance that runs; the exit code when
// this start ends here, or 0 to go on starting.
int HandOver(HWND running, const StartRequest& request)
{
    if (request.kind == StartKind::Hidden) {
        ShowWindow(running, SW_HIDE);
        return kExitHandedOver;
    }
    if (request.kind == StartKind::Quit) {
        SendMessageW(running, WM_CLOSE, 0, 0);
        return kExitHandedOver;
    }
    if (request.kind == StartKind::Search) {
        BringForward(running);
        COPYDATASTRUCT data = {};
        data.cbData = static_cast<DWORD>((request.term.size() + 1) * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(request.term.c_str());
        SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    BringForward(running);
    ShowWindow(running, SW_SHOW);
    UpdateWindow(running);
    return kExitHandedOver;
}

// Brings the program up; the main window, or null when start-up failed.
HWND StartUp(RequestService& requests, int showCommand)
{
    ProgramState& program = requests.program;
    HWND main = CreateMainWindow(g_startup.instance, requests, WS_VISIBLE);
    if (!IsWindow(main))
        return nullptr;
    ShowWindow(main, showCommand);
    UpdateWindow(main);
    if (!OpenDatabase(program.database, main))
        return nullptr;
    RemoveLeftoverResultsFile(program);
    ShowTermsOfUse(main);
    if (!IsWindow(main))
        return main;  // the terms were declined: the quit message is on its way
    HWND index = CreateIndexScreen(main, program);
    if (g_startup.initialSearchPending) {
        g_startup.initialSearchPending = false;
        SetDlgItemTextW(index, IDC_SEARCH_BOX, g_startup.initialSearchText.c_str());
    }
    BeginCompanionStep();
    EndCompanionStep(RequestCompanionTitleLists(main, program.titles));
    return main;
}

int RunMessageLoop(HWND main)
{
    HACCEL accelerators = LoadAcceleratorsW(g_startup.instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!TranslateAcceleratorW(main, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t* commandLine, int showCommand)
{
    HWND running = FindWindowW(kMainWindowClass, nullptr);
    const StartRequest request = ReadCommandLine(commandLine);
    if (running)
        return HandOver(running, request);
    if (request.kind == StartKind::Quit)
        return kExitHandedOver;
    if (request.kind == StartKind::Search) {
        g_startup.initialSearchPending = true;
        g_startup.initialSearchText = request.term.substr(0, kInitialSearchLimit);
    }

    g_startup.instance = instance;
    if (!RegisterMainWindowClass(g_startup.instance))
        return kExitClassNotRegistered;
    // What the program holds while it runs; the database file is closed when it goes.
    ProgramDatabase database;
    ProgramState program(database);
    RequestService requests(program);
    HWND main = StartUp(requests, request.kind == StartKind::Hidden ? SW_HIDE : showCommand);
    if (!main)
        return kExitStartFailed;
    return RunMessageLoop(main);
}
