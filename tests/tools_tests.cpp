// The programs' version resources, the command-line tools' --help,
// --version, unknown options and usage errors, interact-ask's report of an
// analysis, and the database tool's CSV import and export, run as a user runs them.
#include "database/RecordLayout.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "protocol/ResultsFile.h"
#include "protocol/RiskScale.h"
#include "protocol/Version.h"
#include "resources/resource.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/ToolRun.h"
#include "testing/WindowTesting.h"
#include "tools/WholeFile.h"
#include "tools/interact-ask/RequestClient.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The empty wide literal in front joins with the path macro's narrow literal, which makes the
// whole path a wide string.
const std::wstring kInteract = HostPath(L"" INTERACT_EXE_PATH);
const std::wstring kInteractDb = HostPath(L"" INTERACT_DB_EXE_PATH);
const std::wstring kInteractAsk = HostPath(L"" INTERACT_ASK_EXE_PATH);

bool StartsWith(const std::string& text, const std::string& start)
{
    // A text shorter than the start does not match, because compare then sees only what is there.
    // An empty start matches any text, so a test that expects no output has to compare with ""
    // itself.
    return text.compare(0, start.size(), start) == 0;
}

TEST(ToolOptions, HelpVersionAndUnknownOptions)
{
    const std::string version = std::string(kProgramVersion);
    // Options are judged before any file is opened: FILE need not exist for an unknown option to
    // be named. The unknown options of interact-db are given a value, as one without a value is
    // reported as such first, the way "info --help" is.
    struct Case {
        const wchar_t* tool;
        const wchar_t* arguments;
        DWORD exitCode;
        std::string output;  // the start of standard output; empty: nothing
        std::string errors;  // the start of standard error; empty: nothing
    } cases[] = {
        {kInteractDb.c_str(), L"--help", 0, "usage: interact-db build", ""},
        {kInteractDb.c_str(), L"--version", 0, "interact-db " + version + "\n", ""},
        {kInteractDb.c_str(), L"--frobnicate", 1, "", "interact-db: unknown command --frobnicate\nusage: interact-db"},
        {kInteractDb.c_str(), L"", 1, "", "interact-db: no command\nusage: interact-db"},
        {kInteractDb.c_str(), L"info --help", 1, "", "interact-db: option --help needs a value\nusage: interact-db"},
        {kInteractDb.c_str(), L"check FILE --strict yes", 1, "", "interact-db: unknown option --strict\nusage:"},
        {kInteractDb.c_str(), L"dump FILE -o OUT --pretty yes", 1, "", "interact-db: unknown option --pretty\nusage:"},
        {kInteractAsk.c_str(), L"--help", 0, "usage: interact-ask analyze", ""},
        {kInteractAsk.c_str(), L"--version", 0, "interact-ask " + version + "\n", ""},
        {kInteractAsk.c_str(), L"--frobnicate", 1, "", "interact-ask: unknown command --frobnicate\nusage: interact-ask"},
        {kInteractAsk.c_str(), L"search --frobnicate x", 1, "", "interact-ask: unknown option --frobnicate\nusage:"},
        {kInteractAsk.c_str(), L"-V", 1, "", "interact-ask: unknown command -V\nusage: interact-ask"},
        {kInteractAsk.c_str(), L"analyze --raw --json x", 1, "", "interact-ask: --raw and --json both print"},
        {kInteractAsk.c_str(), L"analyze x --report", 1, "", "interact-ask: --report needs a FILE\nusage:"},
        {kInteractAsk.c_str(), L"search --json x", 1, "", "interact-ask: unknown option --json\nusage:"},
    };
    for (const Case& c : cases) {
        // The comparison is by content, since one side is a std::wstring, so it tells the tools
        // apart whatever the pointer is.
        SCOPED_TRACE(testing::Message() << (c.tool == kInteractDb ? "interact-db " : "interact-ask ")
                                        << std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        ToolRun run;
        ASSERT_TRUE(RunTool(c.tool, c.arguments, run));
        EXPECT_EQ(run.exitCode, c.exitCode);
        // An expected empty text is compared in full, because StartsWith would accept anything for
        // it.
        if (c.output.empty())
            EXPECT_EQ(run.output, "");
        else
            EXPECT_TRUE(StartsWith(run.output, c.output)) << run.output;
        if (c.errors.empty())
            EXPECT_EQ(run.errors, "");
        else
            EXPECT_TRUE(StartsWith(run.errors, c.errors)) << run.errors;
    }
}

// Every way of calling the tools wrongly ends before anything is asked of the
// program or written: the fault named, the usage, exit code 1.
TEST(ToolOptions, UsageErrorsNameTheFault)
{
    // 4294967296 is 2 to the power 32, one more than a 32-bit number holds, and must be refused
    // instead of wrapping round to 0. "12abc" and "1x" check that digits followed by other
    // characters are not taken as the number in front.
    struct Case {
        const wchar_t* tool;
        const wchar_t* arguments;
        std::string errors;  // the start of standard error
    } cases[] = {
        {kInteractAsk.c_str(), L"analyze --no-start", "interact-ask: analyze needs one or more names\nusage:"},
        {kInteractAsk.c_str(), L"analyze --no-start Warfarin \"\"",
         "interact-ask: a name may not be empty or hold a line feed\nusage:"},
        {kInteractAsk.c_str(), L"analyze --no-start \"War\nfarin\"",
         "interact-ask: a name may not be empty or hold a line feed\nusage:"},
        {kInteractAsk.c_str(), L"analyze --no-start Warfarin --timeout",
         "interact-ask: --timeout needs a whole number of seconds from 0 to"},
        {kInteractAsk.c_str(), L"analyze --no-start --timeout ten Warfarin",
         "interact-ask: --timeout needs a whole number of seconds from 0 to"},
        {kInteractAsk.c_str(), L"search --no-start", "interact-ask: search needs one TEXT\nusage:"},
        {kInteractAsk.c_str(), L"show --no-start", "interact-ask: show needs one MONOGRAPH number"},
        {kInteractAsk.c_str(), L"show --no-start 4294967296", "interact-ask: show needs one MONOGRAPH number"},
        {kInteractAsk.c_str(), L"show --no-start 1x", "interact-ask: show needs one MONOGRAPH number"},
        {kInteractAsk.c_str(), L"show --no-start 1 2", "interact-ask: show needs one MONOGRAPH number"},
        {kInteractDb.c_str(), L"build", "interact-db: build needs SOURCE and -o FILE\nusage:"},
        {kInteractDb.c_str(), L"build source.json", "interact-db: build needs SOURCE and -o FILE\nusage:"},
        {kInteractDb.c_str(), L"build -o out.dat", "interact-db: build needs SOURCE and -o FILE\nusage:"},
        {kInteractDb.c_str(), L"dump", "interact-db: dump needs FILE\nusage:"},
        {kInteractDb.c_str(), L"check", "interact-db: check needs FILE\nusage:"},
        {kInteractDb.c_str(), L"info", "interact-db: info needs FILE\nusage:"},
        {kInteractDb.c_str(), L"synth", "interact-db: synth needs -o FILE\nusage:"},
        {kInteractDb.c_str(), L"synth -o", "interact-db: option -o needs a value\nusage:"},
        {kInteractDb.c_str(), L"synth -o out.dat --items ten",
         "interact-db: option --items needs a whole number, not ten\n"},
        {kInteractDb.c_str(), L"synth -o out.dat --items 4294967296",
         "interact-db: option --items needs a whole number, not 4294967296\n"},
        {kInteractDb.c_str(), L"synth -o out.dat --seed 12abc",
         "interact-db: option --seed needs a whole number, not 12abc\n"},
        {kInteractDb.c_str(), L"synth -o out.dat --items \"\"", "interact-db: option --items needs a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tool == kInteractDb ? "interact-db " : "interact-ask ")
                                        << std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        ToolRun run;
        ASSERT_TRUE(RunTool(c.tool, c.arguments, run));
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(StartsWith(run.errors, c.errors)) << run.errors;
        // The check runs after every row, also those that do not name out.dat, so a file left by
        // one row fails that row and the ones after it.
        EXPECT_EQ(GetFileAttributesW(L"out.dat"), INVALID_FILE_ATTRIBUTES) << "nothing is written";
    }
}

// How "DocFileName" is left for interact-ask, and the start of what it then says.
struct ResultsPathCase {
    const char* name;
    // When false, the value is deleted and type and text are not used.
    bool present;
    // The registry type the text's bytes are stored under; it need not be a string type, which is
    // how the wrong-type cases are made.
    DWORD type;
    std::wstring text;  // stored with its terminating NUL
    std::string errors;
};

const ResultsPathCase* g_resultsPathCase = nullptr;

// A stand-in for the program's main window: answers an analysis request
// without user interface with "DocFileName" stored as the case says.
LRESULT CALLBACK StandInProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The value is written or deleted before the return message is sent, because that message
    // tells the asker the answer is ready. The stored size counts the terminator: 40000 characters
    // make (40000 + 1) * 2 = 80002 bytes, the number the tool's message gives.
    if (message == RegisterWindowMessageW(kAnalyzeNoUIMessage) && g_resultsPathCase) {
        const ResultsPathCase& c = *g_resultsPathCase;
        if (c.present)
            WriteProgramValue(kDocFileNameValue, c.type, c.text.c_str(), (c.text.size() + 1) * sizeof(wchar_t));
        else
            DeleteProgramValue(kDocFileNameValue);
        SendMessageTimeoutW(reinterpret_cast<HWND>(wParam), RegisterWindowMessageW(kReturnMessage), 0, 0,
                            SMTO_NORMAL, 10000, nullptr);
        return 1;
    }
    // Ends the message loop of RunStandInProgram, and with it the thread that the destructor of
    // StandInProgram waits for.
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window has to be created on this thread, since Windows delivers a window's messages to the
// thread that made it. The handle goes back through made, which must stay valid until the
// constructor has seen it.
DWORD WINAPI RunStandInProgram(void* made)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = StandInProgramProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The class name and title are those of the real main window, so interact-ask finds this one
    // in its place.
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    *static_cast<HWND*>(made) = window;
    MSG message;
    // Without a window the loop is skipped and the thread ends, which the constructor notices.
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (window && GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

// The stand-in program, run on a thread of its own while it is in scope.
class StandInProgram {
public:
    StandInProgram()
    {
        thread_ = CreateThread(nullptr, 0, RunStandInProgram, &window_, 0, nullptr);
        // Waits in steps of 10 ms until the thread has stored its window. If the thread ends
        // first, the wait no longer times out and the loop stops, so a failed start does not hang;
        // Runs() then tells the test.
        while (thread_ && !window_ && WaitForSingleObject(thread_, 10) == WAIT_TIMEOUT) {
        }
    }
    ~StandInProgram()
    {
        g_resultsPathCase = nullptr;
        // A window can be destroyed only by its own thread, so it is asked to close by message:
        // WM_CLOSE leads to WM_DESTROY, and that to the end of the loop.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        if (thread_) {
            // The thread must be over before the values are deleted, or it could still write one,
            // and before this object goes, since the thread was given the address of window_.
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        for (const wchar_t* value : {kDocFileNameValue, kDrugListValue})
            DeleteProgramValue(value);
    }
    bool Runs() const { return window_ != nullptr; }

private:
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
};

// interact-ask checks "DocFileName" before it opens any file: each fault is
// named, with the exit code of an unreadable results file (5).
TEST(AskTool, ResultsPathValueIsChecked)
{
    // Types 4 and 2 in the messages are the registry's numbers for REG_DWORD and REG_EXPAND_SZ.
    // Even an expandable string is refused, although it holds a path, and the last row shows that
    // a well-formed path is tried and the failure to open it reported.
    const ResultsPathCase cases[] = {
        {"missing", false, REG_SZ, L"", "interact-ask: cannot read \"DocFileName\": "},
        {"a number", true, REG_DWORD, L"ab", "interact-ask: \"DocFileName\" is not a string (registry type 4)"},
        {"expandable", true, REG_EXPAND_SZ, L"T:\\results.xml",
         "interact-ask: \"DocFileName\" is not a string (registry type 2)"},
        {"empty", true, REG_SZ, L"", "interact-ask: \"DocFileName\" is empty"},
        {"longer than any path", true, REG_SZ, std::wstring(40000, L'x'),
         "interact-ask: \"DocFileName\" is too long (80002 bytes)"},
        {"a file that does not exist", true, REG_SZ, L"T:\\no such folder\\results.xml",
         "interact-ask: cannot open the results file T:\\no such folder\\results.xml: "},
    };
    StandInProgram standIn;
    ASSERT_TRUE(standIn.Runs());
    for (const ResultsPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_resultsPathCase = &c;
        ToolRun run;
        ASSERT_TRUE(RunTool(kInteractAsk, L"analyze --no-start --timeout 20 Warfarin Ibuprofen", run));
        // Every fault shares exit code 5, so only the start of the error text tells which check
        // stopped the tool.
        EXPECT_EQ(run.exitCode, 5u);
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(StartsWith(run.errors, c.errors)) << run.errors;
    }
}

// The version resource's fixed part and its product version text.
struct VersionResource {
    DWORD major = 0, minor = 0, patch = 0;
    std::wstring productVersion;
    std::wstring originalFileName;
};

// Returns false when the file has no version resource or no fixed part. A missing text entry is
// not a failure here: its field stays empty, and the caller's comparison then fails.
bool ReadVersionResource(const std::wstring& program, VersionResource& version)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, data.data()))
        return false;
    // VerQueryValueW hands out pointers into data and copies nothing, so the numbers and texts are
    // copied into version before data is released.
    VS_FIXEDFILEINFO* fixed = nullptr;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return false;
    // The product version is packed in 16-bit halves: 1.4.2 is 0x00010004 in the upper part and
    // 0x0002 in the high half of the lower one. The last, fourth number is not read.
    version.major = HIWORD(fixed->dwProductVersionMS);
    version.minor = LOWORD(fixed->dwProductVersionMS);
    version.patch = HIWORD(fixed->dwProductVersionLS);
    // The block name is the language and the code page of the texts in hexadecimal: 0409 is US
    // English, 04B0 is 1200, Unicode. Texts stored under another language would not be found.
    if (VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&text),
                       &length))
        version.productVersion = text;
    if (VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename", reinterpret_cast<void**>(&text),
                       &length))
        version.originalFileName = text;
    return true;
}

