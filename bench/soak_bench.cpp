// The soak: the program runs in this process as it starts (main window, open
// database, index screen), opens and closes every screen and dialog 1,000
// times, then serves 1,000 analysis requests and 1,000 monograph requests with
// user interface from another process (this program again, with --requester),
// which closes each screen it asked for and waits for its return message.
//
// Prints, before, after each round and at the end: the GDI and USER objects
// that the program's own code made and has not freed (counted by
// testing/ObjectCounting, which routes this executable's imports through
// counters: Wine 8 answers 0 to GetGuiResources), the process's windows, its
// kernel handles (NtQuerySystemInformation), its working set and the bytes in
// use in its heaps (HeapWalk). "Before" is
// taken after one warm-up round of everything, so that what is made once for
// the life of the program (the bold font, the window classes) is in it.
//
// Runs in the current directory; when the root of the current drive holds no
// database it installs the demonstration database there for the run.
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/AboutBox.h"
#include "screens/AnalysisScreen.h"
#include "screens/CategoriesScreen.h"
#include "screens/IndexScreen.h"
#include "screens/MonographScreen.h"
#include "screens/ScreenSupport.h"
#include "screens/SelectionsScreen.h"
#include "screens/TermsOfUse.h"
#include "shell/MainWindow.h"
#include "testing/ObjectCounting.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"
#include "tools/interact-ask/RequestClient.h"

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 1000;
constexpr wchar_t kRoundsOption[] = L"--rounds";  // fewer rounds, for trying the soak out
constexpr wchar_t kRequesterOption[] = L"--requester";
constexpr wchar_t kAnalysisOption[] = L"analysis";
constexpr wchar_t kMonographOption[] = L"monograph";
constexpr wchar_t kIndexClass[] = L"index";
constexpr wchar_t kAnalysisClass[] = L"analysis";
constexpr wchar_t kMonographClass[] = L"mono";
constexpr wchar_t kDialogClass[] = L"#32770";
// How long the requester waits for a screen to open or for the return message after closing it.
constexpr DWORD kRequestMilliseconds = 10000;
constexpr DWORD kRequesterMilliseconds = 30 * 60 * 1000;
constexpr uint32_t kMonographNumber = 1;
const std::vector<std::wstring> kNames = {L"Warfarin", L"Ibuprofen"};
const std::wstring kRootDatabase = std::wstring(L"\\") + kDatabaseFileName;

// A requester's last line; the soak reads the counts back with the same format.
constexpr char kRequesterLine[] = "requester: requests %d, screens closed %d, return messages %d\n";

std::wstring HostPath(const char* path)
{
    std::wstring converted = L"Z:";
    for (const char* c = path; *c; ++c)
        converted += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return converted;
}

void PumpPending()
{
    PumpUntil([] { return true; }, 0);
}

// ---- The requester (a process of its own) ----

int g_returns = 0;
UINT g_returnMessage = 0;

