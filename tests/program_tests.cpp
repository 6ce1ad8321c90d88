// The program end to end: started with command lines of the test's own in
// the test device folder, driven from this second process.
#include "database/RecordLayout.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/WindowTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the program from outside through what another process can observe: its windows, message
// boxes, exit codes and stored values. The fixture prepares a database before each test, and the
// test then starts a first instance that stays up while further short-lived starts pass switches
// or search terms to it. Those starts must end before their effect on the first instance is
// checked. Window changes are polled for, since they happen in the other process at its own pace.
constexpr DWORD kWait = 15000;

const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [{"name": "Aspirin", "code": "ASA", "entity": "a"}, {"name": "Warfarin", "code": "WARF", "entity": "w"}],
  "entities": [{"id": "a", "categories": []}, {"id": "w", "categories": []}], "categories": [], "monographs": []})";

// Packs single bytes two to a wide character behind the IDMM mark. Empty text gives 4 bytes, so 2
// wide characters.
std::wstring EightBitCommandLine(const std::string& text)
{
    std::string bytes = "IDMM" + text;
    // "abc" makes 7 bytes and is padded to 8. Unpadded, the halved size would round down to 3
    // characters and the copy below would run one byte past them.
    if (bytes.size() % 2)
        bytes += '\0';
    std::wstring line(bytes.size() / 2, L'\0');
    memcpy(line.data(), bytes.data(), bytes.size());
    return line;
}

class Program : public ::testing::Test {
protected:
    Program() { device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kDatabase)); }

    // Starts the first instance and waits for its main window.
    HWND StartFirst(const std::wstring& arguments = L"")
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in void functions. A failed start is therefore recorded and the helper carries on.
        EXPECT_TRUE(first_.Start(arguments));
        HWND main = first_.WaitForMainWindow();
        EXPECT_NE(main, nullptr);
        return main;
    }

    // Runs a second start to its end; its exit code.
    int RunSecond(const std::wstring& arguments)
    {
        // A driver of its own, so first_ keeps hold of the instance that is still running.
        ProgramDriver second;
        int exitCode = 0;
        EXPECT_TRUE(second.Start(arguments));
        EXPECT_TRUE(second.WaitForExit(kWait, exitCode)) << "the second start did not end";
        return exitCode;
    }

    int StopFirst()
    {
        HWND main = first_.FindOwnWindow(kMainWindowClass);
        // Posting returns at once, so the wait below is what observes the exit. With no window
        // left, that wait still collects the code.
        if (main)
            PostMessageW(main, WM_CLOSE, 0, 0);
        int exitCode = 0;
        EXPECT_TRUE(first_.WaitForExit(kWait, exitCode));
        return exitCode;
    }

    // Members are destroyed in reverse order, so the driver goes before the device folder and the
    // values.
    ProgramValues values_;
    TestDevice device_;
    ProgramDriver first_;
};

TEST_F(Program, EndsWithZeroWhenClosed)
{
    StartFirst();
    EXPECT_EQ(StopFirst(), kExitNormal);
}

TEST_F(Program, QuitSwitchClosesTheRunningInstance)
{
    EXPECT_EQ(RunSecond(kQuitSwitch), kExitHandedOver);  // nothing runs: ends at once
    StartFirst();
    EXPECT_EQ(RunSecond(kQuitSwitch), kExitHandedOver);
    int exitCode = 1;
    ASSERT_TRUE(first_.WaitForExit(kWait, exitCode));
    EXPECT_EQ(exitCode, kExitNormal);
}

TEST_F(Program, HideSwitchHidesAndAPlainStartShowsAgain)
{
    HWND main = StartFirst();
    // Without first seeing the window shown, the hidden check below could pass merely because it
    // had not appeared yet.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE; }));
    EXPECT_EQ(RunSecond(kHiddenSwitch), kExitHandedOver);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }));
    EXPECT_EQ(RunSecond(L""), kExitHandedOver);
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE; }));
    EXPECT_EQ(ReadProgramString(kSearchStringValue), L"(none)");  // no term was handed over
    EXPECT_EQ(StopFirst(), kExitNormal);
}