TEST(VersionResources, EveryProgramCarriesTheOneVersion)
{
    const std::string text = kProgramVersion;
    // Widening character by character is right only for ASCII, which is enough for a version
    // number.
    const std::wstring wideText(text.begin(), text.end());
    struct Case {
        const std::wstring& program;
        const wchar_t* fileName;
    } cases[] = {
        {kInteract, L"interact.exe"},
        {kInteractDb, L"interact-db.exe"},
        {kInteractAsk, L"interact-ask.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.fileName, c.fileName + wcslen(c.fileName)));
        VersionResource version;
        ASSERT_TRUE(ReadVersionResource(c.program, version));
        EXPECT_EQ(version.productVersion, wideText);
        EXPECT_EQ(version.originalFileName, c.fileName);
        // The three numbers are joined with dots and must give the version text exactly. A version
        // with a suffix, or with fewer or more than three parts, would therefore fail here even if
        // the resource carried it correctly.
        EXPECT_EQ(std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L"." +
                      std::to_wstring(version.patch),
                  wideText);
    }
}

// Warfarin and its brand interact with an NSAID whose name needs escaping; the
// monograph holds a script.
const char kReportDatabase[] = R"({
  "updated": "2026-11-30",
  "items": [
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"},
    {"name": "Coaguvel", "code": "COAG", "generic": "WARF", "entity": "warfarin"},
    {"name": "Ibu<pro> & Co", "code": "IBU", "entity": "ibu"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "ibu", "categories": ["NSAIDs"]}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [{"with": "NSAIDs", "monograph": "bleed", "risk": "D"}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "bleed", "risk": "D"}]}
  ],
  "monographs": [
    {"id": "bleed", "text": "<p><b>Effect:</b> more bleeding.</p><script>alert('owned')</script>"}
  ]
})";

