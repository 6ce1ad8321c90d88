// The companion programs: the installed titles read from registry values of
// the test's own, the titles drop-down, and the hand-off to the demonstration
// companion, started from the test device folder under the names of the real
// ones. What a companion saw is read from its log, companion.log in its folder.
#include "companions/Companions.h"
#include "companions/InstalledTitles.h"
#include "database/RecordLayout.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "shell/MainWindow.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"
#include "tools/WholeFile.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Milliseconds. An upper bound for slow process starts rather than a delay: WaitForSingleObject,
// for one, returns as soon as the process has ended.
constexpr DWORD kWait = 15000;
// The calculator program's description carries no file name, so the tests choose this one, copy
// the demonstration companion under it and record it in the registry.
constexpr wchar_t kCalculatorFile[] = L"OrviCalc.exe";

// The machine-wide key, used below HKEY_LOCAL_MACHINE, that holds the installed flag and the
// install folder.
std::wstring AppsKey(const CompanionProgram& companion)
{
    return std::wstring(kAppsKeyPrefix) + companion.displayName;
}

// The per-user key, used below HKEY_CURRENT_USER, through which the program and a companion
// exchange the search text and the database file.
std::wstring CompanionKey(const CompanionProgram& companion)
{
    return std::wstring(kCompanionKeyPrefix) + companion.shortName;
}

// A subkey of the companion's own key, so deleting that key's tree takes the stored titles with
// it.
std::wstring TitlesKey(const CompanionProgram& companion)
{
    return CompanionKey(companion) + L"\\" + kInstalledBooksKey;
}

// The size is in bytes and is written as given, which lets a test store values of the wrong type
// or length, or without a terminating zero. Missing parent keys are created on the way. A failed
// assertion returns from this helper only; the calling test goes on.
void SetValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(opened, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(opened);
}

void SetNumber(HKEY root, const std::wstring& key, const std::wstring& name, DWORD number)
{
    SetValue(root, key, name, REG_DWORD, &number, sizeof(number));
}

void SetText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text)
{
    // The stored size includes the terminating zero: "2" takes 4 bytes, two characters of two
    // bytes each.
    SetValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// A text value, or "(none)" when it cannot be read.
std::wstring ReadText(const std::wstring& key, const wchar_t* name)
{
    wchar_t text[1024] = L"";
    DWORD size = sizeof(text);
    // RRF_RT_REG_SZ turns down other value types, and RegGetValueW adds a missing terminating
    // zero. An absent key, an absent value, another type and a text too long for the buffer
    // therefore all give "(none)", which the tests use to show that a value was removed or was not
    // written.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(none)";
    return text;
}

// Results are ignored because a key that is not there is the usual case. Deleting the tree also
// removes subkeys, such as the stored titles.
void RemoveCompanionValues()
{
    for (const CompanionProgram* companion : {&kReaderProgram, &kAnalyzeProgram, &kCalculatorProgram})
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, AppsKey(*companion).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCalculatorKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, CompanionKey(kReaderProgram).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, CompanionKey(kAnalyzeProgram).c_str());
}

// Without a folder only the flag is written. That is enough for a companion's titles to be listed,
// but a test that starts the companion must give the folder as well.
void MarkInstalled(const CompanionProgram& companion, const std::wstring& folder = L"")
{
    SetNumber(HKEY_LOCAL_MACHINE, AppsKey(companion), kInstalledValue, 1);
    if (!folder.empty())
        SetText(HKEY_LOCAL_MACHINE, AppsKey(companion), kInstallDirValue, folder);
}

// One title as a companion records it; both texts are stored under the same number.
struct StoredTitle {
    std::wstring title;
    std::wstring file;
};

// Writes the count and then the numbered pairs, counting from 0: two titles give a count of 2 and
// the numbers 0 and 1. An empty list writes a count of 0 and no texts. Pairs left from an earlier,
// longer list are not deleted; only the count leaves them out.
void StoreTitles(const CompanionProgram& companion, const std::vector<StoredTitle>& titles)
{
    SetNumber(HKEY_CURRENT_USER, TitlesKey(companion), kTitleCountValue, static_cast<DWORD>(titles.size()));
    for (size_t n = 0; n < titles.size(); ++n) {
        SetText(HKEY_CURRENT_USER, TitlesKey(companion), kTitleValuePrefix + std::to_wstring(n), titles[n].title);
        SetText(HKEY_CURRENT_USER, TitlesKey(companion), kTitleFileValuePrefix + std::to_wstring(n), titles[n].file);
    }
}

struct MenuEntry {
    UINT command;
    std::wstring text;
    // Lets EXPECT_EQ compare whole menus, so that the command, the text and the order of the
    // entries must all agree.
    bool operator==(const MenuEntry&) const = default;
};

// A menu's entries, in order.
std::vector<MenuEntry> EntriesOf(HMENU menu)
{
    std::vector<MenuEntry> entries;
    // An invalid menu handle gives a count of -1, so the loop does not run and the result is
    // empty.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = L"";
        // MF_BYPOSITION is needed because i is a position; without it the call would look for a
        // command with that number. Texts are cut at 127 characters.
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        entries.push_back({GetMenuItemID(menu, i), text});
    }
    return entries;
}

// The item's name contains blanks, so the tap-and-hold test also shows that such a name reaches
// the companion's command line whole.
const char kOneItemDatabase[] = R"({"updated": "2026-01-01",
  "items": [{"name": "Acetyl salicylic acid", "code": "ASA", "entity": "a"}],
  "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})";

