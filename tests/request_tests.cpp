// Requests from other programs, end to end: this test is the requesting
// program; it stores "DrugList", sends the registered messages to the running
// program and reads "DocFileName" and the results file when answered.
#include "database/RecordLayout.h"
#include "protocol/Protocol.h"
#include "requests/Requests.h"
#include "resources/resource.h"
#include "shell/MainWindow.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/WindowTesting.h"
#include "tools/WholeFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long a test waits for the program to show or do something.
constexpr DWORD kWait = 10000;

// Warfarin interacts with Ibuprofen (D) and Fluconazole (unlettered), listed both ways.
const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen"},
    {"name": "Fluconazole", "code": "FLUC", "entity": "fluconazole"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "ibuprofen", "categories": ["NSAIDs"]},
    {"id": "fluconazole", "categories": ["Azoles"]}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [
      {"with": "NSAIDs", "monograph": "nsaid", "risk": "D"},
      {"with": "Azoles", "monograph": "azole", "risk": 0}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "nsaid", "risk": "D"}]},
    {"name": "Azoles", "interactions": [{"with": "Anticoagulants", "monograph": "azole", "risk": 0}]}
  ],
  "monographs": [{"id": "nsaid", "text": "<p>nsaid</p>"}, {"id": "azole", "text": "<p>azole</p>"}]
})";

// What the requesting window saw when the program answered.
struct Answer {
    int count = 0;
    WPARAM reason = 0;  // the first answer's: why the request was not served, 0 when it was
    std::wstring docFileName;
    std::wstring file;     // the results file's text, read while the program waited
    bool fileClosed = false;  // it could be opened without sharing: the program had closed it
};

Answer g_answer;
UINT g_returnMessage = 0;

LRESULT CALLBACK RequesterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != g_returnMessage || message == 0)
        return DefWindowProcW(window, message, wParam, lParam);
    if (++g_answer.count == 1)
        g_answer.reason = wParam;
    g_answer.docFileName = ReadProgramString(kDocFileNameValue);
    // Opened by no one else: the program has closed the file before it answers.
    HANDLE file = CreateFileW(g_answer.docFileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    g_answer.fileClosed = file != INVALID_HANDLE_VALUE;
    if (g_answer.fileClosed) {
        CloseHandle(file);
        ReadWholeFile(g_answer.docFileName, g_answer.file);
    }
    return 0;
}

void StoreDrugList(const void* data, DWORD size, DWORD type = REG_MULTI_SZ)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    RegSetValueExW(key, kDrugListValue, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void StoreDrugList(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names)
        list.append(name).append(1, L'\0');
    list.append(1, L'\0');
    StoreDrugList(list.data(), static_cast<DWORD>(list.size() * sizeof(wchar_t)));
}

std::wstring Drug(const std::wstring& name, bool found, const std::wstring& interactions = L"")
{
    return L"<drug>\n<name>" + name + L"</name>\n<found>" + (found ? L"1" : L"0") + L"</found>\n" + interactions +
           L"</drug>\n";
}

std::wstring Interaction(const std::wstring& partner, int risk, int monograph)
{
    return L"<interactions>\n<name>" + partner + L"</name>\n<risk>" + std::to_wstring(risk) + L"</risk>\n<monoID>" +
           std::to_wstring(monograph) + L"</monoID>\n</interactions>\n";
}

std::wstring File(const std::wstring& drugs)
{
    return L"<DrugList>\n" + drugs + L"</DrugList>\n" + std::wstring(1, L'\0');
}

class Requests : public ::testing::Test {
protected:
    explicit Requests(bool termsAccepted = true) : values_(termsAccepted)
    {
        for (const wchar_t* value : {kDrugListValue, kDocFileNameValue, kSearchStringValue})
            DeleteProgramValue(value);
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kDatabase));
        g_returnMessage = RegisterWindowMessageW(kReturnMessage);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RequesterProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TestRequester";
        RegisterClassW(&windowClass);
        requester_ = CreateWindowExW(0, L"TestRequester", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     windowClass.hInstance, nullptr);
        // Started hidden, as a requesting program starts it.
        EXPECT_TRUE(program_.Start(kHiddenSwitch));
        main_ = program_.WaitForMainWindow();
        EXPECT_NE(main_, nullptr);
        g_answer = {};
    }
    ~Requests() override
    {
        program_.Stop();
        DestroyWindow(requester_);
        for (const wchar_t* value : {kDrugListValue, kDocFileNameValue, kSearchStringValue})
            DeleteProgramValue(value);
    }

    // Sends a request without user interface and returns when it is answered.
    void AnalyzeWithoutUserInterface()
    {
        g_answer = {};
        SendMessageW(main_, RegisterWindowMessageW(kAnalyzeNoUIMessage), reinterpret_cast<WPARAM>(requester_),
                     0);
    }

    ProgramValues values_;
    TestDevice device_;
    ProgramDriver program_;
    HWND requester_ = nullptr;
    HWND main_ = nullptr;
};

