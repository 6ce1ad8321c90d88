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
#include "screens/ScreenSupport.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/TestProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command line whose buffer starts with the given bytes.
std::wstring BytesAsCommandLine(const std::string& bytes)
{
    // An odd byte count gets a zero byte added, since the wide string holds whole two-byte
    // characters and the last byte would otherwise be lost. "IDM" becomes the four bytes I, D, M,
    // 0 and so two characters, 0x4449 and 0x004D.
    std::string padded = bytes;
    if (padded.size() % 2)
        padded += '\0';
    std::wstring line(padded.size() / 2, L'\0');
    memcpy(line.data(), padded.data(), padded.size());
    return line;
}

TEST(CommandLine, SwitchesOnlyInExactCase)
{
    // The switches count only when they are the whole line in their exact case: "/H " with a
    // trailing space and "/Qx" are searches, passed on unchanged. After the four bytes "IDMM" the
    // rest is read as single-byte text, so 60 letters x arrive as 64 bytes and the term is cut to
    // 39 characters.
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
        // PrintToString shows control and other unprintable characters as escapes, so a failing
        // row made of packed bytes can still be told from the others.
        EXPECT_EQ(request.kind, c.kind) << testing::PrintToString(c.line);
        EXPECT_EQ(request.term, c.term) << testing::PrintToString(c.line);
    }
    EXPECT_EQ(ReadCommandLine(nullptr).kind, StartKind::Plain);
}

// The main window of the program, created in the test's own process.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr))); }

    // values_ is built before this body runs, so the deletion works on the values the test will
    // use. A search text left over from earlier would otherwise look like one stored by the
    // window.
    MainWindow() { DeleteProgramValue(kSearchStringValue); }
    ~MainWindow() override
    {
        // The program object outlives the test, so its window handle is cleared first; the next
        // test must not find a destroyed window there.
        TestProgram().mainWindow = nullptr;
        // The check covers a test that never called Create, where main_ is null, and the sizing
        // test, which has already destroyed its window.
        if (IsWindow(main_))
            DestroyWindow(main_);
        // SIPF_DOCKED without SIPF_ON puts the input panel down again. The sizing test ends with
        // it up, which would change the height of the windows made after it.
        SipShowIM(SIPF_DOCKED);
        DeleteProgramValue(kSearchStringValue);
    }

    void Create()
    {
        main_ = CreateTestMainWindow(WS_VISIBLE);
        // A failed ASSERT returns from Create only, not from the test that called it; main_ is
        // then null.
        ASSERT_NE(main_, nullptr);
    }

    ProgramValues values_;  // with the terms accepted, a return from another program shows nothing
    HWND main_ = nullptr;
};

TEST_F(MainWindow, TakesTheVisibleDesktopLessTheMenuBarWhileThePanelIsDown)
{
    // The panel's height is taken off only when SIPF_ON is set. The menu bar's height comes off in
    // both rows, and it is not scaled here because GetSystemMetrics gives it in real pixels.
    struct Case {
        DWORD panel;
        int height;
    } cases[] = {
        {SIPF_DOCKED, DeviceScaled(kDeviceHeight - kTaskBarHeight) - GetSystemMetrics(SM_CYMENU)},
        {SIPF_ON | SIPF_DOCKED, DeviceScaled(kDeviceHeight - kTaskBarHeight) - GetSystemMetrics(SM_CYMENU) -
                                    DeviceScaled(kInputPanelHeight)},
    };
    for (const Case& c : cases) {
        // The panel is set before the window is made, because the test reads the size the window
        // has straight after creation and sends it no later notice of a change.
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
    // Filled character by character, the array has no terminating zero, so only the size of 8
    // bytes tells the reader to stop after "abcd".
    wchar_t unterminated[] = {L'a', L'b', L'c', L'd'};
    // Sizes are in bytes: "warfarin" with its terminator is (8 + 1) * 2 = 18. A size of 7 covers
    // three whole characters and half of a fourth, so "war" is stored.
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
        // SendMessageW returns only after the window has handled the text, so the stored value can
        // be read at once. Each row overwrites the one before it, which lets the rows expecting an
        // empty text show that the old text was replaced.
        SendMessageW(main_, WM_COPYDATA, 0, c.structure ? reinterpret_cast<LPARAM>(&data) : 0);
        EXPECT_EQ(ReadProgramString(kSearchStringValue), c.stored) << c.name;
    }
}

// Screens and menu bars that record, by their titles, being closed.
std::vector<std::string> g_closed;