LRESULT CALLBACK RequesterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_returnMessage && message != 0) {
        ++g_returns;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ScreenOver(HWND main, const wchar_t* screenClass)
{
    HWND index = FindWindowExW(main, nullptr, kIndexClass, nullptr);
    return index ? FindWindowExW(index, nullptr, screenClass, nullptr) : nullptr;
}

int g_rounds = kRounds;

// Asks g_rounds times for a screen, closes it as its user would, and waits for the return message.
int RunRequester(bool analysis)
{
    HWND main = FindProgramWindow();
    g_returnMessage = RegisterWindowMessageW(kReturnMessage);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = RequesterProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"soak-requester";
    RegisterClassW(&windowClass);
    HWND own = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
    if (!main || !own || (analysis && !WriteDrugList(kNames))) {
        std::printf("requester: no program window, no window of its own or no \"DrugList\"\n");
        return 1;
    }
    const UINT request = RegisterWindowMessageW(analysis ? kAnalyzeUIMessage : kDetailMessage);
    const wchar_t* screenClass = analysis ? kAnalysisClass : kMonographClass;
    int requests = 0;
    int closed = 0;
    for (; requests < g_rounds; ++requests) {
        const int returnsBefore = g_returns;
        PostMessageW(main, request, reinterpret_cast<WPARAM>(own), analysis ? 0 : kMonographNumber);
        HWND screen = nullptr;
        if (!PumpUntil([&] { return (screen = ScreenOver(main, screenClass)) != nullptr; }, kRequestMilliseconds))
            break;
        PostMessageW(screen, WM_COMMAND, ID_RETURN, 0);
        ++closed;
        // The return message comes while the screen is being destroyed: the
        // next request waits until it is gone, so as not to find it again.
        if (!PumpUntil([&] { return g_returns > returnsBefore && !IsWindow(screen); }, kRequestMilliseconds))
            break;
    }
    PumpFor(200);  // a second return message would come now
    std::printf(kRequesterLine, requests, closed, g_returns);
    DestroyWindow(own);
    return requests == g_rounds && closed == g_rounds && g_returns == g_rounds ? 0 : 1;
}

// ---- The program, in this process ----

struct Sample {
    OwnObjectCounts objects;
    size_t windows = 0;
    size_t kernelHandles = 0;
    size_t workingSetKb = 0;
    size_t heapKb = 0;
};

// The bytes in use in the process's heaps (the C++ heap among them), by walking their blocks.
size_t HeapBytesInUse()
{
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    size_t bytes = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                bytes += entry.cbData;
        }
        HeapUnlock(heap);
    }
    return bytes;
}

Sample TakeSample()
{
    Sample sample;
    sample.objects = CountOwnObjects();
    sample.windows = CountProcessWindows();
    sample.kernelHandles = CountKernelHandles();
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        sample.workingSetKb = memory.WorkingSetSize / 1024;
    sample.heapKb = HeapBytesInUse() / 1024;
    return sample;
}

void PrintHeading()
{
    std::printf("%-34s  %6s  %6s  %7s  %8s  %11s  %9s  %8s\n", "", "GDI", "USER", "windows", "handles",
                "working set", "heap used", "seconds");
    std::printf("%-34s  %6s  %6s  %7s  %8s  %11s  %9s  %8s\n", "", "(ours)", "(ours)", "", "(kernel)", "(KB)", "(KB)",
                "");
}

void PrintSample(const char* label, const Sample& sample, double seconds)
{
    std::printf("%-34s  %6zu  %6zu  %7zu  %8zu  %11zu  %9zu  %8.1f\n", label, sample.objects.gdi,
                sample.objects.user, sample.windows, sample.kernelHandles, sample.workingSetKb, sample.heapKb, seconds);
}

// The main window as the program makes it at start-up, with its class and shared messages.
HWND StartProgramWindow()
{
    if (!RegisterMainWindowClass(GetModuleHandleW(nullptr)))
        return nullptr;
    HWND main = CreateTestMainWindow(WS_VISIBLE);
    if (!main || !OpenDatabase(TestDatabase(), main))
        return nullptr;
    return CreateIndexScreen(main, TestProgram()) ? main : nullptr;
}

HWND IndexScreenWindow()
{
    return GetDlgItem(TestProgram().mainWindow, IDC_INDEX_SCREEN);
}

// A dialog or message box of this thread is answered with this command as soon as it shows.
WPARAM g_answerCommand = IDOK;
bool g_answered = false;

BOOL CALLBACK AnswerIfDialog(HWND window, LPARAM)
{
    wchar_t className[16] = L"";
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    if (std::wcscmp(className, kDialogClass) != 0 || !IsWindowVisible(window))
        return TRUE;
    PostMessageW(window, WM_COMMAND, g_answerCommand, 0);
    g_answered = true;
    return FALSE;
}

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), AnswerIfDialog, 0);
    if (g_answered)
        KillTimer(nullptr, timer);
}

// Runs a modal step that shows a dialog, answering the dialog with command; whether it was answered.
bool RunAnswered(WPARAM command, const std::function<void()>& modal)
{
    g_answerCommand = command;
    g_answered = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, AnswerDialog);
    modal();
    if (!g_answered)
        KillTimer(nullptr, timer);
    return g_answered;
}

// Closes a screen as its Done button does; whether it opened.
bool CloseScreen(HWND screen)
{
    if (!screen)
        return false;
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
    PumpPending();
    return true;
}