TEST_F(Requests, AnalysisWithoutUserInterfaceWritesTheResultsFile)
{
    const std::wstring warfarin = Drug(L"Warfarin", true, Interaction(L"Fluconazole", 0, 1) + Interaction(L"Ibuprofen", 2, 0));
    struct Case {
        const char* name;
        std::vector<std::wstring> names;
        std::wstring file;
    } cases[] = {
        {"two interacting items",
         {L"Warfarin", L"Ibuprofen"},
         File(Drug(L"Warfarin", true, Interaction(L"Ibuprofen", 2, 0)) +
              Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0)))},
        {"rows in the order of the section", {L"Ibuprofen", L"Fluconazole", L"Warfarin"},
         File(Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0)) +
              Drug(L"Fluconazole", true, Interaction(L"Warfarin", 0, 1)) + warfarin)},
        {"other letter case, repeated unchanged", {L"wARFARIN", L"ibuprofen"},
         File(Drug(L"wARFARIN", true, Interaction(L"Ibuprofen", 2, 0)) +
              Drug(L"ibuprofen", true, Interaction(L"Warfarin", 2, 0)))},
        {"a prefix is not a match", {L"Warf", L"Ibuprofen"},
         File(Drug(L"Warf", false) + Drug(L"Ibuprofen", true))},
        {"the same name twice", {L"Warfarin", L"Warfarin"},
         File(Drug(L"Warfarin", true) + Drug(L"Warfarin", true))},
        {"names are not escaped", {L"<b>&amp;"}, File(Drug(L"<b>&amp;", false))},
        {"a character the code page lacks", {L"Warfarin\u2192"}, File(Drug(L"Warfarin\u2192", false))},
    };
    for (const Case& c : cases) {
        StoreDrugList(c.names);
        AnalyzeWithoutUserInterface();
        EXPECT_EQ(g_answer.count, 1) << c.name;
        EXPECT_TRUE(g_answer.fileClosed) << c.name;
        EXPECT_EQ(g_answer.docFileName, std::wstring(L"T:\\") + kResultsFileName) << c.name;
        EXPECT_EQ(g_answer.file, c.file) << c.name;
        EXPECT_EQ(program_.FindOwnWindow(L"#32770"), nullptr) << c.name;
    }
}

TEST_F(Requests, BadDrugListsStillGetAWellFormedAnswer)
{
    const wchar_t unterminated[] = {L'W', L'a', L'r', L'f', L'a', L'r', L'i', L'n'};
    const wchar_t oneName[] = L"Warfarin\0";
    std::wstring longName(10000, L'x');
    longName.append(2, L'\0');
    struct Case {
        const char* name;
        const void* data;
        DWORD size;
        std::wstring file;
    } cases[] = {
        {"missing", nullptr, 0, File(L"")},
        {"no terminators", unterminated, sizeof unterminated, File(Drug(L"Warfarin", true))},
        {"odd size", oneName, 17, File(Drug(L"Warfarin", true))},
        {"a name of 10,000 characters", longName.data(), static_cast<DWORD>(longName.size() * 2),
         File(Drug(std::wstring(10000, L'x'), false))},
    };
    for (const Case& c : cases) {
        if (c.data)
            StoreDrugList(c.data, c.size, REG_BINARY);
        else
            DeleteProgramValue(kDrugListValue);
        AnalyzeWithoutUserInterface();
        EXPECT_EQ(g_answer.count, 1) << c.name;
        EXPECT_EQ(g_answer.file, c.file) << c.name;
    }
}