TEST_F(Program, StartsHiddenWithTheHideSwitch)
{
    ASSERT_TRUE(first_.Start(kHiddenSwitch));
    HWND main = first_.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    // Staying hidden cannot be polled for, so this gives a wrongly shown window time to appear.
    PumpFor(300);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(StopFirst(), kExitNormal);
}

TEST_F(Program, SecondStartHandsItsTermOver)
{
    StartFirst();
    // Plain wide text comes back whole: 50 characters and the terminator are 51 * 2 = 102 bytes.
    // Eight-bit text loses its mark and is cut, 60 letters to 39, and the byte E9 widens to
    // U+00E9.
    struct Case {
        std::wstring arguments;
        std::wstring stored;
    } cases[] = {
        {L"/h", L"/h"},  // switches count in exact case only
        {L"/Q ", L"/Q "},
        {std::wstring(50, L'k'), std::wstring(50, L'k')},  // whole, cbData 102
        {L"warfarin sodium 5 mg", L"warfarin sodium 5 mg"},
        {EightBitCommandLine(std::string(60, 'b')), std::wstring(39, L'b')},
        {EightBitCommandLine("Caf\xE9"), L"Caf\u00e9"},
        {EightBitCommandLine(""), L""},
    };
    for (const Case& c : cases) {
        // Clears the previous case's term, so a start that stores nothing cannot pass on a
        // leftover. The last case thus expects an empty value to be written, not a missing one.
        DeleteProgramValue(kSearchStringValue);
        EXPECT_EQ(RunSecond(c.arguments), kExitHandedOver);
        EXPECT_EQ(ReadProgramString(kSearchStringValue), c.stored) << testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(StopFirst(), kExitNormal);
}

TEST_F(Program, FirstStartKeepsThirtyEightCharactersOfItsTerm)
{
    HWND main = StartFirst(std::wstring(50, L'k'));
    HWND search = nullptr;
    // The child windows are looked up afresh on each try, and the text length is checked too, as
    // the box can exist before its term is filled in.
    ASSERT_TRUE(PumpUntil([&] {
        HWND index = FindWindowExW(main, nullptr, L"index", nullptr);
        search = index ? GetDlgItem(index, IDC_SEARCH_BOX) : nullptr;
        return search != nullptr && SendMessageW(search, WM_GETTEXTLENGTH, 0, 0) > 0;
    }));
    wchar_t text[128] = L"";  // another process's edit box answers WM_GETTEXT, not GetWindowText
    SendMessageW(search, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), std::wstring(38, L'k'));
    EXPECT_EQ(StopFirst(), kExitNormal);
}

TEST_F(Program, NoDatabaseShowsTheBoxThenEndsWith16)
{
    // The fixture's constructor has already written the database, so it has to go before the
    // start.
    ASSERT_TRUE(DeleteFileW((std::wstring(L"\\") + kDatabaseFileName).c_str()));
    ASSERT_TRUE(first_.Start(L""));
    std::wstring caption, text;
    ASSERT_TRUE(first_.AnswerMessageBox(caption, text));
    EXPECT_EQ(caption, L"No Database Installed");
    EXPECT_NE(text.find(L"not found on PDA"), std::wstring::npos);
    int exitCode = 0;
    ASSERT_TRUE(first_.WaitForExit(kWait, exitCode));
    EXPECT_EQ(exitCode, kExitStartFailed);
}

TEST_F(Program, CtrlQEndsWithZero)
{
    HWND main = StartFirst();
    // SendInput names no target; keys go to whichever window has the keyboard, so the main window
    // must be in front first.
    SetForegroundWindow(main);
    PumpUntil([&] { return GetForegroundWindow() == main; });
    INPUT keys[4] = {};
    // Ctrl is pressed first and released last, so it is held for the whole Q stroke and no key
    // stays down afterwards.
    const WORD sequence[4][2] = {{VK_CONTROL, 0}, {'Q', 0}, {'Q', KEYEVENTF_KEYUP}, {VK_CONTROL, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = sequence[i][0];
        keys[i].ki.dwFlags = sequence[i][1];
    }
    SendInput(4, keys, sizeof(INPUT));
    int exitCode = 1;
    ASSERT_TRUE(first_.WaitForExit(kWait, exitCode));
    EXPECT_EQ(exitCode, kExitNormal);
}

}  // namespace