// The program's main window with the index screen in it, over a one-item
// database, as the program makes them. The terms count as accepted: a main
// window activated after another one's end would show them again.
class ProgramWindows {
public:
    ProgramWindows() : image_(BuildTestDatabase(kOneItemDatabase))
    {
        // The class has to be registered before a window of it can be created, and the index
        // screen in turn needs the main window as its parent.
        EXPECT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr)));
        main_ = CreateTestMainWindow(WS_VISIBLE);
        screen_ = CreateIndexScreen(main_, TestProgram());
        EXPECT_NE(screen_, nullptr);
    }
    ~ProgramWindows()
    {
        // Runs before the members are destroyed, so the windows go while the database image and
        // the program values still exist.
        DestroyWindow(main_);
        MSG quit;
        // If it stayed in the queue, WM_QUIT would end the next message loop on this thread, which
        // may belong to a later test.
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // posted by the main window's end
    }
    // A copy would destroy the same main window a second time.
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    HWND Main() const { return main_; }
    HWND Screen() const { return screen_; }

    // The index screen's menu bar: the one owned by the main window.
    HWND MenuBar() const
    {
        // With no parent given, FindWindowExW walks the top-level windows of the class, each call
        // going on after the bar found before. The owner tells this screen's bar from others of
        // the same class, and the walk ends with null when none matches.
        for (HWND bar = nullptr; (bar = FindWindowExW(nullptr, bar, L"MenuBar", nullptr)) != nullptr;)
            if (GetWindow(bar, GW_OWNER) == main_)
                return bar;
        return nullptr;
    }

    // Entries of the titles drop-down as the index screen fills it when the
    // menu bar announces it: a menu that holds a single separator.
    std::vector<MenuEntry> FillTitles(bool& destroyed) const
    {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        // Sent rather than posted, so the index screen has filled or destroyed the menu by the
        // time the call returns.
        SendMessageW(screen_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(ID_TITLES, 0));
        // Afterwards the handle is valid only if the screen kept the menu. A kept menu belongs to
        // this function, which reads and destroys it; a destroyed one must not be touched again,
        // so the result is then empty.
        destroyed = !IsMenu(menu);
        if (destroyed)
            return {};
        std::vector<MenuEntry> entries = EntriesOf(menu);
        DestroyMenu(menu);
        return entries;
    }

private:
    // Declared before the image and the window handles, so it is made first and destroyed last.
    ProgramValues values_;
    GuardedDatabaseImage image_;
    HWND main_ = nullptr;
    HWND screen_ = nullptr;
};

// The demonstration companion, as built.
std::wstring DemoPath()
{
    // The macro has to be a string literal, since the drive is joined to it at compile time. The
    // loop below turns its slashes into the backslashes used in Windows paths.
    std::wstring path = L"Z:" COMPANION_DEMO_EXE_PATH;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Resolves a path against the current directory without asking whether it exists. With D:\dev as
// the current directory, "Apps\Demo" becomes "D:\dev\Apps\Demo" and "\" becomes "D:\".
std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH] = L"";
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The log lines of the demonstration companion in this folder of the device.
std::vector<std::wstring> LogOf(const std::wstring& folder)
{
    std::vector<std::wstring> lines;
    std::wstring path = FullPath(folder);
    // The full path of a root already ends in a backslash, while that of "Apps\Demo" does not.
    if (path.back() != L'\\')
        path += L'\\';
    std::wstring text;
    // No log means no lines, and the tests read that as a companion that was not started in this
    // folder.
    if (!ReadWholeFile(path + L"companion.log", text))
        return lines;
    // Only lines ended by a line feed are taken, because the companion may be writing while the
    // log is read. From "started []" with its line feed followed by "search fi", one line results;
    // the second is picked up by a later reading.
    for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Waits until the log in folder holds this many lines; its lines.
std::vector<std::wstring> WaitForLog(const std::wstring& folder, size_t lines)
{
    // A timeout is not reported here. The lines found so far are returned, and the caller's
    // comparison then fails showing them. The log may also hold more lines than were waited for.
    PumpUntil([&] { return LogOf(folder).size() >= lines; }, kWait);
    return LogOf(folder);
}

// The ground shared by the companion tests: registry values, the program's title list and a device
// folder. All of them outlive a single test unless cleared, so both the constructor and the
// destructor clear the values and the list.
class Companions : public ::testing::Test {
protected:
    Companions()
    {
        // Cleared at the start too, since a run that was cut short leaves its values in the
        // registry.
        RemoveCompanionValues();
        TestProgram().titles.clear();
    }
    ~Companions() override
    {
        // The companions are closed in the destructor's body, before the device member is
        // destroyed: Windows does not delete the file of a running program, so its folder would
        // stay.
        for (const wchar_t* windowClass : {kReaderProgram.windowClass, kAnalyzeProgram.windowClass, L"OrviCalcDemo"})
            CloseDemo(windowClass);
        TestProgram().titles.clear();
        RemoveCompanionValues();
    }

    // A copy of the demonstration companion under its name in folder,
    // recorded as installed there; the folder's full path.
    std::wstring InstallDemo(const CompanionProgram& companion, const std::wstring& folder)
    {
        device_.MakeDirectory(folder);
        // An empty programFile marks the calculator, whose file name comes from the registry
        // instead.
        const std::wstring file = companion.programFile[0] ? companion.programFile : kCalculatorFile;
        EXPECT_TRUE(CopyFileW(DemoPath().c_str(), (FullPath(folder) + L"\\" + file).c_str(), FALSE));
        MarkInstalled(companion, FullPath(folder));
        // The calculator gets its file name recorded. The others get an old search text, so a test
        // can tell the three outcomes apart: "stale" means nothing was written, "(none)" means the
        // value was removed, and anything else is the new text.
        if (!companion.programFile[0])
            SetText(HKEY_LOCAL_MACHINE, kCalculatorKey, kCalculatorFileValue, kCalculatorFile);
        else
            SetText(HKEY_CURRENT_USER, CompanionKey(companion), kSearchStringValue, L"stale");
        return FullPath(folder);
    }

    // Starts the installed demonstration companion as a person would; its window.
    HWND RunDemo(const CompanionProgram& companion, const std::wstring& folder)
    {
        // Needs InstallDemo first, and a companion with a programFile of its own, so it does not
        // suit the calculator.
        std::wstring program = FullPath(folder) + L"\\" + companion.programFile;
        // Quoted so that blanks in the path do not split it. The string is not const because
        // CreateProcessW may write into the command line it is given. With nothing after the
        // program name, the companion logs "started []".
        std::wstring commandLine = L"\"" + program + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        EXPECT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
        // Closing the handles does not end the process; from here on the companion is found by its
        // window class.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        HWND window = nullptr;
        // The lambda stores the window it finds, so the result stays null if none appears in time.
        PumpUntil([&] { return (window = FindWindowW(companion.windowClass, nullptr)) != nullptr; }, kWait);
        return window;
    }

    // Closes the running demonstration companion and waits for its end, so
    // that its folder can go.
    static void CloseDemo(const wchar_t* windowClass)
    {
        HWND window = FindWindowW(windowClass, nullptr);
        if (!window)
            return;
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // Opened before the close message is posted: once the process has ended, its id could no
        // longer be opened or could belong to another process. SYNCHRONIZE is the only right a
        // wait needs.
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (process) {
            EXPECT_EQ(WaitForSingleObject(process, kWait), WAIT_OBJECT_0);
            CloseHandle(process);
        }
    }

    // Belonging to the base class, it is made before the members of derived fixtures and destroyed
    // after them, so a program driven by such a fixture is gone before its folder.
    TestDevice device_;
};

// The order matters, since tests choose a title by its place in the list: 0 is the handbook and 1
// the dosing title.
const std::vector<StoredTitle> kReaderTitles = {{L"Handbook", L"\\Books\\Handbook.orv"},
                                                {L"Dosing", L"\\Books\\Dosing.orv"}};
const std::vector<StoredTitle> kAnalyzeTitles = {{L"Lab Values", L"\\Books\\LabValues.orv"}};

// The flags say which companions count as installed. Titles for the Reader and the Analyze program
// are stored in every case, so a missing entry can come only from the flag.
struct MenuCase {
    const char* name;
    bool reader;
    bool analyze;
    bool calculator;
    std::vector<MenuEntry> menu;
};

class TitlesMenu : public Companions, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TitlesMenu, ListsTheInstalledCompanionsTitles)
{
    StoreTitles(kReaderProgram, kReaderTitles);
    StoreTitles(kAnalyzeProgram, kAnalyzeTitles);
    if (GetParam().reader)
        MarkInstalled(kReaderProgram);
    if (GetParam().analyze)
        MarkInstalled(kAnalyzeProgram);
    if (GetParam().calculator)
        MarkInstalled(kCalculatorProgram);
    // The index screen fills its menu from this list and not from the registry, so the list has to
    // be rebuilt after the values are stored and before the menu is asked for.
    RebuildInstalledTitles(TestProgram().titles);
    const ProgramWindows windows;
    // Starts with the value that fails, so the check below holds only if FillTitles has set it.
    bool destroyed = true;
    MessageBoxWatch boxes;
    EXPECT_EQ(windows.FillTitles(destroyed), GetParam().menu);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(boxes.Shown().empty());
}