TEST_F(Requests, FileEndsWithTheClosingLineAndANul)
{
    StoreDrugList({L"Warfarin"});
    AnalyzeWithoutUserInterface();
    const std::string tail = "<\0/\0D\0r\0u\0g\0L\0i\0s\0t\0>\0\n\0\0\0";
    std::string bytes(reinterpret_cast<const char*>(g_answer.file.data()), g_answer.file.size() * 2);
    ASSERT_GE(bytes.size(), tail.size() - 1);
    EXPECT_EQ(bytes.substr(bytes.size() - (tail.size() - 1)), tail.substr(0, tail.size() - 1));
    EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");  // no byte-order mark
}

TEST_F(Requests, WithUserInterfaceTheBoxesComeBeforeTheAnswer)
{
    StoreDrugList({L"Warfarin", L"Warfarine", L"Aspirin"});
    PostMessageW(main_, RegisterWindowMessageW(kAnalyzeUIMessage), reinterpret_cast<WPARAM>(requester_), 0);
    std::wstring caption, text;
    ASSERT_TRUE(program_.AnswerMessageBox(caption, text));
    EXPECT_EQ(caption, L"MessageBox");
    EXPECT_EQ(text, L"Orvi-Interact requires two or more matching items in order to perform an analysis.");
    EXPECT_EQ(g_answer.count, 0);
    PumpUntil([&] { return program_.FindOwnWindow(L"#32770") == nullptr; });
    ASSERT_TRUE(program_.AnswerMessageBox(caption, text));
    EXPECT_EQ(caption, L"Non-Matching Items");
    EXPECT_EQ(text, L"The following items could not be matched and therefore will not be included with the "
                    L"analysis results:\n\nWarfarine\nAspirin\n");
    EXPECT_EQ(g_answer.count, 0);
    ASSERT_TRUE(PumpUntil([] { return g_answer.count > 0; }));
    PumpFor(200);
    EXPECT_EQ(g_answer.count, 1);
}

// A screen opened on a request owes the requester one return message, sent when the screen closes.
TEST_F(Requests, ScreenOfARequestAnswersOnceWhenClosed)
{
    const struct {
        const char* name;
        std::vector<std::wstring> drugList;  // stored before the request; empty: none
        const wchar_t* request;
        LPARAM lParam;
        const wchar_t* screenClass;
        std::wstring file;  // the results file the answer finds; empty: not looked at
    } cases[] = {
        {"monograph", {}, kDetailMessage, 1, L"mono", L""},
        {"analysis results", {L"Warfarin", L"Ibuprofen"}, kAnalyzeUIMessage, 0, L"analysis",
         File(Drug(L"Warfarin", true, Interaction(L"Ibuprofen", 2, 0)) +
              Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0)))},
    };
    for (const auto& c : cases) {
        if (!c.drugList.empty())
            StoreDrugList(c.drugList);
        g_answer = {};
        SendMessageW(main_, RegisterWindowMessageW(c.request), reinterpret_cast<WPARAM>(requester_), c.lParam);
        HWND screen = program_.FindOwnChild(c.screenClass);
        ASSERT_NE(screen, nullptr) << c.name;
        EXPECT_EQ(g_answer.count, 0) << c.name;
        SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
        EXPECT_TRUE(PumpUntil([] { return g_answer.count > 0; })) << c.name;
        PumpFor(100);
        EXPECT_EQ(g_answer.count, 1) << c.name;
        if (!c.file.empty()) {
            EXPECT_EQ(g_answer.file, c.file) << c.name;
        }
    }
}

// A monograph the database lacks opens no screen: the requester is answered at once.
TEST_F(Requests, AMonographOutsideTheDatabaseIsAnsweredAtOnce)
{
    for (const LPARAM number : {LPARAM{2}, LPARAM{0x7FFFFFFF}}) {
        g_answer = {};
        SendMessageW(main_, RegisterWindowMessageW(kDetailMessage), reinterpret_cast<WPARAM>(requester_), number);
        EXPECT_EQ(program_.FindOwnChild(L"mono"), nullptr) << number;
        EXPECT_TRUE(PumpUntil([] { return g_answer.count > 0; })) << number;
        PumpFor(100);
        EXPECT_EQ(g_answer.count, 1) << number;
    }
}

// Started before the terms of use were accepted for good.
class RequestsBeforeTheTerms : public Requests {
protected:
    RequestsBeforeTheTerms() : Requests(false) {}
};

