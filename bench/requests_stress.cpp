// Load on the program's analysis requests. Four client processes (this
// program again, with --client N) each make 250 requests without user
// interface back to back, and count per request the return messages and
// whether the results file read inside the return message was complete: one
// round with the requests posted, one with them sent. Then bad "DrugList"
// values, each with whether a return message came and the file was
// well-formed. Prints the program's memory and handle count before and after,
// and fails when any count is wrong.
//
// Starts the program hidden when it does not run, in the current directory;
// when the root of the current drive holds no database it installs the
// demonstration database there for the run and removes it afterwards.
#include "bench/BenchTimer.h"
#include "database/RecordLayout.h"
#include "protocol/NameList.h"
#include "protocol/Protocol.h"
#include "tools/interact-ask/RequestClient.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kClients = 4;
constexpr int kRequestsPerClient = 250;
constexpr DWORD kRequestMilliseconds = 10000;
constexpr DWORD kBadListMilliseconds = 60000;
// A client that gets no answer this many times in a row stops: the program does not answer.
constexpr int kTimeoutsBeforeGivingUp = 3;
// How long a client still listens for return messages after its last request.
constexpr DWORD kLateReturnMilliseconds = 500;
constexpr int kProblemsShownPerClient = 5;
constexpr DWORD kProgramCloseMilliseconds = 10000;

constexpr wchar_t kClientOption[] = L"--client";
constexpr wchar_t kPostedOption[] = L"posted";
constexpr wchar_t kSentOption[] = L"sent";
const std::wstring kRootDatabase = std::wstring(L"\\") + kDatabaseFileName;
const std::wstring kRootResults = std::wstring(L"\\") + kResultsFileName;

// The clients share the one "DrugList" value, so they all ask for the same names.
const std::vector<std::wstring> kNames = {L"Warfarin", L"Ibuprofen", L"Clarithromycin", L"Simvastatin"};

// A client's last line; the parent reads the counts back with the same format.
constexpr char kCountsLine[] =
    "client %d: requests %d, return messages %d, not exactly one %d, files complete %d, milliseconds %d\n";

struct ClientCounts {
    int client = 0;
    int requests = 0;
    int returns = 0;
    int notExactlyOne = 0;
    int complete = 0;
    int milliseconds = 0;
};

// A file is complete when it is well-formed, answers every name in order and
// holds the same bytes as the client's first complete file.
bool FileComplete(AnalysisReply& reply, const std::vector<uint8_t>& first, std::string& problem)
{
    std::vector<DrugResult> drugs;
    if (!ReadWholeResults(reply, problem) || !ParseResults(reply.resultsBytes, drugs, problem))
        return false;
    bool answered = drugs.size() == kNames.size();
    for (size_t i = 0; answered && i < drugs.size(); ++i)
        answered = drugs[i].name == kNames[i];
    if (!answered) {
        problem = "the drug elements do not answer the names asked";
        return false;
    }
    if (!first.empty() && reply.resultsBytes != first) {
        problem = "the file differs from the first one read";
        return false;
    }
    return true;
}

int RunClient(int number, Delivery delivery)
{
    RequestClient client;
    client.SetDelivery(delivery);
    std::string error;
    if (client.Connect(false, error) != RequestStatus::Ok) {
        std::printf("client %d: %s\n", number, error.c_str());
        return 1;
    }
    ClientCounts counts;
    counts.client = number;
    std::vector<uint8_t> first;
    int problemsShown = 0;
    int timeoutsInARow = 0;
    const double start = Seconds();
    for (int request = 1; request <= kRequestsPerClient && timeoutsInARow < kTimeoutsBeforeGivingUp; ++request) {
        AnalysisReply reply;
        RequestStatus status = RequestStatus::NotSent;
        error = "cannot store \"DrugList\"";
        if (WriteDrugList(kNames))
            status = client.Analyze(false, kRequestMilliseconds, reply, error);
        counts.requests += status != RequestStatus::NotSent;
        counts.returns += reply.returnMessages;
        counts.notExactlyOne += reply.returnMessages != 1;
        timeoutsInARow = status == RequestStatus::NoAnswer ? timeoutsInARow + 1 : 0;
        const bool complete = status == RequestStatus::Ok && FileComplete(reply, first, error);
        if (complete) {
            ++counts.complete;
            if (first.empty())
                first = reply.resultsBytes;
        } else if (++problemsShown <= kProblemsShownPerClient) {
            std::printf("client %d, request %d: %s\n", number, request, error.c_str());
        }
        if (reply.returnMessages > 1 && ++problemsShown <= kProblemsShownPerClient)
            std::printf("client %d, request %d: %d return messages\n", number, request, reply.returnMessages);
    }
    counts.milliseconds = static_cast<int>((Seconds() - start) * 1000);
    if (timeoutsInARow >= kTimeoutsBeforeGivingUp)
        std::printf("client %d: stopped after %d requests without an answer in a row\n", number, timeoutsInARow);
    if (const int late = client.CollectLateReturns(kLateReturnMilliseconds)) {
        std::printf("client %d: %d return messages after the last request\n", number, late);
        counts.returns += late;
    }
    std::printf(kCountsLine, counts.client, counts.requests, counts.returns, counts.notExactlyOne, counts.complete,
                counts.milliseconds);
    const bool right = counts.requests == kRequestsPerClient && counts.returns == kRequestsPerClient &&
                       counts.notExactlyOne == 0 && counts.complete == kRequestsPerClient;
    return right ? 0 : 1;
}