// Commands count up from 2300 through the calculator, the Analyze titles and the Reader titles, in
// that order, and each companion's own titles keep their stored order. The calculator adds a
// single entry without any stored titles, so with all three installed there are 1 + 1 + 2 = 4
// entries, 2300 to 2303.
INSTANTIATE_TEST_SUITE_P(
    Companions, TitlesMenu,
    ::testing::Values(
        MenuCase{"ReaderTwoAnalyzeOne", true, true, false,
                 {{2300, L"Lab Values"}, {2301, L"Handbook"}, {2302, L"Dosing"}}},
        MenuCase{"CalculatorAlone", false, false, true, {{2300, L"Orvi-CALC"}}},
        MenuCase{"CalculatorFirst", true, true, true,
                 {{2300, L"Orvi-CALC"}, {2301, L"Lab Values"}, {2302, L"Handbook"}, {2303, L"Dosing"}}},
        MenuCase{"TitlesOfAnUninstalledCompanionLeftOut", false, true, false, {{2300, L"Lab Values"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Companions, NoTitlesDestroysTheMenuAndPointsToTheInstallers)
{
    // Both are installed, so the empty list comes from the missing titles and not from missing
    // companions.
    MarkInstalled(kReaderProgram);
    MarkInstalled(kAnalyzeProgram);
    StoreTitles(kReaderProgram, {});  // a count of 0; the Analyze program has none at all
    RebuildInstalledTitles(TestProgram().titles);
    const ProgramWindows windows;
    MessageBoxWatch boxes;
    bool destroyed = false;
    windows.FillTitles(destroyed);
    EXPECT_TRUE(destroyed);
    // Stops the test here if there is no box, because the lines below read the first one.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"Install Quendra Programs");
    // A search backwards from position 0 can match only at the start, so this tests the beginning
    // of the text and leaves what follows it open.
    EXPECT_EQ(boxes.Shown()[0].text.rfind(L"Orvi-Interact integrates with all Quendra Handlor databases.\n\n"
                                          L"To purchase programs visit ",
                                          0),
              0u);
}

// Values a companion wrote that this program must survive.
struct BadTitlesCase {
    const char* name;
    // A plain function pointer, which the cases fill with lambdas that capture nothing.
    void (*store)();
    // The length the list must have; with 0 the two texts below are not looked at.
    size_t entries;
    std::wstring firstTitle;
    std::wstring firstFile;
};

// Overwrites a single value among the Reader's titles, with the size in bytes exactly as given.
void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    SetValue(HKEY_CURRENT_USER, TitlesKey(kReaderProgram), name, type, data, size);
}

class BadTitleValues : public Companions, public ::testing::WithParamInterface<BadTitlesCase> {};

TEST_P(BadTitleValues, GiveABoundedListOfTerminatedTexts)
{
    // Without the flag the list would be empty whatever was stored, and the cases expecting 0
    // entries would prove nothing.
    MarkInstalled(kReaderProgram);
    GetParam().store();
    RebuildInstalledTitles(TestProgram().titles);
    const InstalledTitleList& titles = TestProgram().titles;
    ASSERT_EQ(static_cast<size_t>(std::distance(titles.begin(), titles.end())), GetParam().entries);
    // Calling front() on an empty list is undefined, so the cases without entries end here.
    if (GetParam().entries == 0)
        return;
    EXPECT_EQ(titles.front().title, GetParam().firstTitle);
    EXPECT_EQ(titles.front().file, GetParam().firstFile);
    // Compared by address: the entry has to point to the program's one description of the Reader,
    // not to an equal copy.
    EXPECT_EQ(titles.front().companion, &kReaderProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Companions, BadTitleValues,
    ::testing::Values(
        BadTitlesCase{"CountAllOnes",
                      [] {
                          // StoreTitles records a count of 1, which the next line replaces. The
                          // list has to stop at kMaxTitlesPerCompanion, with the one real title
                          // still in front. The next case shows that numbers with nothing stored
                          // give entries with empty texts.
                          StoreTitles(kReaderProgram, {{L"First", L"\\first.orv"}});
                          SetNumber(HKEY_CURRENT_USER, TitlesKey(kReaderProgram), kTitleCountValue, 0xFFFFFFFF);
                      },
                      kMaxTitlesPerCompanion, L"First", L"\\first.orv"},
        BadTitlesCase{"CountOfABillion",
                      [] { SetNumber(HKEY_CURRENT_USER, TitlesKey(kReaderProgram), kTitleCountValue, 1000000000); },
                      kMaxTitlesPerCompanion, L"", L""},
        BadTitlesCase{"CountAsText",
                      [] { SetText(HKEY_CURRENT_USER, TitlesKey(kReaderProgram), kTitleCountValue, L"2"); }, 0, L"",
                      L""},
        BadTitlesCase{"CountOfEightBytes",
                      [] {
                          // The low four bytes alone would read as 1, yet a count of eight bytes
                          // has to be refused as a whole.
                          const uint64_t count = 1;
                          SetRaw(kTitleCountValue, REG_QWORD, &count, sizeof(count));
                      },
                      0, L"", L""},
        BadTitlesCase{"TitleAndFileOfOtherTypes",
                      [] {
                          // Sets the count to 1 first; the raw values then replace the texts. The
                          // entry still counts, but neither a number nor raw bytes may be taken as
                          // text.
                          StoreTitles(kReaderProgram, {{L"", L""}});
                          const DWORD number = 7;
                          SetRaw(L"Title0", REG_DWORD, &number, sizeof(number));
                          SetRaw(L"File0", REG_BINARY, L"file", 8);
                      },
                      1, L"", L""},
        BadTitlesCase{"TextsWithoutTerminatingZero",
                      [] {
                          StoreTitles(kReaderProgram, {{L"", L""}});
                          // Eight characters make 16 bytes, and the six of the file name below
                          // make 12, with no zero in either. Reading on to a zero would run past
                          // the stored data.
                          SetRaw(L"Title0", REG_SZ, L"Handbook", 8 * sizeof(wchar_t));
                          SetRaw(L"File0", REG_SZ, L"\\h.orv", 6 * sizeof(wchar_t));
                      },
                      1, L"Handbook", L"\\h.orv"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InstalledCase {
    const char* name;
    DWORD type;
    // The value's bytes, lowest first: {1, 0, 0, 0} is 1, {0, 0, 0, 1} is 16777216, and the
    // character '1' followed by zeros is 49.
    std::vector<uint8_t> data;
    bool installed;
    bool stored = true;  // false: the key without the value
};

class InstalledValue : public Companions, public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledValue, CountsOnlyAFourByteOne)
{
    // The other branch writes only the folder, which creates the key, so the "Missing" case tests
    // an absent value rather than an absent key. The Reader check at the end covers the absent
    // key.
    if (GetParam().stored)
        SetValue(HKEY_LOCAL_MACHINE, AppsKey(kAnalyzeProgram), kInstalledValue, GetParam().type,
                 GetParam().data.data(), static_cast<DWORD>(GetParam().data.size()));
    else
        SetText(HKEY_LOCAL_MACHINE, AppsKey(kAnalyzeProgram), kInstallDirValue, L"\\Apps");
    EXPECT_EQ(IsCompanionInstalled(kAnalyzeProgram), GetParam().installed);
    EXPECT_FALSE(IsCompanionInstalled(kReaderProgram));
}

// Four bytes holding 1 are a 1 whatever the value's type says.
INSTANTIATE_TEST_SUITE_P(Companions, InstalledValue,
                         ::testing::Values(InstalledCase{"One", REG_DWORD, {1, 0, 0, 0}, true},
                                           InstalledCase{"OneAsBytes", REG_BINARY, {1, 0, 0, 0}, true},
                                           InstalledCase{"OneAsATextOfFourBytes", REG_SZ, {1, 0, 0, 0}, true},
                                           InstalledCase{"Zero", REG_DWORD, {0, 0, 0, 0}, false},
                                           InstalledCase{"Two", REG_DWORD, {2, 0, 0, 0}, false},
                                           InstalledCase{"OneInTheHighByte", REG_BINARY, {0, 0, 0, 1}, false},
                                           InstalledCase{"EightBytes", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
                                           InstalledCase{"FiveBytes", REG_BINARY, {1, 0, 0, 0, 0}, false},
                                           InstalledCase{"ThreeBytes", REG_BINARY, {1, 0, 0}, false},
                                           InstalledCase{"TwoBytes", REG_BINARY, {1, 0}, false},
                                           InstalledCase{"Text", REG_SZ, {'1', 0, 0, 0}, false},
                                           InstalledCase{"Missing", REG_NONE, {}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Install folders and calculator file names that must start nothing.
struct BadStartCase {
    const char* name;
    const CompanionProgram* companion;
    // Called with the full install folder after a correct installation, so that each case changes
    // one thing only.
    void (*spoil)(const std::wstring& folder);
};

class BadStartValues : public Companions, public ::testing::WithParamInterface<BadStartCase> {};

TEST_P(BadStartValues, StartNothing)
{
    const CompanionProgram& companion = *GetParam().companion;
    // Installed correctly at first: whatever then prevents the start can only be the value that
    // spoil changes.
    const std::wstring folder = InstallDemo(companion, L"Apps\\Demo");
    // Copies beside the folder and at the root too, where spoilt values would lead.
    const std::wstring file = companion.programFile[0] ? companion.programFile : kCalculatorFile;
    // A wrong start has to leave a trace. An empty folder joined with the file name would lead to
    // the root, and "..\" from Apps\Demo leads to Apps, so both places hold a working copy that
    // would write its log there.
    EXPECT_TRUE(CopyFileW(DemoPath().c_str(), (FullPath(L"\\") + file).c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(DemoPath().c_str(), (FullPath(L"Apps") + L"\\" + file).c_str(), FALSE));
    GetParam().spoil(folder);
    EXPECT_EQ(HandOffToCompanion(companion, nullptr, nullptr), 0);
    // Gives a companion started by mistake half a second to write its log before the logs are
    // found empty.
    PumpFor(500);
    EXPECT_TRUE(LogOf(L"Apps\\Demo").empty());
    EXPECT_TRUE(LogOf(L"\\").empty());
    EXPECT_TRUE(LogOf(L"Apps").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Companions, BadStartValues,
    ::testing::Values(
        BadStartCase{"FolderToExpand", &kReaderProgram,
                     [](const std::wstring& folder) {
                         // The folder's text is correct and only its type differs, so this case
                         // fails if the type is not checked.
                         SetValue(HKEY_LOCAL_MACHINE, AppsKey(kReaderProgram), kInstallDirValue, REG_EXPAND_SZ,
                                  folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
                     }},
        BadStartCase{"EmptyFolder", &kReaderProgram,
                     [](const std::wstring&) {
                         SetText(HKEY_LOCAL_MACHINE, AppsKey(kReaderProgram), kInstallDirValue, L"");
                     }},
        BadStartCase{"FolderLongerThanAPath", &kReaderProgram,
                     [](const std::wstring& folder) {
                         // The added name alone has MAX_PATH characters, so the whole is too long
                         // wherever the device folder lies.
                         SetText(HKEY_LOCAL_MACHINE, AppsKey(kReaderProgram), kInstallDirValue,
                                 folder + L"\\" + std::wstring(MAX_PATH, L'x'));
                     }},
        BadStartCase{"CalculatorFolderOfAnotherType", &kCalculatorProgram,
                     [](const std::wstring& folder) {
                         SetValue(HKEY_LOCAL_MACHINE, AppsKey(kCalculatorProgram), kInstallDirValue, REG_MULTI_SZ,
                                  folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
                     }},
        BadStartCase{"CalculatorWithoutItsFile", &kCalculatorProgram,
                     [](const std::wstring&) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCalculatorKey); }},
        BadStartCase{"CalculatorFileOutsideItsFolder", &kCalculatorProgram,
                     [](const std::wstring&) {
                         // Leads from Apps\Demo to the copy in Apps. A file that exists there must
                         // still not be started, because it lies outside the install folder.
                         SetText(HKEY_LOCAL_MACHINE, kCalculatorKey, kCalculatorFileValue,
                                 std::wstring(L"..\\") + kCalculatorFile);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Companions, TitleChosenWhileItsCompanionRunsIsSearchedThere)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    StoreTitles(kReaderProgram, kReaderTitles);
    // The companion has to be running before the title is chosen, or the choice would start it and
    // the test would repeat the next one.
    ASSERT_NE(RunDemo(kReaderProgram, L"Apps\\Reader"), nullptr);
    RebuildInstalledTitles(TestProgram().titles);
    OpenInstalledTitle(TestProgram().titles, 1);
    // The chosen file is left in the registry for the companion to read. The old search text has
    // to be gone, or the companion would search the new title for it.
    EXPECT_EQ(ReadText(CompanionKey(kReaderProgram), kDatabaseFileValue), L"\\Books\\Dosing.orv");
    EXPECT_EQ(ReadText(CompanionKey(kReaderProgram), kSearchStringValue), L"(none)");
    // A single "started []" shows that the running companion was used and no second one started.
    EXPECT_EQ(WaitForLog(L"Apps\\Reader", 2),
              (std::vector<std::wstring>{L"started []", L"search file=[\\Books\\Dosing.orv] text=[(none)]"}));
}

TEST_F(Companions, TitleChosenWhileItsCompanionIsNotRunningStartsIt)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    StoreTitles(kReaderProgram, kReaderTitles);
    RebuildInstalledTitles(TestProgram().titles);
    OpenInstalledTitle(TestProgram().titles, 0);
    // Looked for without waiting: the window has to exist by the time OpenInstalledTitle returns.
    EXPECT_NE(FindWindowW(kReaderProgram.windowClass, nullptr), nullptr);
    EXPECT_EQ(WaitForLog(L"Apps\\Reader", 2),
              (std::vector<std::wstring>{L"started []", L"search file=[\\Books\\Handbook.orv] text=[(none)]"}));
}

TEST_F(Companions, NoTitlesFoundEntryDoesNothing)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    // This text is treated as a notice rather than a title, so the entry must do nothing even
    // though a file is stored with it.
    StoreTitles(kReaderProgram, {{L"No Quendra Titles Found", L"\\Books\\None.orv"}});
    RebuildInstalledTitles(TestProgram().titles);
    OpenInstalledTitle(TestProgram().titles, 0);
    OpenInstalledTitle(TestProgram().titles, 1);  // no such entry
    EXPECT_EQ(ReadText(CompanionKey(kReaderProgram), kDatabaseFileValue), L"(none)");
    // The old text is still there, so the registry was not touched before the entry was turned
    // down.
    EXPECT_EQ(ReadText(CompanionKey(kReaderProgram), kSearchStringValue), L"stale");
    PumpFor(300);
    EXPECT_TRUE(LogOf(L"Apps\\Reader").empty());
}

// A search from the index list: the text reaches the companion's command line
// and its "SearchString" as it is; the file is the companion's last one, if any.
struct SearchCase {
    const char* name;
    const wchar_t* text;
    // Null leaves the value out of the registry.
    const wchar_t* lastFile;
    // What the companion should find as its file, with "(none)" standing for no value at all.
    const wchar_t* handedFile;
    DWORD lastFileType = REG_SZ;
    bool lastFileTerminated = true;
};

class SearchInCompanion : public Companions, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchInCompanion, StartsItWithTheTextAndAsksIt)
{
    InstallDemo(kAnalyzeProgram, L"Apps\\Analyze");
    // For the 15 characters of "\Books\Last.orv" the size is 32 bytes with the terminating zero
    // and 30 without it.
    if (const wchar_t* lastFile = GetParam().lastFile)
        SetValue(HKEY_CURRENT_USER, CompanionKey(kAnalyzeProgram), kLastFileValue, GetParam().lastFileType, lastFile,
                 static_cast<DWORD>((wcslen(lastFile) + (GetParam().lastFileTerminated ? 1 : 0)) * sizeof(wchar_t)));
    // Left over from an earlier search. It has to be replaced by the last file, or removed when
    // there is none that can be used, so the "(none)" cases fail if it survives.
    SetText(HKEY_CURRENT_USER, CompanionKey(kAnalyzeProgram), kDatabaseFileValue, L"\\old.orv");
    const std::wstring text = GetParam().text;
    // With no file given, the hand-off looks for the companion's last one itself. It returns 1
    // when the companion was reached.
    EXPECT_EQ(HandOffToCompanion(kAnalyzeProgram, text.c_str(), nullptr), 1);
    // The text appears twice because it travels by two ways, the command line at the start and the
    // registry for the search. Blanks and quotes must come through both unchanged.
    EXPECT_EQ(WaitForLog(L"Apps\\Analyze", 2),
              (std::vector<std::wstring>{L"started [" + text + L"]", std::wstring(L"search file=[") +
                                                                         GetParam().handedFile + L"] text=[" + text +
                                                                         L"]"}));
}

INSTANTIATE_TEST_SUITE_P(
    Companions, SearchInCompanion,
    ::testing::Values(SearchCase{"LastFileHandedOn", L"Warfarin", L"\\Books\\Last.orv", L"\\Books\\Last.orv"},
                      SearchCase{"NoLastFileNoFile", L"Warfarin", nullptr, L"(none)"},
                      SearchCase{"BlanksAndQuotes", L"say \"Acetyl salicylic\"  acid /H", nullptr, L"(none)"},
                      SearchCase{"LastFileExpandableIsIgnored", L"Warfarin", L"\\Books\\Last.orv", L"(none)",
                                 REG_EXPAND_SZ},
                      SearchCase{"LastFileAsBytesIsIgnored", L"Warfarin", L"\\Books\\Last.orv", L"(none)", REG_BINARY},
                      SearchCase{"LastFileWithoutTerminatorIsReadWhole", L"Warfarin", L"\\Books\\Last.orv",
                                 L"\\Books\\Last.orv", REG_SZ, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A companion's answer reaches the main window with parameters of its own
// choosing: whatever they hold, the titles are read again from the registry.
TEST_F(Companions, ReturnMessagesRereadTheTitlesWhateverTheirParameters)
{
    // Made before anything is installed, so the titles found later can come only from the
    // messages.
    const ProgramWindows windows;
    HWND main = windows.Main();
    MarkInstalled(kReaderProgram);
    const struct {
        const wchar_t* message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {kReaderReturnMessage, 0, 0},
        {kReaderReturnMessage, static_cast<WPARAM>(-1), -1},
        {kAnalyzeReturnMessage, reinterpret_cast<WPARAM>(main), 0x7FFFFFFF},
        {kAnalyzeReturnMessage, 12345, static_cast<LPARAM>(0x8000000000000000ull)},
    };
    // Each round stores a different title, so a list left from the round before would not match.
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        const std::wstring title = L"Title " + std::to_wstring(n);
        StoreTitles(kReaderProgram, {{title, L"\\Books\\Title.orv"}});
        // RegisterWindowMessageW gives the same number for the same text throughout the session,
        // which is how separate programs agree on the message. Sending it means the titles have
        // been read again when the call returns.
        EXPECT_EQ(SendMessageW(main, RegisterWindowMessageW(cases[n].message), cases[n].wParam, cases[n].lParam), 1);
        bool destroyed = true;
        // Exactly one entry is expected, so the new list must replace the old one and not be added
        // to it.
        EXPECT_EQ(windows.FillTitles(destroyed), (std::vector<MenuEntry>{{ID_TITLE_FIRST, title}}));
    }
}

TEST_F(Companions, CalculatorIsStartedFromItsFolderAndToldNothing)
{
    InstallDemo(kCalculatorProgram, L"Apps\\Calculator");
    // The Reader is installed but has no titles, so it adds no entry and place 0 is the
    // calculator.
    MarkInstalled(kReaderProgram);
    RebuildInstalledTitles(TestProgram().titles);
    OpenInstalledTitle(TestProgram().titles, 0);
    EXPECT_EQ(WaitForLog(L"Apps\\Calculator", 1), std::vector<std::wstring>{L"started []"});
    // The calculator takes no search. These values were not written during the set-up, so any
    // found here would come from the hand-off.
    for (const CompanionProgram* companion : {&kReaderProgram, &kAnalyzeProgram}) {
        EXPECT_EQ(ReadText(CompanionKey(*companion), kDatabaseFileValue), L"(none)");
        EXPECT_EQ(ReadText(CompanionKey(*companion), kSearchStringValue), L"(none)");
    }
}

// What the titles drop-down showed when it opened, and which entry to choose
// in it, counting from 1 (0 closes it with nothing chosen).
struct DropDownChoice {
    int choose = 0;
    bool opened = false;
    std::vector<MenuEntry> shown;
};
// Global because a timer procedure receives no pointer of the caller's. TapTitlesButton resets it
// before each tap.
DropDownChoice g_dropDown;

// Reads the drop-down once it is open, then chooses in it with the keys.
VOID CALLBACK ChooseInOpenDropDown(HWND, UINT, UINT_PTR timer, DWORD)
{
    // The class name that Windows gives to popup menu windows. Until one is visible, the procedure
    // returns and leaves the timer running for another look.
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return;
    // Stopped before the keys are posted, or a later tick would post them again.
    KillTimer(nullptr, timer);
    g_dropDown.opened = true;
    // Asks the menu window for its menu. The handle can be used directly, since menu and test are
    // in the same process.
    g_dropDown.shown = EntriesOf(reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)));
    // The first Down key selects the first entry, so a choice of 2 takes two Down keys and then
    // Return.
    for (int i = 0; i < g_dropDown.choose; ++i)
        PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, g_dropDown.choose ? VK_RETURN : VK_ESCAPE, 0);
}

// Taps the index screen's titles button, choosing in the drop-down if it
// opens, until done() holds; false when it does not.
bool TapTitlesButton(const ProgramWindows& windows, int choose, const std::function<bool()>& done)
{
    g_dropDown = DropDownChoice();
    g_dropDown.choose = choose;
    // Set before the tap because an open menu runs a message loop of its own. That loop still
    // dispatches timer messages, so the procedure gets its turn while the menu is open.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ChooseInOpenDropDown);
    const bool result = TapMenuBarButton(windows.MenuBar(), ID_TITLES) && PumpUntil(done, kWait);
    // Needed when the drop-down did not open, as its procedure then did not stop the timer.
    // Stopping it a second time has no effect.
    KillTimer(nullptr, timer);
    return result;
}

// Opened before any companion answered, the drop-down is dropped with the
// box; once the companion's answer brings titles, it opens with them.
TEST_F(Companions, TitlesDropDownOpensWithTheTitlesOfALaterAnswer)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    ASSERT_NE(RunDemo(kReaderProgram, L"Apps\\Reader"), nullptr);
    RebuildInstalledTitles(TestProgram().titles);
    // The companion runs but has not been asked yet, so the list has to be empty for the first tap
    // to show the box.
    ASSERT_TRUE(TestProgram().titles.empty());
    const ProgramWindows windows;
    ASSERT_NE(windows.MenuBar(), nullptr);
    {
        // The block ends the watch for boxes before the second tap.
        MessageBoxWatch boxes;
        ASSERT_TRUE(TapTitlesButton(windows, 0, [&] { return !boxes.Shown().empty(); }));
        // Leaves time for a second box, which the count below would show.
        PumpFor(200);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, L"Install Quendra Programs");
        EXPECT_FALSE(g_dropDown.opened);
    }
    // The answer arrives later as a message to the main window, so the test has to pump messages
    // until the list is filled.
    RequestCompanionTitleLists(windows.Main(), TestProgram().titles);
    ASSERT_TRUE(PumpUntil([] { return !TestProgram().titles.empty(); }, kWait));
    // The third log line is the search. It follows "started []" and "titles asked", and can come
    // only from the second entry having been chosen.
    EXPECT_TRUE(TapTitlesButton(windows, 2, [] { return LogOf(L"Apps\\Reader").size() >= 3; }));
    EXPECT_EQ(g_dropDown.shown, (std::vector<MenuEntry>{{ID_TITLE_FIRST, L"Quendra Drug Handbook"},
                                                        {ID_TITLE_FIRST + 1, L"Quendra Pediatric Dosing"}}));
    EXPECT_EQ(LogOf(L"Apps\\Reader"),
              (std::vector<std::wstring>{L"started []", L"titles asked",
                                         L"search file=[\\Quendra\\PediatricDosing.orv] text=[(none)]"}));
}

// The demonstration companion started with "/install" records itself and
// ends without a window: a start the shell accepts whose window never appears.
TEST_F(Companions, CompanionWhoseWindowNeverAppearsGivesZero)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    // A second thread that shares this thread's input reads the cursor during the wait.
    const HCURSOR waitCursor = LoadCursorW(nullptr, IDC_WAIT);
    // Read here because the same call inside the lambda would give the watcher's own id.
    const DWORD waitingThread = GetCurrentThreadId();
    std::atomic<bool> waitCursorShown = false;
    std::thread watcher([&] {
        // Each thread normally sees the cursor of its own input state. While attached, GetCursor
        // in the watcher returns the cursor set by the waiting thread.
        AttachThreadInput(GetCurrentThreadId(), waitingThread, TRUE);
        // One second falls well inside the wait of about five seconds, after the start and before
        // the hand-off gives up.
        Sleep(1000);
        waitCursorShown = GetCursor() == waitCursor;
        AttachThreadInput(GetCurrentThreadId(), waitingThread, FALSE);
    });
    EXPECT_EQ(HandOffToCompanion(kReaderProgram, L"/install", L"\\Books\\Handbook.orv"), 0);
    // Joined before the result is read, and before the variables the lambda refers to go out of
    // scope.
    watcher.join();
    EXPECT_TRUE(waitCursorShown);
    // The wait cursor has to be taken back even though the hand-off failed.
    EXPECT_NE(GetCursor(), waitCursor);
    EXPECT_EQ(FindWindowW(kReaderProgram.windowClass, nullptr), nullptr);
    // The values were written before the start was tried, and stay.
    EXPECT_EQ(ReadText(CompanionKey(kReaderProgram), kSearchStringValue), L"/install");
    EXPECT_EQ(ReadText(CompanionKey(kReaderProgram), kDatabaseFileValue), L"\\Books\\Handbook.orv");
}

// A start the shell refuses (the install folder holds no program) is not
// waited for: not even a window of the companion's class that a wait would
// find at its first look is taken for the companion's.
TEST_F(Companions, CompanionTheShellCannotStartIsNotWaitedFor)
{
    device_.MakeDirectory(L"Apps\\Empty");
    MarkInstalled(kReaderProgram, FullPath(L"Apps\\Empty"));
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kReaderProgram.windowClass;
    // FindWindowW goes by the class name alone, so a window of this class in the test's own
    // process looks like the companion's.
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND lookalike = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     windowClass.hInstance, nullptr);
    const DWORD start = GetTickCount();
    HWND started = StartCompanion(kReaderProgram, L"Warfarin");
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // milliseconds.
    const DWORD elapsed = GetTickCount() - start;
    // Removed before the assertions, which may leave the test early. The fixture's destructor
    // would otherwise find this window, take it for a companion and wait for the test's own
    // process to end.
    DestroyWindow(lookalike);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    ASSERT_NE(lookalike, nullptr);
    EXPECT_EQ(started, nullptr);
    EXPECT_LT(elapsed, 2000u);  // a hang check only: the wait would last about five seconds
}

// The index screen's tap-and-hold menu, whose first entry the hook below chooses.
HHOOK g_menuHook = nullptr;
// Filled by the hook as "command text" for each entry, and emptied before the hook is set.
std::vector<std::wstring> g_holdMenu;

// A WH_CALLWNDPROC hook sees messages sent to this thread's windows before their window procedures
// do. That lets the test read and steer a menu whose loop holds up the code that opened it.
LRESULT CALLBACK ChooseFirstEntry(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT& call = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call.message == WM_INITMENUPOPUP) {
        HMENU menu = reinterpret_cast<HMENU>(call.wParam);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = L"";
            GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
            g_holdMenu.push_back(std::to_wstring(GetMenuItemID(menu, i)) + L" " + text);
        }
    }
    // The loop is about to start. The keys are posted so that they wait in the queue until it
    // reads them: Down selects the first entry and Return chooses it.
    if (code == HC_ACTION && call.message == WM_ENTERMENULOOP) {
        PostMessageW(call.hwnd, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(call.hwnd, WM_KEYDOWN, VK_RETURN, 0);
    }
    // Passes the call on, so that other hooks still see the message.
    return CallNextHookEx(g_menuHook, code, wParam, lParam);
}

TEST_F(Companions, TapAndHoldSearchesTheItemInTheAnalyzeProgram)
{
    const GuardedDatabaseImage image(BuildTestDatabase(kOneItemDatabase));
    InstallDemo(kAnalyzeProgram, L"Apps\\Analyze");
    // The Reader is only marked as installed, with a folder that holds no program; it is here to
    // give the menu its second entry.
    MarkInstalled(kReaderProgram, FullPath(L"Apps\\Reader"));
    const INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // A plain window is enough as the parent, since this test needs only the index screen's list.
    HWND main = CreateWindowExW(0, L"STATIC", L"Main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    HWND list = FindWindowExW(CreateIndexScreen(main, TestProgram()), nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(list, nullptr);
    // LVM_GETITEMRECT takes the wanted part of the row in the rectangle's left field and then
    // overwrites the rectangle with the result.
    RECT row = {LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    // Five pixels into the label and halfway down the row: a row from 20 to 40 gives a height of
    // 30.
    const LPARAM at = MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2);
    g_holdMenu.clear();
    g_menuHook = SetWindowsHookExW(WH_CALLWNDPROC, ChooseFirstEntry, nullptr, GetCurrentThreadId());
    // Posted, so the press is handled only when WaitForLog pumps messages; by then the hook is in
    // place, and the menu opens and closes inside that wait.
    PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(list, WM_RBUTTONUP, 0, at);
    const std::vector<std::wstring> log = WaitForLog(L"Apps\\Analyze", 2);
    UnhookWindowsHookEx(g_menuHook);
    DestroyWindow(main);
    EXPECT_EQ(g_holdMenu, (std::vector<std::wstring>{L"1 Search Quendra Analyze", L"2 Search Quendra Reader"}));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"started [Acetyl salicylic acid]",
                                              L"search file=[(none)] text=[Acetyl salicylic acid]"}));
}

// At start-up the program asks one companion for its titles, end to end.
class StartUp : public Companions {
protected:
    // The flag goes to the program values, which have to be settled before the program starts.
    explicit StartUp(bool termsAccepted = true) : values_(termsAccepted)
    {
        // Written before any test starts the program, which needs its database at start-up.
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kDatabase));
    }

    // Called by each test after its companions are installed, because the program looks for them
    // as it starts. A failed assertion ends only this function, not the test.
    void StartProgram()
    {
        ASSERT_TRUE(program_.Start(L""));
        ASSERT_NE(program_.WaitForMainWindow(), nullptr);
    }

    static constexpr char kDatabase[] = R"({"updated": "2026-01-01",
      "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}],
      "entities": [{"id": "a", "categories": []}], "categories": [], "monographs": []})";
    ProgramValues values_;  // the terms accepted unless told otherwise, so that start-up goes on to the companions
    // Declared last and so destroyed first: the program is gone before its values, the companions
    // and the device folder.
    ProgramDriver program_;
};