// While the terms wait to be accepted no request is served: each is answered
// at once with the reason, an analysis leaves no results that a requester
// could take for its own, and however the user comes and goes there is one
// terms dialog. Once they are accepted, requests are served.
TEST_F(RequestsBeforeTheTerms, AreAnsweredWithTheReasonAndServedOnceTheTermsAreAccepted)
{
    ASSERT_TRUE(PumpUntil([&] { return program_.TermsDialogs().size() == 1; }, kWait));
    StoreDrugList({L"Warfarin", L"Ibuprofen"});
    // An earlier request's results beside the database, as the program names them.
    const std::string stale = "an earlier request's results";
    wchar_t resultsPath[MAX_PATH] = L"";
    GetFullPathNameW((std::wstring(L"\\") + kResultsFileName).c_str(), MAX_PATH, resultsPath, nullptr);
    const struct {
        const char* name;
        const wchar_t* request;
        LPARAM lParam;
        bool leavesResults;  // a refused monograph request leaves an analysis's results alone
    } cases[] = {
        {"analysis", kAnalyzeNoUIMessage, 0, false},
        {"analysis with user interface", kAnalyzeUIMessage, 0, false},
        {"monograph", kDetailMessage, 1, true},
    };
    for (const auto& c : cases) {
        device_.WriteFile(kResultsFileName, std::vector<uint8_t>(stale.begin(), stale.end()));
        StoreProgramValue(kDocFileNameValue, REG_SZ, resultsPath, (std::wcslen(resultsPath) + 1) * sizeof(wchar_t));
        g_answer = {};
        PostMessageW(main_, RegisterWindowMessageW(c.request), reinterpret_cast<WPARAM>(requester_), c.lParam);
        ASSERT_TRUE(PumpUntil([] { return g_answer.count > 0; })) << c.name;
        VisitAnotherProgram(main_);
        PumpFor(200);
        EXPECT_EQ(g_answer.count, 1) << c.name;
        EXPECT_EQ(g_answer.reason, static_cast<WPARAM>(kRefusedTermsPending)) << c.name;
        EXPECT_EQ(g_answer.docFileName != L"(none)", c.leavesResults) << c.name;
        EXPECT_EQ(GetFileAttributesW(resultsPath) != INVALID_FILE_ATTRIBUTES, c.leavesResults) << c.name;
        EXPECT_EQ(program_.TermsDialogs().size(), 1u) << c.name;
        EXPECT_EQ(program_.FindOwnChild(L"analysis"), nullptr) << c.name;
        EXPECT_EQ(program_.FindOwnChild(L"mono"), nullptr) << c.name;
    }
    DWORD_PTR searched = 0;
    ASSERT_TRUE(SendMessageTimeoutW(main_, RegisterWindowMessageW(kSearchMessage), 0, 0, SMTO_NORMAL, kWait,
                                    &searched));
    EXPECT_EQ(searched, static_cast<DWORD_PTR>(kRefusedTermsPending));

    const std::vector<HWND> dialogs = program_.TermsDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    PostMessageW(GetDlgItem(dialogs.front(), IDC_ACCEPT), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return program_.FindOwnChild(L"index") != nullptr; }, kWait));
    AnalyzeWithoutUserInterface();
    EXPECT_EQ(g_answer.count, 1);
    EXPECT_EQ(g_answer.reason, 0u);
    EXPECT_EQ(g_answer.file, File(Drug(L"Warfarin", true, Interaction(L"Ibuprofen", 2, 0)) +
                                  Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0))));
    EXPECT_TRUE(program_.TermsDialogs().empty());
}