// The table of one drug element, as interact-ask prints it.
std::string TableOf(const DrugResult& drug)
{
    // Only for drugs that were not found or that have interactions: for a found one without any,
    // the tool prints "found, no interactions" instead, which this function does not build.
    std::string table = ToUtf8(drug.name) + (drug.found ? ": found\n" : ": not found\n");
    // The partner column is as wide as the longest partner name plus two spaces. With "Partner 0"
    // (9 characters) and "Partner 59999" (13), the shorter is followed by 13 - 9 + 2 = 6 spaces.
    // Widths count characters of the wide string, not bytes of its UTF-8 form.
    size_t width = 0;
    for (const InteractionResult& interaction : drug.interactions)
        width = std::max(width, interaction.partner.size());
    for (const InteractionResult& interaction : drug.interactions)
        table += "    " + ToUtf8(interaction.partner) + std::string(width - interaction.partner.size() + 2, ' ') +
                 "risk " + RiskText(interaction.risk) + "  monograph " + std::to_string(interaction.monograph) +
                 "\n";
    return table;
}

// An answer too large to be read inside the return message is read and
// printed element by element, with the same table; a fault far into it ends
// the table where it is found, and says where.
TEST(AskTool, ALargeAnswerIsPrintedAsItIsRead)
{
    TestDevice device;
    device.WriteFile(kDatabaseFileName, BuildTestDatabase(kReportDatabase));
    // The middle name is marked as not found and gets no interactions from the loop below. It
    // checks that an element without a list keeps its place between two very long ones.
    std::vector<DrugResult> drugs = {{L"Warfarin", true, {}}, {L"Nothing", false, {}}, {L"Coaguvel", true, {}}};
    // The ratings run through every code from 0 to kHighestRiskCode again and again, so each
    // appears in the table many times. The monograph numbers, three times the index, differ from
    // the index and show if the two are mixed up.
    for (DrugResult& drug : drugs)
        for (uint32_t i = 0; drug.found && i < 60000; ++i)
            drug.interactions.push_back({L"Partner " + std::to_wstring(i), i % (kHighestRiskCode + 1), i * 3});
    const std::wstring text = FormatResults(drugs);
    std::vector<uint8_t> sound(text.size() * sizeof(wchar_t));
    // The file is the text's UTF-16 characters as they lie in memory, two bytes each, so an index
    // into text times two is the offset in the file.
    std::memcpy(sound.data(), text.data(), sound.size());
    // Makes sure the answer is large enough to take the path this test is about; with a higher
    // limit the test would pass without reaching it.
    ASSERT_GT(sound.size(), kResultsReadInReturn);
    // The last interaction's rating made one beyond A.
    std::vector<uint8_t> damaged = sound;
    // rfind gives the start of the last "<risk>", and adding the tag's length leads to the digit
    // after it.
    const size_t risk = text.rfind(L"<risk>") + std::wstring_view(L"<risk>").size();
    // Only the low byte of the character is replaced. The high byte is already zero for a digit,
    // so the result is a plain '9' and the text is otherwise sound.
    damaged[risk * sizeof(wchar_t)] = '9';

    // Both cases share one stored path, because only the file behind it changes. The errors field
    // is not used in this test.
    const ResultsPathCase path = {"large", true, REG_SZ, L"T:\\results.xml", ""};
    StandInProgram standIn;
    ASSERT_TRUE(standIn.Runs());
    g_resultsPathCase = &path;
    const struct {
        const char* name;
        // A reference, as each file holds the text of 120000 interactions; sound and damaged are
        // declared earlier and outlive the table.
        const std::vector<uint8_t>& file;
        // An element is printed only when it has been read whole. With the fault in the third of
        // three, the first two are expected and nothing of the third.
        size_t elementsPrinted;
        // The line on duplicate therapy follows the complete table, so a damaged file, which ends
        // the table early, has none. It rests on the database, where Coaguvel is a brand of
        // Warfarin.
        const char* notes;
        DWORD exitCode;
        const char* errorStart;
    } cases[] = {
        {"sound", sound, drugs.size(), "Duplicate therapy: Warfarin, Coaguvel (one drug: Warfarin)\n", 0, ""},
        {"damaged in its last element", damaged, drugs.size() - 1, "", 6,
         "interact-ask: results file T:\\results.xml: line "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.WriteFile(kResultsFileName, c.file);
        std::string expected;
        for (size_t i = 0; i < c.elementsPrinted; ++i)
            expected += TableOf(drugs[i]);
        expected += c.notes;
        ToolRun run;
        ASSERT_TRUE(RunTool(kInteractAsk, L"analyze --no-start --timeout 20 Warfarin Nothing Coaguvel", run));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        // Compared inside EXPECT_TRUE so that a failure reports the two sizes and not the whole of
        // two very long texts.
        EXPECT_TRUE(run.output == expected) << "the table differs, " << run.output.size() << " bytes printed of "
                                            << expected.size();
        EXPECT_TRUE(StartsWith(run.errors, c.errorStart)) << run.errors;
    }
}

// interact-ask against the program running hidden on the report's database, in the test device.
class InteractAsk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database must be there before the program starts, and the main window must be up
        // before a test runs the tool with --no-start, which relies on a program already running.
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kReportDatabase));
        ASSERT_TRUE(program_.Start(kHiddenSwitch));
        ASSERT_TRUE(program_.WaitForMainWindow());
    }

    // Members are destroyed in reverse order, so the program ends first, then the device with its
    // files goes, then the stored values. Another order would take the database away from a
    // running program.
    ProgramValues values_;
    TestDevice device_;
    ProgramDriver program_;
};

