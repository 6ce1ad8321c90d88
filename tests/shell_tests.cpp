// The shell in-process: the command line, and the main window's sizing,
// search hand-over, hibernation and return to the index.
#include "database/DatabaseFile.h"
#include "database/LowMemory.h"
#include "database/RecordLayout.h"
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "platform/MessageMap.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "shell/CommandLine.h"
#include "screens/ScreenSupport.h"
#include "shell/MainWindow.h"
#include "tests/DatabaseFixture.h"
#include "tests/ProgramDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command line whose buffer starts with the given bytes.
std::wstring BytesAsCommandLine(const std::string& bytes)
{
    std::string padded = bytes;
    if (padded.size() % 2)
        padded += '\0';
    std::wstring line(padded.size() / 2, L'\0');
    memcpy(line.data(), padded.data(), padded.size());
    return line;
}

TEST(CommandLine, SwitchesOnlyInExactCase)
{
    struct Case {
        std::wstring line;
        StartKind kind;
        std::wstring term;
    } cases[] = {
        {L"", StartKind::Plain, L""},
        {kHiddenSwitch, StartKind::Hidden, L""},
        {kQuitSwitch, StartKind::Quit, L""},
        {L"/h", StartKind::Search, L"/h"},
        {L"/q", StartKind::Search, L"/q"},
        {L"/H ", StartKind::Search, L"/H "},
        {L"/Qx", StartKind::Search, L"/Qx"},
        {L"warfarin sodium", StartKind::Search, L"warfarin sodium"},
        {BytesAsCommandLine("IDMMCaf\xE9 au lait"), StartKind::Search, L"Caf\u00e9 au lait"},
        {BytesAsCommandLine("IDMM"), StartKind::Search, L""},
        {BytesAsCommandLine("IDMM" + std::string(60, 'x')), StartKind::Search, std::wstring(39, L'x')},
        {BytesAsCommandLine("IDMMab\0cd"), StartKind::Search, L"ab"},  // up to the first zero byte
        // Bytes that Windows-1252 leaves undefined still convert: the term is not dropped.
        {BytesAsCommandLine("IDMM\x81x\x8D"), StartKind::Search, L"\u0081x\u008D"},
        {BytesAsCommandLine("IDM"), StartKind::Search, BytesAsCommandLine("IDM")},  // no marker: a UTF-16 term
    };
    for (const Case& c : cases) {
        const StartRequest request = ReadCommandLine(c.line.c_str());
        EXPECT_EQ(request.kind, c.kind) << testing::PrintToString(c.line);
        EXPECT_EQ(request.term, c.term) << testing::PrintToString(c.line);
    }
    EXPECT_EQ(ReadCommandLine(nullptr).kind, StartKind::Plain);
}

// The main window of the program, created in the test's own process.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr))); }

    MainWindow() { DeleteProgramValue(kSearchStringValue); }
    ~MainWindow() override
    {
        SetMainWindowHandle(nullptr);
        if (IsWindow(main_))
            DestroyWindow(main_);
        SipShowIM(SIPF_DOCKED);
        DeleteProgramValue(kSearchStringValue);
    }

    void Create()
    {
        main_ = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(main_, nullptr);
        SetMainWindowHandle(main_);
    }

    ProgramValues values_;  // with the terms accepted, a return from another program shows nothing
    HWND main_ = nullptr;
};

TEST_F(MainWindow, TakesTheVisibleDesktopLessTheMenuBarWhileThePanelIsDown)
{
    struct Case {
        DWORD panel;
        int height;
    } cases[] = {
        {SIPF_DOCKED, DeviceScaled(kDeviceHeight - kTaskBarHeight) - GetSystemMetrics(SM_CYMENU)},
        {SIPF_ON | SIPF_DOCKED, DeviceScaled(kDeviceHeight - kTaskBarHeight) - GetSystemMetrics(SM_CYMENU) -
                                    DeviceScaled(kInputPanelHeight)},
    };
    for (const Case& c : cases) {
        SipShowIM(c.panel);
        Create();
        RECT place;
        GetWindowRect(main_, &place);
        const RECT desktop = DeviceDesktopRect();
        EXPECT_EQ(place.top, desktop.top) << c.panel;
        EXPECT_EQ(place.right - place.left, DeviceScaled(kDeviceWidth)) << c.panel;
        EXPECT_EQ(place.bottom - place.top, c.height) << c.panel;
        DestroyWindow(main_);
    }
}