// The results files that a program ending midway left under their temporary
// names (the one being written, the previous one moved aside) go at the next
// start; an answer leaves neither behind.
TEST_F(Requests, AResultsFileLeftHalfWrittenIsRemovedAtTheNextStart)
{
    program_.Stop();
    device_.WriteFile(kResultsTempFileName, {'<', 'D'});
    device_.WriteFile(kResultsAsideFileName, {'<', 'D'});
    ASSERT_TRUE(program_.Start(kHiddenSwitch));
    main_ = program_.WaitForMainWindow();
    ASSERT_NE(main_, nullptr);
    const auto gone = [](const wchar_t* name) {
        return GetFileAttributesW((std::wstring(L"\\") + name).c_str()) == INVALID_FILE_ATTRIBUTES;
    };
    EXPECT_TRUE(PumpUntil([&] { return gone(kResultsTempFileName) && gone(kResultsAsideFileName); }, kWait));

    for (int request = 0; request < 2; ++request) {
        StoreDrugList({L"Warfarin", L"Ibuprofen"});
        AnalyzeWithoutUserInterface();
        EXPECT_FALSE(gone(kResultsFileName));
        EXPECT_TRUE(gone(kResultsTempFileName));
        EXPECT_TRUE(gone(kResultsAsideFileName)) << "request " << request;
    }
}

TEST_F(Requests, AProgramStartedHiddenShowsItselfForARequestWithUserInterface)
{
    // A request is served once start-up is over: the main window is then hidden for good.
    StoreDrugList({L"Warfarin", L"Ibuprofen"});
    AnalyzeWithoutUserInterface();
    EXPECT_FALSE(IsWindowVisible(main_)) << "a request without user interface leaves it hidden";

    const struct {
        const wchar_t* request;
        LPARAM lParam;
        const wchar_t* screenClass;
    } cases[] = {{kAnalyzeUIMessage, 0, L"analysis"}, {kDetailMessage, 1, L"mono"}};
    for (const auto& c : cases) {
        program_.Stop();
        ASSERT_TRUE(program_.Start(kHiddenSwitch));
        main_ = program_.WaitForMainWindow();
        ASSERT_NE(main_, nullptr);
        SendMessageW(main_, RegisterWindowMessageW(c.request), reinterpret_cast<WPARAM>(requester_), c.lParam);
        HWND screen = program_.FindOwnChild(c.screenClass);
        ASSERT_NE(screen, nullptr) << c.screenClass;
        EXPECT_TRUE(IsWindowVisible(main_)) << c.screenClass;
        EXPECT_TRUE(IsWindowVisible(screen)) << c.screenClass;
        SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
        PumpUntil([] { return g_answer.count > 0; });
    }
}

TEST_F(Requests, RequestArrivingDuringAMessageBoxIsServedAfterIt)
{
    StoreDrugList({L"Warfarin"});
    PostMessageW(main_, RegisterWindowMessageW(kAnalyzeUIMessage), reinterpret_cast<WPARAM>(requester_), 0);
    ASSERT_TRUE(PumpUntil([&] { return program_.FindOwnWindow(L"#32770") != nullptr; }));
    StoreDrugList({L"Warfarin", L"Ibuprofen"});
    AnalyzeWithoutUserInterface();  // arrives while the box is up: it waits its turn
    EXPECT_EQ(g_answer.count, 0);
    std::wstring caption, text;
    ASSERT_TRUE(program_.AnswerMessageBox(caption, text));
    EXPECT_EQ(caption, L"MessageBox");
    ASSERT_TRUE(PumpUntil([] { return g_answer.count >= 2; }));
    PumpFor(100);
    EXPECT_EQ(g_answer.count, 2);
    EXPECT_EQ(g_answer.file, File(Drug(L"Warfarin", true, Interaction(L"Ibuprofen", 2, 0)) +
                                  Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0))));
}

TEST_F(Requests, DatabaseClosedForLowMemoryIsReopenedForARequest)
{
    SendMessageW(main_, 0x03FF, 0, 0);  // WM_HIBERNATE
    StoreDrugList({L"Warfarin", L"Ibuprofen"});
    AnalyzeWithoutUserInterface();
    EXPECT_EQ(g_answer.count, 1);
    EXPECT_EQ(g_answer.file, File(Drug(L"Warfarin", true, Interaction(L"Ibuprofen", 2, 0)) +
                                  Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0))));
}

TEST_F(Requests, SearchRequestSetsTheSearchText)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    const wchar_t text[] = L"Ibu";
    RegSetValueExW(key, kSearchStringValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    SendMessageW(main_, RegisterWindowMessageW(kSearchMessage), 0, 0);
    HWND search = GetDlgItem(program_.FindOwnChild(L"index"), IDC_SEARCH_BOX);
    wchar_t shown[32] = L"";
    SendMessageW(search, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, L"Ibu");
}