// show: a monograph the database lacks is said at once; one it holds opens and waits for the reader.
TEST_F(InteractAsk, ShowSaysWhenTheDatabaseLacksTheMonograph)
{

    ToolRun run;
    // The report's database has a single monograph, number 0, so 500 is out of range. The answer
    // must come as exit code 8 and not as a timeout, which would be 4.
    ASSERT_TRUE(RunTool(kInteractAsk, L"show --no-start --timeout 20 500", run));
    EXPECT_EQ(run.exitCode, 8u) << run.errors;
    EXPECT_EQ(run.errors, "interact-ask: monograph 500 is not in the database the program has open\n");
    // The tool waits for the reader to close the monograph, and here nobody does, so the short
    // limit of 2 seconds is meant to run out. The screen must still be open afterwards, as the
    // tool giving up does not close it.
    ASSERT_TRUE(RunTool(kInteractAsk, L"show --no-start --timeout 2 0", run));
    EXPECT_EQ(run.exitCode, 4u) << run.errors;  // shown, and nobody closed it
    EXPECT_NE(program_.FindOwnChild(kMonographScreenClass), nullptr);
}

TEST_F(InteractAsk, AnalyzeReportsTheProgramsAnswerAsPageAndJson)
{

    ToolRun run;
    // "coaguvel" is in lower case to show that a name is matched regardless of case and reported
    // as the database writes it. The second name needs escaping in the page but not in the JSON,
    // and Aspirin is not in the database.
    ASSERT_TRUE(RunTool(kInteractAsk,
                        L"analyze --no-start --json --report \\report.html coaguvel \"Ibu<pro> & Co\" Aspirin", run));
    ASSERT_EQ(run.exitCode, 0u) << run.errors;
    const nlohmann::json json = nlohmann::json::parse(run.output);
    EXPECT_EQ(json["database"]["path"], "T:\\QuendraInteractCEDatabase.orv");
    EXPECT_EQ(json["database"]["updated"], "2026-11-30");
    ASSERT_EQ(json["names"].size(), 3u);
    EXPECT_EQ(json["names"][0]["item"], "Coaguvel");
    EXPECT_EQ(json["names"][0]["generic"], "Warfarin");
    EXPECT_EQ(json["names"][2]["outcome"], "not found");
    // Of the three names only Coaguvel and the NSAID interact, and the pair appears once although
    // the database lists the interaction from both sides.
    ASSERT_EQ(json["pairs"].size(), 1u);
    EXPECT_EQ(json["pairs"][0]["items"], nlohmann::json::array({"Coaguvel", "Ibu<pro> & Co"}));
    EXPECT_EQ(json["pairs"][0]["letter"], "D");
    ASSERT_EQ(json["monographs"].size(), 1u);
    // The script element of the monograph is gone while the markup around it is kept; the same
    // must hold for the page, which is searched for "<script" below.
    EXPECT_EQ(json["monographs"][0]["html"], "<p><b>Effect:</b> more bleeding.</p>");

    std::string html;
    ASSERT_TRUE(ReadWholeFile(L"\\report.html", html));
    // The pieces cover the row of a matched name, the escaped drug name with its rating in letter
    // and word, the monograph with its markup, and the database's path.
    for (const char* shown : {"<td>coaguvel</td><td>matched</td><td>Coaguvel</td><td>Warfarin</td>",
                              "<span class=\"risk\">D</span> <span class=\"word\">major</span> Coaguvel + Ibu&lt;pro&gt; &amp; Co",
                              "<p><b>Effect:</b> more bleeding.</p>", "<td>T:\\QuendraInteractCEDatabase.orv</td>"})
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    EXPECT_EQ(html.find("<script"), std::string::npos);

    // A report that cannot be written: the answer is still printed, the exit code says so.
    ASSERT_TRUE(RunTool(kInteractAsk, L"analyze --no-start --report \\missing\\report.html Warfarin Coaguvel", run));
    EXPECT_EQ(run.exitCode, 7u);
    EXPECT_TRUE(StartsWith(run.output, "Warfarin: found, no interactions")) << run.output;
    EXPECT_TRUE(StartsWith(run.errors, "interact-ask: cannot create \\missing\\report.html")) << run.errors;
}