TEST_F(MainWindow, CopyDataIsReadWithinItsSize)
{
    Create();
    std::wstring longText(3000, L'y');
    wchar_t unterminated[] = {L'a', L'b', L'c', L'd'};
    struct Case {
        const char* name;
        const void* data;
        DWORD size;
        std::wstring stored;
        bool structure = true;  // false: lParam holds no COPYDATASTRUCT at all
    } cases[] = {
        {"whole text", L"warfarin", 18, L"warfarin"},
        {"odd size: whole characters only", L"warfarin", 7, L"war"},
        {"no terminator within the size", unterminated, sizeof unterminated, L"abcd"},
        {"empty", L"", 0, L""},
        {"no data", nullptr, 10, L""},
        {"too long: cut at the limit", longText.c_str(), static_cast<DWORD>((longText.size() + 1) * 2),
         std::wstring(kCopyDataTextLimit, L'y')},
        {"no COPYDATASTRUCT: an empty text", nullptr, 0, L"", false},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT data = {0, c.size, const_cast<void*>(c.data)};
        SendMessageW(main_, WM_COPYDATA, 0, c.structure ? reinterpret_cast<LPARAM>(&data) : 0);
        EXPECT_EQ(ReadProgramString(kSearchStringValue), c.stored) << c.name;
    }
}

// Screens stacked over an index screen record the commands they get.
std::vector<std::string> g_commands;

LRESULT CALLBACK RecordingScreen(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        wchar_t name[32];
        GetWindowTextW(window, name, 32);
        g_commands.push_back(std::string(name, name + wcslen(name)) + " " + std::to_string(LOWORD(wParam)));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MainWindow, ReturnToIndexClosesTheUpperScreenFirst)
{
    EXPECT_EQ(ReturnToIndex(), nullptr);  // no main window yet
    Create();
    EXPECT_EQ(ReturnToIndex(), nullptr);  // no index screen
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = RecordingScreen;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RecordingScreen";
    RegisterClassW(&windowClass);
    auto open = [](const wchar_t* name, HWND parent, int id) {
        return CreateWindowExW(0, L"RecordingScreen", name, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    };
    HWND index = open(L"index", main_, IDC_INDEX_SCREEN);
    g_commands.clear();
    EXPECT_EQ(ReturnToIndex(), index);
    EXPECT_TRUE(g_commands.empty());

    HWND selections = open(L"selections", index, 0);
    open(L"analysis", selections, 0);
    EXPECT_EQ(ReturnToIndex(), index);
    const std::string returnCommand = std::to_string(ID_RETURN);
    EXPECT_EQ(g_commands, (std::vector<std::string>{"analysis " + returnCommand, "selections " + returnCommand}));
}

TEST_F(MainWindow, HibernationClosesTheDatabaseUntilTheNextActivation)
{
    TestDevice device;
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(R"({"updated": "2026-01-01",
        "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
        "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})"));
    Create();
    ASSERT_TRUE(OpenDatabase(main_));
    SendMessageW(main_, WM_HIBERNATE, 0, 0);
    EXPECT_FALSE(IsDatabaseOpen());
    // Even a deactivation reopens it.
    SendMessageW(main_, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(main_));
    EXPECT_TRUE(IsDatabaseOpen());
    CloseDatabase();
}

TEST_F(MainWindow, RequestAfterAFailedReopenTriesAgainQuietly)
{
    TestDevice device;
    Create();
    MessageBoxWatch boxes;
    SendMessageW(main_, WM_HIBERNATE, 0, 0);
    ReopenDatabaseForRequest(main_);  // nothing there yet: no box, still closed
    EXPECT_FALSE(IsDatabaseOpen());
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(R"({"updated": "2026-01-01",
        "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
        "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})"));
    ReopenDatabaseForRequest(main_);
    EXPECT_TRUE(IsDatabaseOpen());
    EXPECT_EQ(boxes.Shown().size(), 1u);
    CloseDatabase();
}

TEST_F(MainWindow, FailedReopenRetriesAfterAVisitToAnotherProgram)
{
    TestDevice device;
    Create();
    MessageBoxWatch boxes;
    SendMessageW(main_, WM_HIBERNATE, 0, 0);
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"No Database Installed");
    EXPECT_FALSE(IsDatabaseOpen());
    // Coming back from the program's own box does not ask again.
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(boxes.Shown().size(), 1u);

    // The card is back; the user went to another program and returns.
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(R"({"updated": "2026-01-01",
        "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
        "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})"));
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SendMessageW(main_, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(other));
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(other));
    EXPECT_TRUE(IsDatabaseOpen());
    EXPECT_EQ(boxes.Shown().size(), 1u);
    DestroyWindow(other);
    CloseDatabase();
}

}  // namespace