uint32_t ItemNamed(const char* name)
{
    return TestDatabase().view.FindItemByName(name);
}

// One screen or dialog that the soak opens and closes: its name, and one round; false when it did not open.
struct Round {
    const char* name;
    std::function<bool()> run;
};

std::vector<Round> ScreenRounds()
{
    return {
        // The index screen has no return command of its own: it closes as the screens above it do.
        {"index", [] {
             HWND index = IndexScreenWindow();
             if (!index)
                 return false;
             TestProgram().screens.CloseAll();
             PumpPending();
             return CreateIndexScreen(TestProgram().mainWindow, TestProgram()) != nullptr;
         }},
        {"selections", [] { return CloseScreen(OpenSelectionsScreen(IndexScreenWindow(), TestProgram())); }},
        {"interacting categories",
         [] { return CloseScreen(OpenCategoriesScreen(IndexScreenWindow(), TestProgram(), ItemNamed("Warfarin"))); }},
        {"analysis results", [] { return CloseScreen(AnalyseSelectionOnScreen(IndexScreenWindow(), TestProgram())); }},
        {"monograph", [] { return CloseScreen(OpenMonographScreen(IndexScreenWindow(), TestProgram(), kMonographNumber)); }},
        {"terms of use", [] {
             return RunAnswered(IDC_ACCEPT, [] { ShowTermsOfUse(TestProgram().mainWindow); });
         }},
        {"about", [] { return RunAnswered(IDOK, [] { RunDialog(IDD_ABOUT, IndexScreenWindow(), ShowAboutBox, TestDatabase().view.DatabaseUpdateDay()); }); }},
        {"item name box", [] {
             return RunAnswered(IDOK, [] { ShowItemNameBox(IndexScreenWindow(), TestDatabase().view, ItemNamed("Coaguvel"), L""); });
         }},
    };
}

// A requester process whose output comes through a pipe.
struct RequesterProcess {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
};

bool LaunchRequester(const wchar_t* kind, int rounds, RequesterProcess& requester)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&requester.output, &write, &inherited, 0))
        return false;
    SetHandleInformation(requester.output, HANDLE_FLAG_INHERIT, 0);
    const std::wstring self = ThisProgramPath();
    std::wstring commandLine = L"\"" + self + L"\" " + kRequesterOption + L" " + kind + L" " +
                               std::to_wstring(rounds);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info = {};
    const bool started = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &info);
    CloseHandle(write);
    if (!started) {
        CloseHandle(requester.output);
        return false;
    }
    CloseHandle(info.hThread);
    requester.process = info.hProcess;
    return true;
}