// "SearchString" written by another program as it likes: read like "DrugList",
// whatever its type; the first name goes into the search box.
TEST_F(Requests, SpoiltSearchStringsGiveTheirFirstName)
{
    const wchar_t ibu[] = {L'I', L'b', L'u'};
    const wchar_t several[] = L"Ibu\0Warfarin\0";
    const std::wstring longText(100, L'x');
    const struct {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        const wchar_t* shown;
    } cases[] = {
        {"no terminator", REG_SZ, ibu, sizeof ibu, L"Ibu"},
        {"odd size", REG_SZ, L"Ibu", 7, L"Ibu"},
        {"several names", REG_MULTI_SZ, several, sizeof several, L"Ibu"},
        {"a number", REG_DWORD, L"Ib", 4, L"Ib"},
        {"bytes", REG_BINARY, L"Ibu", 8, L"Ibu"},
        {"empty", REG_SZ, L"", 0, L""},
        // Set whole; the index reads its first 80 characters (index_screen_tests).
        {"over 80 characters", REG_SZ, longText.c_str(), static_cast<DWORD>(longText.size() * 2), longText.c_str()},
    };
    HWND search = nullptr;  // the index screen comes once start-up is over
    ASSERT_TRUE(PumpUntil([&] { return (search = GetDlgItem(program_.FindOwnChild(L"index"), IDC_SEARCH_BOX)); }));
    for (const auto& c : cases) {
        SendMessageW(search, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"stale"));
        StoreProgramValue(kSearchStringValue, c.type, c.data, c.size);
        SendMessageW(main_, RegisterWindowMessageW(kSearchMessage), 0, 0);
        wchar_t shown[128] = L"";
        SendMessageW(search, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(shown));
        EXPECT_STREQ(shown, c.shown) << c.name;
    }
}

// A requester whose window is not one, or is gone, or hangs: the answer is
// given up at once (a hung window is one that has not taken its messages for
// five seconds) and the next request is served and answered.
TEST_F(Requests, ARequesterThatCannotBeAnsweredHoldsNothingUp)
{
    HWND gone = CreateWindowExW(0, L"TestRequester", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // A window whose thread stops taking messages once it is made, until told to go on.
    HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> hung = nullptr;
    std::thread hanging([&] {
        HWND window = CreateWindowExW(0, L"TestRequester", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                      nullptr);
        hung = window;
        WaitForSingleObject(goOn, INFINITE);
        DestroyWindow(window);
    });
    ASSERT_TRUE(PumpUntil([&] { return hung != nullptr; }));
    PumpFor(6000);  // past the five seconds after which a window counts as hung

    const struct {
        const char* name;
        HWND requester;
    } requesters[] = {{"no window", nullptr},
                      {"not a window", reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234560))},
                      {"a window that has gone", gone},
                      {"a hung window", hung.load()}};
    const std::wstring answer = File(Drug(L"Warfarin", true, Interaction(L"Ibuprofen", 2, 0)) +
                                     Drug(L"Ibuprofen", true, Interaction(L"Warfarin", 2, 0)));
    StoreDrugList({L"Warfarin", L"Ibuprofen"});
    for (const auto& r : requesters) {
        for (const wchar_t* request : {kAnalyzeNoUIMessage, kAnalyzeUIMessage, kDetailMessage}) {
            SCOPED_TRACE(testing::Message() << r.name << ", " << std::string(request, request + wcslen(request)));
            PostMessageW(main_, RegisterWindowMessageW(request), reinterpret_cast<WPARAM>(r.requester), 1);
            if (request != kAnalyzeNoUIMessage) {
                HWND screen = nullptr;
                ASSERT_TRUE(PumpUntil([&] {
                    return (screen = program_.FindOwnChild(request == kDetailMessage ? L"mono" : L"analysis"));
                }, 10000));
                PostMessageW(screen, WM_COMMAND, ID_RETURN, 0);
            }
            g_answer = {};
            PostMessageW(main_, RegisterWindowMessageW(kAnalyzeNoUIMessage), reinterpret_cast<WPARAM>(requester_),
                         0);
            ASSERT_TRUE(PumpUntil([] { return g_answer.count > 0; }, 10000));
            EXPECT_EQ(g_answer.file, answer);
        }
    }
    SetEvent(goOn);
    hanging.join();
    CloseHandle(goOn);
}

}  // namespace