// A client process whose output (standard output and error) comes through a pipe.
struct ClientProcess {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    std::string text;
    DWORD exitCode = 1;
};

bool LaunchClient(int number, Delivery delivery, ClientProcess& client)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&client.output, &write, &inherited, 0))
        return false;
    // Only the writing end goes to the child; each pipe is made just before its child.
    SetHandleInformation(client.output, HANDLE_FLAG_INHERIT, 0);
    const std::wstring self = ThisProgramPath();
    std::wstring commandLine = L"\"" + self + L"\" " + kClientOption + L" " + std::to_wstring(number) + L" " +
                               (delivery == Delivery::Posted ? kPostedOption : kSentOption);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info = {};
    const bool started = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
    CloseHandle(write);
    if (!started)
        return false;
    CloseHandle(info.hThread);
    client.process = info.hProcess;
    return true;
}

// Reads the client's output to its end, then waits for it to end.
void FinishClient(ClientProcess& client)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(client.output, buffer, sizeof buffer, &got, nullptr) && got > 0)
        client.text.append(buffer, got);
    CloseHandle(client.output);
    WaitForSingleObject(client.process, INFINITE);
    GetExitCodeProcess(client.process, &client.exitCode);
    CloseHandle(client.process);
}

bool ReadCounts(const std::string& text, ClientCounts& counts)
{
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        if (std::sscanf(line.c_str(), kCountsLine, &counts.client, &counts.requests, &counts.returns,
                        &counts.notExactlyOne, &counts.complete, &counts.milliseconds) == 6)
            return true;
        start = end + 1;
    }
    return false;
}

struct ProgramSample {
    bool memoryRead = false;
    bool handlesRead = false;
    SIZE_T privateBytes = 0;
    SIZE_T workingSet = 0;
    DWORD handles = 0;
};

ProgramSample SampleProgram(HANDLE process)
{
    ProgramSample sample;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    sample.memoryRead =
        GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    sample.privateBytes = counters.PrivateUsage;
    sample.workingSet = counters.WorkingSetSize;
    sample.handlesRead = GetProcessHandleCount(process, &sample.handles);
    return sample;
}

// One row of figures; a figure not read, or read as 0 (Wine gives 0 for what
// it does not report about another process), shows as n/a.
void PrintSampleRow(const char* label, const std::vector<ProgramSample>& samples,
                    unsigned long long (*figure)(const ProgramSample&))
{
    std::printf("%-26s", label);
    for (const ProgramSample& sample : samples) {
        if (const unsigned long long value = figure(sample))
            std::printf("  %16llu", value);
        else
            std::printf("  %16s", "n/a");
    }
    std::printf("\n");
}

void PrintSamples(DWORD processId, const std::vector<const char*>& labels, const std::vector<ProgramSample>& samples)
{
    char heading[64];
    std::snprintf(heading, sizeof heading, "the program (process %lu)", static_cast<unsigned long>(processId));
    std::printf("\n%-26s", heading);
    for (const char* label : labels)
        std::printf("  %16s", label);
    std::printf("\n");
    PrintSampleRow("private bytes (KB)", samples, [](const ProgramSample& sample) {
        return sample.memoryRead ? static_cast<unsigned long long>(sample.privateBytes / 1024) : 0ull;
    });
    PrintSampleRow("working set (KB)", samples, [](const ProgramSample& sample) {
        return sample.memoryRead ? static_cast<unsigned long long>(sample.workingSet / 1024) : 0ull;
    });
    PrintSampleRow("handles", samples, [](const ProgramSample& sample) {
        return sample.handlesRead ? static_cast<unsigned long long>(sample.handles) : 0ull;
    });
}

