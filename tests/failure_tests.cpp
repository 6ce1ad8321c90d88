// Failures that must never pass for an answer: an analysis that ran out of
// memory, a results file that cannot be written.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "protocol/Protocol.h"
#include "requests/Requests.h"
#include "resources/resource.h"
#include "screens/AnalysisScreen.h"
#include "screens/CategoriesScreen.h"
#include "screens/SelectionsScreen.h"
#include "testing/DatabaseFixture.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"
#include "tools/WholeFile.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>

namespace {

// Allocations of at least this many bytes fail while it is set: only the
// analysis of kDatabase's crowded category asks for that much at once.
size_t g_failingSize = SIZE_MAX;

// The blocks of at least kTrackedSize bytes held now: what a failure leaves behind.
constexpr size_t kTrackedSize = 32 * 1024;
std::array<void*, 64> g_largeBlocks = {};

void Track(void* memory, void* replaced)
{
    for (void*& block : g_largeBlocks)
        if (block == replaced) {
            block = memory;
            return;
        }
}

size_t LargeBlocksHeld()
{
    return static_cast<size_t>(std::count_if(g_largeBlocks.begin(), g_largeBlocks.end(), [](void* b) { return b; }));
}

}  // namespace

void* operator new(size_t size)
{
    if (size >= g_failingSize)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) {
        if (size >= kTrackedSize)
            Track(memory, nullptr);
        return memory;
    }
    throw std::bad_alloc();
}

// Not inlined: the compiler would take the free it sees in a caller for a
// mismatch with the operator new it sees there.
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    if (memory)
        Track(nullptr, memory);
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept
{
    if (memory)
        Track(nullptr, memory);
    std::free(memory);
}

namespace {

constexpr size_t kFailingSize = 32 * 1024;
constexpr int kCrowdedEntries = 4000;

// Aspirin's category lists thousands of interactions with Heparin's, each
// through a monograph of its own: gathering them needs more than kFailingSize.
std::string CrowdedDatabase()
{
    std::string interactions;
    std::string monographs;
    for (int n = 0; n < kCrowdedEntries; ++n) {
        const std::string separator = n ? "," : "";
        const std::string id = std::to_string(n);
        interactions.append(separator).append(R"({"with": "Anticoagulants", "monograph": "m)").append(id).append(
            R"(", "risk": "D"})");
        monographs.append(separator).append(R"({"id": "m)").append(id).append(R"(", "text": ""})");
    }
    return R"({"updated": "2026-01-01",
      "items": [
        {"name": "Aspirin", "code": "ASA", "entity": "aspirin"},
        {"name": "Heparin", "code": "HEP", "entity": "heparin"}
      ],
      "entities": [
        {"id": "aspirin", "categories": ["Salicylates"]},
        {"id": "heparin", "categories": ["Anticoagulants"]}
      ],
      "categories": [
        {"name": "Salicylates", "interactions": [)" +
           interactions + R"(]},
        {"name": "Anticoagulants", "interactions": []}
      ],
      "monographs": [)" +
           monographs + "]}";
}

// A value list of names that asks for Heparin's crowded section four times.
const std::wstring kCrowdedSectionFourTimes(L"Heparin\0Heparin\0Heparin\0Heparin\0Aspirin\0", 40);

// Allocations of kFailingSize and more fail while it lives.
class MemoryShortage {
public:
    MemoryShortage() { g_failingSize = kFailingSize; }
    ~MemoryShortage() { g_failingSize = SIZE_MAX; }
};

void SetProgramValue(const wchar_t* name, DWORD type, const std::wstring& data)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, kProgramKey, name, type, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool ProgramValueExists(const wchar_t* name)
{
    return RegGetValueW(HKEY_CURRENT_USER, kProgramKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

class FailedAnalysis : public ::testing::Test {
protected:
    FailedAnalysis()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(CrowdedDatabase()));
        EXPECT_TRUE(OpenDatabase(TestDatabase(), nullptr, DatabaseFailures::Silent));
        TestProgram().selection.Clear();
        TestProgram().results.clear();
        // A value list of names ends with an empty name.
        SetProgramValue(kDrugListValue, REG_MULTI_SZ, std::wstring(L"Aspirin\0Heparin\0", 16));
        SetProgramValue(kDocFileNameValue, REG_SZ, L"C:\\older\\results.xml");
    }
    ~FailedAnalysis() override
    {
        CloseDatabase(TestDatabase());
        TestProgram().selection.Clear();
        TestProgram().results.clear();
        RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    }

    void RequestWithoutUserInterface()
    {
        HandleAnalyzeRequestNoUI(TestRequests(), nullptr, 0, requester_.AsRequester(), 0);
    }

    TestDevice device_;
    ReturnCounter requester_;
};