class StartUpBeforeTheTerms : public StartUp {
protected:
    StartUpBeforeTheTerms() : StartUp(false) {}
};

// The Analyze program that start-up starts and shows takes the foreground from
// the program: the user's first click back is no return from another program,
// and the terms accepted a moment before are not asked again. A visit to
// another program afterwards still brings them back.
TEST_F(StartUpBeforeTheTerms, TheCompanionShownAtStartUpDoesNotBringTheTermsBack)
{
    InstallDemo(kAnalyzeProgram, L"Apps\\Analyze");
    StartProgram();
    HWND main = program_.WaitForMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return program_.TermsDialogs().size() == 1; }, kWait));
    const HWND terms = program_.TermsDialogs().front();
    // Posted because the dialog belongs to another process; a sent click would hold the test until
    // everything the click sets off had been handled.
    PostMessageW(GetDlgItem(terms, IDC_ACCEPT), BM_CLICK, 0, 0);
    // The program goes on to the companions only after the terms are accepted. It starts the
    // Analyze program with "/H" and then asks for its titles.
    ASSERT_EQ(WaitForLog(L"Apps\\Analyze", 2), (std::vector<std::wstring>{L"started [/H]", L"titles asked"}));
    HWND analyze = FindWindowW(kAnalyzeProgram.windowClass, nullptr);
    // The rest of the test depends on this: unless the Analyze program is in front, the click
    // below would not be a return to the program.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == analyze; }, kWait))
        << "the Analyze program was not brought to the front";

    SetForegroundWindow(main);  // the user's click on the program
    // Half a second for a terms dialog to appear if one wrongly does.
    PumpFor(500);
    EXPECT_TRUE(program_.TermsDialogs().empty());

    VisitAnotherProgram(main);
    EXPECT_TRUE(PumpUntil([&] { return program_.TermsDialogs().size() == 1; }, kWait));
}