// The table with a minimum rating leaves out the pairs rated below it and says
// how many, and says which names name one drug; bad values are refused.
TEST_F(InteractAsk, TableKeepsTheMinimumRatingAndSaysWhichNamesNameOneDrug)
{
    // With X as the minimum, the two D pairs, Warfarin and Coaguvel each with the NSAID, are
    // hidden and counted. With D they would stay, as a rating equal to the minimum is kept. U+0158
    // has 0x58, the code of X, as its low byte, so a check that looked at that byte alone would
    // accept it.
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
        std::string output;
        std::string errorStart;
    } cases[] = {
        {L"--minimum-rating x Warfarin Coaguvel \"Ibu<pro> & Co\"", 0,
         "Warfarin: found, no interactions rated X or above\n"
         "Coaguvel: found, no interactions rated X or above\n"
         "Ibu<pro> & Co: found, no interactions rated X or above\n"
         "Duplicate therapy: Warfarin, Coaguvel (one drug: Warfarin)\n"
         "2 lower-rated pairs not shown\n",
         ""},
        {L"--minimum-rating D Coaguvel \"Ibu<pro> & Co\"", 0,
         "Coaguvel: found\n    Ibu<pro> & Co  risk D  monograph 0\n"
         "Ibu<pro> & Co: found\n    Coaguvel  risk D  monograph 0\n",
         ""},
        {L"--minimum-rating E Warfarin Coaguvel", 1, "", "interact-ask: --minimum-rating needs one of the letters"},
        {L"--minimum-rating \u0158 Warfarin Coaguvel", 1, "", "interact-ask: --minimum-rating needs one of the letters"},
        {L"--paper A5 Warfarin Coaguvel", 1, "", "interact-ask: --paper needs A4 or Letter"},
        {L"--pdf out.pdf Warfarin Coaguvel", 1, "",
         "interact-ask: --pdf is an option of the Linux launcher (scripts/interact-ask)"},
    };
    for (const auto& c : cases) {
        // ToUtf8 is used for the trace because one row has a letter outside ASCII, which a copy
        // character by character would garble.
        SCOPED_TRACE(testing::Message() << ToUtf8(c.arguments));
        ToolRun run;
        ASSERT_TRUE(RunTool(kInteractAsk, std::wstring(L"analyze --no-start ") + c.arguments, run));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        // The output is compared in full, so a refused option must also print no table; of the
        // errors only the start is fixed.
        EXPECT_EQ(run.output, c.output);
        EXPECT_TRUE(StartsWith(run.errors, c.errorStart)) << run.errors;
    }
}