LRESULT CALLBACK RecordingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only WM_CLOSE is recorded, and DefWindowProcW then destroys the window. A window destroyed
    // directly gets no WM_CLOSE and leaves no entry, which is how the test tells the two ways
    // apart.
    if (message == WM_CLOSE) {
        wchar_t name[32];
        GetWindowTextW(window, name, 32);
        g_closed.push_back(std::string(name, name + wcslen(name)));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MainWindow, ReturnToIndexClosesEveryScreenAboveTheIndexTopDownEachBeforeItsBar)
{
    ScreenStack& stack = TestProgram().screens;
    EXPECT_EQ(ReturnToIndex(TestProgram()), nullptr);  // no index screen yet
    Create();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = RecordingWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RecordingWindow";
    RegisterClassW(&windowClass);
    // A screen over parent with a bar of its own, pushed as OpenScreen does.
    auto open = [&stack](const std::string& name, HWND parent) {
        const std::wstring title(name.begin(), name.end());
        // Each screen is a child of the one below it, so destroying a screen takes those above it
        // along. The bar is a popup without an owner and stays until it is closed by itself.
        HWND screen = CreateWindowExW(0, L"RecordingWindow", title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                      parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        HWND bar = CreateWindowExW(0, L"RecordingWindow", (title + L" bar").c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        stack.Push(screen, bar);
        return screen;
    };
    g_closed.clear();
    HWND index = open("index", main_);
    EXPECT_EQ(ReturnToIndex(TestProgram()), index);
    EXPECT_TRUE(g_closed.empty());

    HWND selections = open("selections", index);
    HWND analysis = open("analysis", selections);
    open("monograph", analysis);
    // The callback belongs to the analysis screen and is expected after both that screen and its
    // bar have closed, but before the selections screen below begins to close.
    stack.WhenClosed(analysis, [] { g_closed.push_back("analysis answered"); });
    EXPECT_EQ(ReturnToIndex(TestProgram()), index);
    EXPECT_EQ(g_closed, (std::vector<std::string>{"monograph", "monograph bar", "analysis", "analysis bar",
                                                  "analysis answered", "selections", "selections bar"}));
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_FALSE(IsWindow(selections));

    // A screen destroyed some other way leaves with those above it, and their bars close.
    selections = open("selections", index);
    open("analysis", selections);
    g_closed.clear();
    // Forget comes before the window is destroyed and closes the bars of both screens, the upper
    // one first. DestroyWindow then removes selections and its child analysis without a WM_CLOSE,
    // so only the two bars appear in the list.
    stack.Forget(selections);
    DestroyWindow(selections);
    EXPECT_EQ(g_closed, (std::vector<std::string>{"analysis bar", "selections bar"}));
    EXPECT_EQ(stack.Top(), index);

    // The program's end closes the index screen too.
    g_closed.clear();
    stack.CloseAll();
    EXPECT_EQ(g_closed, (std::vector<std::string>{"index", "index bar"}));
    EXPECT_EQ(stack.Depth(), 0u);
}

TEST_F(MainWindow, HibernationClosesTheDatabaseUntilTheNextActivation)
{
    TestDevice device;
    // The file has to be in place before OpenDatabase, and it stays there during hibernation so
    // that the activation can open it again.
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(R"({"updated": "2026-01-01",
        "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
        "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})"));
    Create();
    ASSERT_TRUE(OpenDatabase(TestDatabase(), main_));
    SendMessageW(main_, WM_HIBERNATE, 0, 0);
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    // Even a deactivation reopens it.
    SendMessageW(main_, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(main_));
    EXPECT_TRUE(IsDatabaseOpen(TestDatabase()));
    // The database object is shared between tests, so it is closed here for the next one to start
    // without an open database.
    CloseDatabase(TestDatabase());
}

TEST_F(MainWindow, RequestAfterAFailedReopenTriesAgainQuietly)
{
    TestDevice device;
    Create();
    MessageBoxWatch boxes;
    // The device holds no database file yet, so every attempt to reopen after this message fails
    // until the test writes one.
    SendMessageW(main_, WM_HIBERNATE, 0, 0);
    ReopenDatabaseQuietly(TestDatabase(), main_);  // nothing there yet: no box, still closed
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    // An activation does report the failure, with one box. The later quiet request must still try
    // again in spite of that failure, and the box count must stay at 1.
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(R"({"updated": "2026-01-01",
        "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
        "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})"));
    ReopenDatabaseQuietly(TestDatabase(), main_);
    EXPECT_TRUE(IsDatabaseOpen(TestDatabase()));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    CloseDatabase(TestDatabase());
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
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    // Coming back from the program's own box does not ask again.
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(boxes.Shown().size(), 1u);

    // The card is back; the user went to another program and returns.
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(R"({"updated": "2026-01-01",
        "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
        "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})"));
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // lParam names the other window of the switch. Leaving for a window that is not the program's
    // own is what allows a new attempt on return; the activation above, with no other window
    // named, did not.
    SendMessageW(main_, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(other));
    SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(other));
    EXPECT_TRUE(IsDatabaseOpen(TestDatabase()));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    DestroyWindow(other);
    CloseDatabase(TestDatabase());
}

}  // namespace