TEST_F(StartUp, BothInstalledNeitherRunningStartsTheAnalyzeProgram)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    InstallDemo(kAnalyzeProgram, L"Apps\\Analyze");
    StartProgram();
    EXPECT_EQ(WaitForLog(L"Apps\\Analyze", 2), (std::vector<std::wstring>{L"started [/H]", L"titles asked"}));
    // Started with "/H", the companion must still end up visible.
    HWND analyze = FindWindowW(kAnalyzeProgram.windowClass, nullptr);
    EXPECT_TRUE(analyze && IsWindowVisible(analyze));
    // Only one of the two is started, and with neither running it is the Analyze program.
    EXPECT_TRUE(LogOf(L"Apps\\Reader").empty());
}

TEST_F(StartUp, RunningReaderIsAskedAndTheAnalyzeProgramLeftAlone)
{
    InstallDemo(kReaderProgram, L"Apps\\Reader");
    InstallDemo(kAnalyzeProgram, L"Apps\\Analyze");
    // Running before the program starts, so that start-up finds the Reader's window and has no
    // reason to start a companion.
    ASSERT_NE(RunDemo(kReaderProgram, L"Apps\\Reader"), nullptr);
    StartProgram();
    // One "started []" with no text shows that the running Reader was asked and not started a
    // second time.
    EXPECT_EQ(WaitForLog(L"Apps\\Reader", 2), (std::vector<std::wstring>{L"started []", L"titles asked"}));
    // The Analyze program would be started with some delay, so its absence is checked only after a
    // pause.
    PumpFor(500);
    EXPECT_TRUE(LogOf(L"Apps\\Analyze").empty());
    EXPECT_EQ(FindWindowW(kAnalyzeProgram.windowClass, nullptr), nullptr);
}

}  // namespace