TEST_F(FailedAnalysis, TheAnalysisItselfSucceedsWithEnoughMemory)
{
    RequestWithoutUserInterface();
    EXPECT_NE(GetFileAttributesW(L"\\results.xml"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ProgramValueExists(kDocFileNameValue));
    EXPECT_EQ(requester_.Received(), 1);
}

// Heparin's crowded section (Aspirin's thousands of entries name its category)
// asked four times makes a file of many writes: it reaches the disk whole and
// in order, with nothing lost between two writes.
TEST_F(FailedAnalysis, AnAnswerOfManyWritesReachesTheFileWhole)
{
    SetProgramValue(kDrugListValue, REG_MULTI_SZ, kCrowdedSectionFourTimes);
    RequestWithoutUserInterface();
    ASSERT_EQ(requester_.Received(), 1);
    std::wstring heparin = L"<drug>\n<name>Heparin</name>\n<found>1</found>\n";
    for (int n = 0; n < kCrowdedEntries; ++n)
        heparin += L"<interactions>\n<name>Aspirin</name>\n<risk>2</risk>\n<monoID>" + std::to_wstring(n) +
                   L"</monoID>\n</interactions>\n";
    heparin += L"</drug>\n";
    std::wstring expected = L"<DrugList>\n" + heparin + heparin + heparin + heparin +
                            L"<drug>\n<name>Aspirin</name>\n<found>1</found>\n</drug>\n</DrugList>\n";
    expected.push_back(L'\0');

    std::wstring text;
    ASSERT_TRUE(ReadWholeFile(L"\\results.xml", text));
    // Compared without printing: a difference shows where it begins.
    const auto at = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first;
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_EQ(at - text.begin(), static_cast<ptrdiff_t>(std::min(text.size(), expected.size())));
}

TEST_F(FailedAnalysis, MemoryRunningOutLeavesNoResultsFileAndNoDocFileNameButAnswers)
{
    {
        const MemoryShortage shortage;
        RequestWithoutUserInterface();
    }
    EXPECT_EQ(GetFileAttributesW(L"\\results.xml"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ProgramValueExists(kDocFileNameValue));
    EXPECT_EQ(requester_.Received(), 1);
}

TEST_F(FailedAnalysis, AResultsFileThatCannotBeWrittenLeavesNoDocFileNameButAnswers)
{
    device_.MakeDirectory(L"results.xml");
    RequestWithoutUserInterface();
    EXPECT_FALSE(ProgramValueExists(kDocFileNameValue));
    EXPECT_EQ(requester_.Received(), 1);
    EXPECT_EQ(GetFileAttributesW(L"\\results.xml.new"), INVALID_FILE_ATTRIBUTES);
}

// The results file is written beside the old one and renamed over it. A
// requester that still holds the old file open keeps reading it whole: the
// new request fails as a failed write does, and leaves nothing behind.
TEST_F(FailedAnalysis, AResultsFileHeldOpenByItsReaderIsNotReplacedHalfway)
{
    SetProgramValue(kDrugListValue, REG_MULTI_SZ, std::wstring(L"Aspirin\0Heparin\0", 16));
    RequestWithoutUserInterface();
    ASSERT_TRUE(ProgramValueExists(kDocFileNameValue));
    std::wstring before;
    ASSERT_TRUE(ReadWholeFile(L"\\results.xml", before));
    EXPECT_EQ(GetFileAttributesW(L"\\results.xml.new"), INVALID_FILE_ATTRIBUTES);

    HANDLE reader = CreateFileW(L"\\results.xml", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    SetProgramValue(kDrugListValue, REG_MULTI_SZ, std::wstring(L"Heparin\0", 9));
    RequestWithoutUserInterface();
    EXPECT_EQ(requester_.Received(), 2);
    EXPECT_FALSE(ProgramValueExists(kDocFileNameValue));
    EXPECT_EQ(GetFileAttributesW(L"\\results.xml.new"), INVALID_FILE_ATTRIBUTES);
    CloseHandle(reader);
    std::wstring after;
    ASSERT_TRUE(ReadWholeFile(L"\\results.xml", after));
    EXPECT_EQ(after, before);
}

TEST_F(FailedAnalysis, ARequestThatEndsEarlyIsAnsweredAndDoesNotBlockTheNext)
{
    // The names alone need more memory than there is: the request ends before it is served.
    SetProgramValue(kDrugListValue, REG_MULTI_SZ, std::wstring(kFailingSize, L'a') + L'\0');
    {
        const MemoryShortage shortage;
        EXPECT_NO_THROW(RequestWithoutUserInterface());
    }
    EXPECT_EQ(GetFileAttributesW(L"\\results.xml"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ProgramValueExists(kDocFileNameValue));
    EXPECT_EQ(requester_.Received(), 1);
    SetProgramValue(kDrugListValue, REG_MULTI_SZ, std::wstring(L"Aspirin\0Heparin\0", 16));
    RequestWithoutUserInterface();
    EXPECT_EQ(requester_.Received(), 2);
}

TEST_F(FailedAnalysis, TheResultsScreenSaysTheAnalysisCouldNotBeCompleted)
{
    // A program that holds no memory from an earlier analysis: this one must ask for its own.
    std::vector<ResultRow>().swap(TestProgram().results);
    TestProgram().analysis.GiveBack();
    TestProgram().selection.Add(TestDatabase().view.FindItemByName("Aspirin"));
    TestProgram().selection.Add(TestDatabase().view.FindItemByName("Heparin"));
    HWND parent = CreateWindowExW(0, L"STATIC", L"index", WS_POPUP | WS_VISIBLE, 0, 0, 240, 268, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND screen = nullptr;
    {
        const MemoryShortage shortage;
        screen = AnalyseSelectionOnScreen(parent, TestProgram());
    }
    ASSERT_NE(screen, nullptr);
    HWND list = FindWindowExW(screen, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    wchar_t text[256] = L"";
    LVITEMW item = {};
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"The analysis could not be completed.");
    DestroyWindow(parent);
}

// A screen that cannot be made -------------------------------------------------

// Refuses to make the menu bars, as a system short of windows would.
HHOOK g_barHook = nullptr;

LRESULT CALLBACK RefuseMenuBars(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW& creation = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (!IS_INTRESOURCE(creation.lpszClass) && std::wcscmp(creation.lpszClass, L"MenuBar") == 0)
            return 1;
    }
    return CallNextHookEx(g_barHook, code, wParam, lParam);
}

class ScreenFailures : public ::testing::Test {
protected:
    ScreenFailures() : image_(BuildTestDatabase(CrowdedDatabase()))
    {
        ResetTestProgram();
        parent_ = CreateWindowExW(0, L"STATIC", L"index", WS_POPUP | WS_VISIBLE, 0, 0, 240, 268, nullptr, nullptr,
                                  nullptr, nullptr);
        TestProgram().screens.Push(parent_, nullptr);
    }
    ~ScreenFailures() override
    {
        DestroyWindow(parent_);
        ResetTestProgram();
    }

    GuardedDatabaseImage image_;
    HWND parent_ = nullptr;
};

// A class that cannot be registered opens nothing, holds nothing (not the
// thousands of rows gathered for it), and is tried again at the next opening.
TEST_F(ScreenFailures, AClassThatCannotBeRegisteredOpensNothingAndIsTriedAgain)
{
    const uint32_t aspirin = TestDatabase().view.FindItemByName("Aspirin");
    WNDCLASSW taken = {};
    taken.lpfnWndProc = DefWindowProcW;
    taken.hInstance = GetModuleHandleW(nullptr);
    taken.lpszClassName = L"lookup";
    ASSERT_TRUE(RegisterClassW(&taken));
    const size_t heldBefore = LargeBlocksHeld();
    {
        MessageBoxWatch boxes;
        EXPECT_EQ(OpenCategoriesScreen(parent_, TestProgram(), aspirin), nullptr);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, L"Error");
        EXPECT_EQ(boxes.Shown()[0].text, L"Unable to Register window class: lookup.");
    }
    EXPECT_EQ(LargeBlocksHeld(), heldBefore);
    EXPECT_EQ(TestProgram().screens.Depth(), 1u);
    ASSERT_TRUE(UnregisterClassW(L"lookup", GetModuleHandleW(nullptr)));

    HWND screen = OpenCategoriesScreen(parent_, TestProgram(), aspirin);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(SendMessageW(FindWindowExW(screen, nullptr, WC_LISTVIEWW, nullptr), LVM_GETITEMCOUNT, 0, 0),
              kCrowdedEntries);
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
    EXPECT_EQ(LargeBlocksHeld(), heldBefore);
}

// A screen whose menu bar cannot be made says so; it stays, without a bar,
// until the way back closes it, as it closes any other.
TEST_F(ScreenFailures, AScreenWithoutAMenuBarIsClosedByTheWayBack)
{
    TestProgram().selection.Add(TestDatabase().view.FindItemByName("Aspirin"));
    HWND screen = nullptr;
    {
        MessageBoxWatch boxes;
        g_barHook = SetWindowsHookExW(WH_CBT, RefuseMenuBars, nullptr, GetCurrentThreadId());
        EXPECT_EQ(OpenSelectionsScreen(parent_, TestProgram()), nullptr);
        UnhookWindowsHookEx(g_barHook);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, L"Error");
        EXPECT_EQ(boxes.Shown()[0].text, L"Couldn't create menu bar");
        screen = FindWindowExW(parent_, nullptr, L"selections", nullptr);
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(TestProgram().screens.Top(), screen);
    EXPECT_EQ(TestProgram().screens.MenuBarAt(1), nullptr);
    EXPECT_EQ(ReturnToIndex(TestProgram()), parent_);
    EXPECT_FALSE(IsWindow(screen));
    EXPECT_EQ(TestProgram().screens.Depth(), 1u);
}

}  // namespace