// Runs the clients; prints their output and the table. False when any count is wrong.
bool RunLoad(Delivery delivery)
{
    std::printf("\n%d clients, %d analysis requests each without user interface, %s, names:", kClients,
                kRequestsPerClient, delivery == Delivery::Posted ? "posted (PostMessageW)" : "sent (SendMessageW)");
    for (const std::wstring& name : kNames)
        std::printf(" %s", ToUtf8(name).c_str());
    std::printf("\n");
    ClientProcess clients[kClients];
    const double start = Seconds();
    bool right = true;
    for (int i = 0; i < kClients; ++i) {
        if (!LaunchClient(i + 1, delivery, clients[i])) {
            std::printf("client %d could not be started\n", i + 1);
            right = false;
        }
    }
    for (ClientProcess& client : clients)
        if (client.process)
            FinishClient(client);
    const double seconds = Seconds() - start;

    ClientCounts all;
    std::printf("\n");
    for (const ClientProcess& client : clients)
        std::fwrite(client.text.data(), 1, client.text.size(), stdout);
    std::printf("\n%6s  %8s  %8s  %9s  %8s  %8s  %10s\n", "client", "requests", "returns", "not one", "complete",
                "seconds", "requests/s");
    for (int i = 0; i < kClients; ++i) {
        ClientCounts counts;
        if (!clients[i].process || !ReadCounts(clients[i].text, counts)) {
            std::printf("%6d  gave no counts (exit code %lu)\n", i + 1, static_cast<unsigned long>(clients[i].exitCode));
            right = false;
            continue;
        }
        const double clientSeconds = counts.milliseconds / 1000.0;
        std::printf("%6d  %8d  %8d  %9d  %8d  %8.2f  %10.1f\n", i + 1, counts.requests, counts.returns,
                    counts.notExactlyOne, counts.complete, clientSeconds,
                    clientSeconds > 0 ? counts.requests / clientSeconds : 0.0);
        right = right && clients[i].exitCode == 0 && counts.requests == kRequestsPerClient &&
                counts.returns == kRequestsPerClient && counts.notExactlyOne == 0 &&
                counts.complete == kRequestsPerClient;
        all.requests += counts.requests;
        all.returns += counts.returns;
        all.notExactlyOne += counts.notExactlyOne;
        all.complete += counts.complete;
    }
    std::printf("%6s  %8d  %8d  %9d  %8d  %8.2f  %10.1f   (all clients, from the first start to the last end)\n",
                "all", all.requests, all.returns, all.notExactlyOne, all.complete, seconds,
                seconds > 0 ? all.requests / seconds : 0.0);
    std::printf("expected per client: %d requests, %d return messages, 0 not exactly one, %d complete\n",
                kRequestsPerClient, kRequestsPerClient, kRequestsPerClient);
    return right;
}

// A "DrugList" value written directly, and how many drug elements it should give (-1: not fixed).
struct BadList {
    const char* label;
    bool present;
    DWORD type;
    std::vector<uint8_t> bytes;
    int expectedElements;
};