// Serves the requester's rounds of requests until it ends; prints its output; whether its counts were right.
bool ServeRequester(const wchar_t* kind, int rounds)
{
    RequesterProcess requester;
    if (!LaunchRequester(kind, rounds, requester)) {
        std::printf("the requester could not be started\n");
        return false;
    }
    const bool ended = PumpUntil([&] { return WaitForSingleObject(requester.process, 0) == WAIT_OBJECT_0; },
                                 kRequesterMilliseconds);
    if (!ended)
        TerminateProcess(requester.process, 1);
    DWORD exitCode = 1;
    GetExitCodeProcess(requester.process, &exitCode);
    std::string text;
    char buffer[1024];
    DWORD got = 0;
    while (ReadFile(requester.output, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(requester.output);
    CloseHandle(requester.process);
    std::printf("  %s", text.c_str());
    return exitCode == 0;
}

// Installs the demonstration database in the root of the current drive when
// the root has none; whether it did.
bool InstallDemoDatabase()
{
    if (GetFileAttributesW(kRootDatabase.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    if (!CopyFileW(HostPath(DEMO_DATABASE_PATH).c_str(), kRootDatabase.c_str(), TRUE))
        return false;
    std::printf("installed the demonstration database in the root of the device for the run\n");
    return true;
}

// Whether a count other than the working set moved from before.
bool Grew(const Sample& before, const Sample& after)
{
    return after.objects.gdi != before.objects.gdi || after.objects.user != before.objects.user ||
           after.windows != before.windows || after.kernelHandles != before.kernelHandles;
}

int RunSoak()
{
    if (FindProgramWindow()) {
        std::printf("soak_bench: the program runs already; close it first\n");
        return 1;
    }
    const size_t routed = StartCountingOwnObjects();
    std::printf("counting: %zu imports routed through counters; kernel handles by NtQuerySystemInformation\n",
                routed);
    const bool installed = InstallDemoDatabase();
    // The terms are shown only while they have not been accepted for good.
    const std::vector<uint8_t> disclaimerSeen = ReadProgramValue(kDisclaimerSeenValue);
    DeleteProgramValue(kDisclaimerSeenValue);
    TestProgram().selection.Clear();

    HWND main = StartProgramWindow();
    bool right = main != nullptr;
    if (!main)
        std::printf("the program's main window, database or index screen could not be made\n");
    // The analysis results screen shows these two; the requests ask for them too.
    for (const char* name : {"Warfarin", "Ibuprofen"})
        TestProgram().selection.Add(ItemNamed(name));

    const std::vector<Round> rounds = ScreenRounds();
    // One warm-up round of everything before the figures are taken.
    for (const Round& round : rounds) {
        if (main && !round.run()) {
            std::printf("%s: did not open\n", round.name);
            right = false;
        }
    }
    if (main) {
        right = ServeRequester(kAnalysisOption, 1) && right;
        right = ServeRequester(kMonographOption, 1) && right;
    }
    PumpPending();

    std::printf("\n%d rounds of each; the requesters are processes of their own\n\n", g_rounds);
    PrintHeading();
    const Sample before = TakeSample();
    PrintSample("before (after one warm-up round)", before, 0);
    Sample last = before;
    for (const Round& round : rounds) {
        const double start = Seconds();
        int opened = 0;
        for (int n = 0; main && n < g_rounds; ++n)
            opened += round.run();
        PumpPending();
        last = TakeSample();
        const std::string label = std::string("after ") + round.name;
        PrintSample(label.c_str(), last, Seconds() - start);
        if (opened != g_rounds) {
            std::printf("  %s opened %d times of %d\n", round.name, opened, g_rounds);
            right = false;
        }
    }
    const struct {
        const char* label;
        const wchar_t* kind;
    } requesters[] = {{"after analysis requests with UI", kAnalysisOption},
                      {"after monograph requests", kMonographOption}};
    for (const auto& requester : requesters) {
        const double start = Seconds();
        const bool served = main && ServeRequester(requester.kind, g_rounds);
        PumpPending();
        last = TakeSample();
        PrintSample(requester.label, last, Seconds() - start);
        right = right && served;
    }

    const bool flat = !Grew(before, last);
    std::printf("\nGDI, USER, windows and kernel handles %s; working set %+lld KB, heap used %+lld KB from before\n",
                flat ? "flat" : "GREW",
                static_cast<long long>(last.workingSetKb) - static_cast<long long>(before.workingSetKb),
                static_cast<long long>(last.heapKb) - static_cast<long long>(before.heapKb));

    if (main)
        DestroyWindow(main);
    CloseDatabase(TestDatabase());
    if (!disclaimerSeen.empty())
        WriteProgramValue(kDisclaimerSeenValue, REG_BINARY, disclaimerSeen.data(), disclaimerSeen.size());
    if (installed) {
        DeleteFileW(kRootDatabase.c_str());
        DeleteFileW((std::wstring(L"\\") + kResultsFileName).c_str());
    }
    DeleteProgramValue(kDrugListValue);
    right = right && flat;
    std::printf("%s\n", right ? "every screen opened and every request was answered once" : "SOME ROUNDS FAILED");
    return right ? 0 : 1;
}

}  // namespace

// soak_bench [--rounds N]; the requester: soak_bench --requester analysis|monograph N.
int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wcscmp(argv[1], kRequesterOption) == 0) {
        g_rounds = std::max(1, _wtoi(argv[3]));
        return RunRequester(std::wcscmp(argv[2], kAnalysisOption) == 0);
    }
    if (argc == 3 && std::wcscmp(argv[1], kRoundsOption) == 0)
        g_rounds = std::max(1, _wtoi(argv[2]));
    return RunSoak();
}