// interact-ask with no program running, before the terms of use were accepted for good.
class InteractAskBeforeTheTerms : public ::testing::Test {
protected:
    // With false the terms are not yet accepted, so the program stops at its terms dialog. Nothing
    // is started here: the first call of interact-ask has to do that.
    InteractAskBeforeTheTerms() : values_(false)
    {
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kReportDatabase));
    }

    ProgramValues values_;
    TestDevice device_;
    ProgramDriver program_;  // the program interact-ask starts, ended with the test
};

// The program interact-ask starts shows its terms: no request is served until
// they are accepted, interact-ask says so with its own exit code, and however
// often it asks there is one terms dialog. Once accepted, the same call is served.
TEST_F(InteractAskBeforeTheTerms, SaysToAcceptTheTermsInTheProgramsWindow)
{
    const std::string said =
        "interact-ask: the program's terms of use wait to be accepted: accept them in its window (with \"Don't ask "
        "again\" ticked, they will not stop a request again), then ask again\n";
    ToolRun run;
    // The only call without --no-start. It has to start the program and then tell the waiting
    // terms, exit code 9, from a program that does not answer.
    ASSERT_TRUE(RunTool(kInteractAsk, L"analyze --timeout 20 Warfarin Coaguvel", run));
    EXPECT_EQ(run.exitCode, 9u) << run.errors;
    EXPECT_EQ(run.errors, said);
    EXPECT_EQ(run.output, "");
    // The tool started this program, not the driver. Attaching by its main window lets the driver
    // look for its dialogs and end it with the test.
    ASSERT_TRUE(program_.Attach(FindWindowW(kMainWindowClass, nullptr)));
    // One call of each kind, with --no-start because the program is already running. The dialogs
    // are counted after every call, so a second one is caught at the request that opened it.
    for (const wchar_t* arguments : {L"analyze --no-start --ui --timeout 20 Warfarin Coaguvel",
                                     L"show --no-start --timeout 20 0", L"search --no-start --timeout 20 Warf"}) {
        SCOPED_TRACE(testing::Message() << std::string(arguments, arguments + wcslen(arguments)));
        ASSERT_TRUE(RunTool(kInteractAsk, arguments, run));
        EXPECT_EQ(run.exitCode, 9u) << run.errors;
        EXPECT_EQ(run.errors, said);
        EXPECT_EQ(program_.TermsDialogs().size(), 1u);
    }

    const std::vector<HWND> dialogs = program_.TermsDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // Posted and not sent, so the test does not wait inside the click while the program goes on to
    // open its first screen.
    PostMessageW(GetDlgItem(dialogs.front(), IDC_ACCEPT), BM_CLICK, 0, 0);
    // The index screen is the sign that the terms are behind the program. Asking before it appears
    // could still meet the dialog and get exit code 9.
    ASSERT_TRUE(PumpUntil([&] { return program_.FindOwnChild(L"index") != nullptr; }, 10000));
    ASSERT_TRUE(RunTool(kInteractAsk, L"analyze --no-start --timeout 20 Warfarin Coaguvel", run));
    EXPECT_EQ(run.exitCode, 0u) << run.errors;
    EXPECT_TRUE(StartsWith(run.output, "Warfarin: found")) << run.output;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    // The bytes are taken as they are, without a terminating zero, which would otherwise become
    // part of the table.
    return {text.begin(), text.end()};
}