std::vector<uint8_t> Utf16Bytes(const std::wstring& text)
{
    std::vector<uint8_t> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

std::vector<BadList> BadLists()
{
    std::vector<std::wstring> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(i % 5 == 4 ? L"Unknown " + std::to_wstring(i) : kNames[i % 5]);
    std::vector<uint8_t> odd = NameListBytes({L"Warfarin", L"Ibuprofen"});
    odd.push_back('A');
    const std::wstring unterminated = L"WarfarinIbuprofen";
    return {
        {"value missing", false, REG_MULTI_SZ, {}, 0},
        {"no bytes", true, REG_MULTI_SZ, {}, 0},
        {"odd size: 2 names and a lone byte", true, REG_BINARY, odd, 2},
        {"no terminators at all", true, REG_BINARY, Utf16Bytes(unterminated), -1},
        {"10,000 names", true, REG_MULTI_SZ, NameListBytes(many), 10000},
        {"one name of 10,000 characters", true, REG_MULTI_SZ,
         NameListBytes({std::wstring(10000, L'W')}), 1},
        // Characters the code page lacks become its replacement character: the names are not found.
        {"2 of 4 names outside Windows-1252", true, REG_MULTI_SZ,
         NameListBytes({L"Warfarin", L"A\u2192B", L"\u4E2D\u6587", L"Ibuprofen"}), 4},
        {"REG_SZ holding one name", true, REG_SZ, Utf16Bytes(std::wstring(L"Warfarin") + L'\0'), 1},
    };
}

bool StoreBadList(const BadList& list)
{
    return list.present ? WriteDrugListValue(list.type, list.bytes) : DeleteDrugList();
}

// Each bad list once; prints what came back. False when a request got other than
// one return message and a well-formed file with the expected number of elements.
bool RunBadLists(RequestClient& client)
{
    std::printf("\nbad \"DrugList\" values, one analysis request each without user interface\n");
    std::printf("%-36s  %7s  %9s  %s\n", "value", "returns", "ms", "results file");
    bool right = true;
    for (const BadList& list : BadLists()) {
        std::printf("%-36s  ", list.label);
        if (!IsWindow(client.ProgramWindow())) {
            std::printf("the program's window is gone\n");
            right = false;
            continue;
        }
        if (!StoreBadList(list)) {
            std::printf("cannot store the value\n");
            right = false;
            continue;
        }
        AnalysisReply reply;
        std::string error;
        const double start = Seconds();
        const RequestStatus status = client.Analyze(false, kBadListMilliseconds, reply, error);
        std::printf("%7d  %9.0f  ", reply.returnMessages, (Seconds() - start) * 1000);
        std::vector<DrugResult> drugs;
        if (status != RequestStatus::Ok) {
            std::printf("%s\n", error.c_str());
            right = false;
        } else if (!ReadWholeResults(reply, error) || !ParseResults(reply.resultsBytes, drugs, error)) {
            std::printf("malformed: %s\n", error.c_str());
            right = false;
        } else {
            size_t found = 0;
            for (const DrugResult& drug : drugs)
                found += drug.found;
            std::printf("well-formed, %zu drug elements (%zu found)", drugs.size(), found);
            if (list.expectedElements >= 0 && drugs.size() != static_cast<size_t>(list.expectedElements)) {
                std::printf(", but %d expected", list.expectedElements);
                right = false;
            }
            std::printf("\n");
        }
        right = right && reply.returnMessages == 1;
    }
    DeleteDrugList();
    return right;
}

// Installs the demonstration database in the root of the current drive when
// the root has none; whether it did.
bool InstallDemoDatabase()
{
    if (GetFileAttributesW(kRootDatabase.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const std::wstring demo = ThisProgramFolder() + L"..\\" + kDatabaseFileName;
    if (!CopyFileW(demo.c_str(), kRootDatabase.c_str(), TRUE))
        return false;
    std::printf("installed the demonstration database in the root of the device for the run\n");
    return true;
}

void CloseProgram(HWND window, HANDLE process)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process, kProgramCloseMilliseconds) != WAIT_OBJECT_0)
        std::printf("the program did not end within %lu ms of WM_CLOSE\n",
                    static_cast<unsigned long>(kProgramCloseMilliseconds));
}

int RunParent()
{
    const bool installed = !FindProgramWindow() && InstallDemoDatabase();
    RequestClient client;
    std::string error;
    if (client.Connect(true, error) != RequestStatus::Ok) {
        std::printf("requests_bench: %s\n", error.c_str());
        if (installed)
            DeleteFileW(kRootDatabase.c_str());
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(client.ProgramWindow(), &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId);
    std::printf("the program %s (process %lu)\n", client.StartedProgram() ? "started hidden" : "already running",
                static_cast<unsigned long>(processId));

    const ProgramSample before = SampleProgram(process);
    const bool postedRight = RunLoad(Delivery::Posted);
    const ProgramSample afterPosted = SampleProgram(process);
    const bool sentRight = RunLoad(Delivery::Sent);
    const ProgramSample afterSent = SampleProgram(process);
    const bool badListsRight = RunBadLists(client);
    const ProgramSample afterBadLists = SampleProgram(process);
    PrintSamples(processId, {"before", "after posted", "after sent", "after bad lists"},
                 {before, afterPosted, afterSent, afterBadLists});

    if (client.StartedProgram() && process)
        CloseProgram(client.ProgramWindow(), process);
    if (process)
        CloseHandle(process);
    if (installed) {
        DeleteFileW(kRootDatabase.c_str());
        DeleteFileW(kRootResults.c_str());
    }
    const bool right = postedRight && sentRight && badListsRight;
    std::printf("\n%s\n", right ? "all counts right" : "SOME COUNTS WRONG");
    return right ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wcscmp(argv[1], kClientOption) == 0)
        return RunClient(std::wcstol(argv[2], nullptr, 10),
                         std::wcscmp(argv[3], kSentOption) == 0 ? Delivery::Sent : Delivery::Posted);
    return RunParent();
}