bool FileExists(const wchar_t* path)
{
    // True for a folder as well as a file; whatever keeps the attributes from being read counts as
    // not there.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Tables in and out: a refused table writes nothing, warnings are printed and
// counted, and exported tables import again.
TEST(CsvCommands, ImportAndExport)
{
    TestDevice device;
    device.WriteFile(L"items.csv", Bytes("name,code,classes\nWarfarin,WARF,Anticoagulants\nIbuprofen,IBU,NSAIDs\n"));
    device.WriteFile(L"bad.csv", Bytes("a,b,risk,title,text\nWarfarin,NSAIDs,D,T,t\nWarfarin,Aspirin,severe,U,u\n"));
    device.WriteFile(L"interactions.csv",
                     Bytes("a,b,risk,title,text\nAnticoagulants,NSAIDs,D,Bleeding,t\nWarfarin,Aspirin,X,More,u\n"));
    // The rows depend on their order: the export reads the out.orv made by the import before it,
    // and the last import reads the exported tables. The items table has two items and Aspirin is
    // added as the third. After the round trip it stands in the exported items table, so the
    // warning does not come again.
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
        std::string output;
        std::string errors;
        const wchar_t* written;  // a file the command leaves; null: none
    } cases[] = {
        {L"import bad.csv --items items.csv -o out.orv", 1, "",
         "warning: bad.csv:3: column 2 (b): \"Aspirin\" is neither an item nor a class of the items table; it is "
         "taken as an item\n"
         "interact-db: bad.csv:3: column 3 (risk): unknown rating \"severe\" (X, D, C, B, A, 0, or contraindicated, "
         "major, moderate, minor, none known)\nnothing was written\n",
         nullptr},
        {L"import interactions.csv --items items.csv --updated 2026-02-30 -o out.orv", 1, "",
         "interact-db: --updated needs a date YYYY-MM-DD from 1970 on, not 2026-02-30\n", nullptr},
        {L"import interactions.csv --items items.csv --updated 2026-05-01 -o out.orv", 0,
         "out.orv: 3 items, 2 monographs; 1 warnings\n",
         "warning: interactions.csv:3: column 2 (b): \"Aspirin\" is neither an item nor a class of the items table; "
         "it is taken as an item\n",
         L"out.orv"},
        {L"export out.orv -o tables", 0, "tables: interactions.csv, items.csv, monographs.csv; 0 warnings\n", "",
         L"tables\\monographs.csv"},
        {L"import tables\\interactions.csv --items tables\\items.csv --monographs tables\\monographs.csv -o again.orv", 0,
         "again.orv: 3 items, 2 monographs; 0 warnings\n", "", L"again.orv"},
        {L"export missing.orv -o tables", 1, "", "interact-db: cannot read missing.orv\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        // Looked up before the command runs, so that a file found afterwards is known to be its
        // work. For the successful import this also shows that the two refused ones, given the
        // same out.orv, left nothing.
        const bool existed = c.written && FileExists(c.written);
        ToolRun run;
        ASSERT_TRUE(RunTool(kInteractDb, c.arguments, run));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_FALSE(existed);
        // A row without a written file has false on both sides; a row with one needs the file to
        // exist now.
        EXPECT_EQ(c.written && FileExists(c.written), c.written != nullptr);
    }
}

// A table written here, imported with the tool, answers an analysis through the running program.
TEST(CsvCommands, ImportedDatabaseAnswersThroughTheProgram)
{
    ProgramValues values;
    TestDevice device;
    // The text field is quoted and holds line breaks and an empty line, which must be read as one
    // field and not as new rows. Lines end in CR LF here, unlike in the tables of the test above.
    device.WriteFile(L"interactions.csv", Bytes("a,b,risk,title,text\r\nAnticoagulants,NSAIDs,major,Bleeding,"
                                                "\"Watch for bleeding.\r\n\r\nCheck the INR.\"\r\n"));
    // Coumadin has no class of its own, only the code of its generic. That it interacts with
    // Ibuprofen in the answer shows that a brand takes its classes from its generic.
    device.WriteFile(L"items.csv", Bytes("name,code,generic,classes\r\nWarfarin,WARF,,Anticoagulants\r\n"
                                         "Coumadin,COUM,WARF,\r\nIbuprofen,IBU,,NSAIDs\r\n"));
    ToolRun run;
    // The output gets the name under which the program looks for its database, and it is written
    // before the program starts.
    ASSERT_TRUE(RunTool(kInteractDb, L"import interactions.csv --items items.csv -o QuendraInteractCEDatabase.orv", run));
    ASSERT_EQ(run.exitCode, 0u) << run.errors;
    ProgramDriver program;
    ASSERT_TRUE(program.Start(kHiddenSwitch));
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    ASSERT_TRUE(RunTool(kInteractAsk, L"analyze --no-start Coumadin Ibuprofen Warfarin", run));
    EXPECT_EQ(run.exitCode, 0u) << run.errors;
    // The rating given as "major" comes back as the letter D. Coumadin and Warfarin are not listed
    // as partners of each other but in the line on duplicate therapy, being one drug.
    EXPECT_EQ(run.output, "Coumadin: found\n    Ibuprofen  risk D  monograph 0\n"
                          "Ibuprofen: found\n    Coumadin  risk D  monograph 0\n    Warfarin  risk D  monograph 0\n"
                          "Warfarin: found\n    Ibuprofen  risk D  monograph 0\n"
                          "Duplicate therapy: Coumadin, Warfarin (one drug: Warfarin)\n");
    program.Stop();
}

}  // namespace
