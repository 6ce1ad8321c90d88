// Analysis requests at scale: for 2 to 1,000 names on a 50,000-item synthetic
// database, the time from the request (without user interface) to the return
// message and the size of the results file, beside the time of writing the
// same bytes with one WriteFile in the same folder, measured in the same run:
// into a new file (the reference of the ratio), and again replacing that
// file, as each request replaces the results file of the one before.
// Then interact-ask analyze with its output redirected to a file, for the
// largest request, beside the program's own time for it, and where its time
// goes. Last, in this
// process, the two parts of a request that take the time: the analysis, and
// the results file formed and written.
//
// Writes the database into the root of the current drive and starts the
// program there (hidden); removes both files when done.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "bench/TimedRun.h"
#include "database/DatabaseFile.h"
#include "database/DatabaseView.h"
#include "database/InteractionDatabase.h"
#include "database/NameMatching.h"
#include "database/RecordLayout.h"
#include "protocol/Protocol.h"
#include "protocol/Windows1252.h"
#include "requests/Requests.h"
#include "requests/ResultsExport.h"
#include "testing/TestProgram.h"
#include "tools/WholeFile.h"
#include "tools/dbwriter/DatabaseWriter.h"
#include "tools/interact-ask/AnswerTable.h"
#include "tools/interact-ask/ReportFiles.h"
#include "tools/interact-ask/Report.h"
#include "tools/interact-ask/RequestClient.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kRequestMilliseconds = 120000;
constexpr DWORD kProgramCloseMilliseconds = 30000;
const std::wstring kRootDatabase = std::wstring(L"\\") + kDatabaseFileName;
const std::wstring kReferenceFile = L"reference-write.bin";
const std::wstring kAskOutputFile = L"ask-output.txt";

struct Size {
    uint32_t names;
    int runs;
};
constexpr Size kSizes[] = {{2, 9}, {50, 9}, {200, 5}, {1000, 5}};

double CounterSeconds(int64_t counter)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

bool WriteWholeFile(const std::wstring& path, const void* data, size_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    return CloseHandle(file) && whole;
}

// Names of count items that take part in interactions, spread evenly over the index.
std::vector<std::wstring> NamesToAsk(const DatabaseView& database, uint32_t count)
{
    std::vector<uint32_t> interacting;
    for (uint32_t item = 0; item < database.ItemCount(); ++item)
        if (database.ItemRecordAt(item)->riskLevel < kRiskNone)
            interacting.push_back(item);
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < count && i < interacting.size(); ++i) {
        const char* bytes = database.ItemNameBytes(interacting[i * interacting.size() / count]);
        names.push_back(Windows1252ToWide(bytes ? bytes : ""));
    }
    return names;
}

// The folder of a file's path, with its final backslash.
std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// One request's time to its return message; the reply holds the file it left.
double TimeRequest(RequestClient& client, AnalysisReply& reply)
{
    std::string error;
    const double start = Seconds();
    if (client.Analyze(false, kRequestMilliseconds, reply, error) != RequestStatus::Ok) {
        std::printf("  ** the request failed: %s\n", error.c_str());
        return -1;
    }
    return CounterSeconds(reply.returnCounter) - start;
}

// One WriteFile of the bytes into a new file at path, then the same again
// replacing that file, as a request replaces the results file of the one before.
struct WriteTimes {
    double created = -1;
    double replacing = -1;
};

WriteTimes TimeOneWrite(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    WriteTimes times;
    DeleteFileW(path.c_str());
    for (double* seconds : {&times.created, &times.replacing}) {
        const double start = Seconds();
        if (WriteWholeFile(path, bytes.data(), bytes.size()))
            *seconds = Seconds() - start;
    }
    DeleteFileW(path.c_str());
    return times;
}

// Whether the file answers every name, found.
bool AnswersAllFound(const AnalysisReply& reply, const std::vector<std::wstring>& names, size_t& interactions)
{
    std::vector<DrugResult> drugs;
    std::string error;
    if (!ParseResults(reply.resultsBytes, drugs, error) || drugs.size() != names.size()) {
        std::printf("  ** the results file does not answer the names: %s\n", error.c_str());
        return false;
    }
    interactions = 0;
    for (const DrugResult& drug : drugs) {
        if (!drug.found) {
            std::printf("  ** %s was not found\n", ToUtf8(drug.name).c_str());
            return false;
        }
        interactions += drug.interactions.size();
    }
    return true;
}

// Runs interact-ask analyze for the names, its output to a file; its wall time, or a negative value.
double TimeInteractAsk(const std::vector<std::wstring>& names, LONGLONG& outputBytes)
{
    std::wstring arguments = L"analyze --no-start --timeout 0";
    for (const std::wstring& name : names)
        arguments.append(L" \"").append(name).append(L"\"");
    HANDLE output = OutputFileForProgram(kAskOutputFile);
    if (output == INVALID_HANDLE_VALUE)
        return -1;
    DWORD exitCode = 0;
    const double seconds = RunToEnd(ThisProgramFolder() + L"interact-ask.exe", arguments, output,
                                    GetStdHandle(STD_ERROR_HANDLE), exitCode);
    outputBytes = FileSize(output);
    CloseHandle(output);
    DeleteFileW(kAskOutputFile.c_str());
    if (exitCode != 0)
        std::printf("  ** interact-ask ended with exit code %lu\n", static_cast<unsigned long>(exitCode));
    return exitCode == 0 ? seconds : -1;
}

// The time of interact-ask --version, from its start to its end: what any run of it costs to start and end.
double TimeInteractAskStart()
{
    HANDLE nothing = OutputFileForProgram(L"NUL");
    DWORD exitCode = 0;
    const double seconds = RunToEnd(ThisProgramFolder() + L"interact-ask.exe", L"--version", nothing, nothing, exitCode);
    CloseHandle(nothing);
    return seconds;
}

// Where interact-ask's time goes for one answer, its steps done in this
// process as it does them, each run with the steps before it: starting (and
// ending) the tool; the results file read through one buffer (the reading's
// own cost); read element by element and checked against the names; with
// the database mapped for the table's notes; with the table printed into a
// file, which is all that interact-ask does with the answer.
void PrintInteractAskParts(const std::vector<std::wstring>& names, const AnalysisReply& reply)
{
    std::vector<double> starting;
    for (int run = 0; run < 3; ++run)
        starting.push_back(TimeInteractAskStart());
    const double reading = MedianSeconds(3, [&] {
        std::vector<uint8_t> piece(ResultsReader::kPieceBytes);
        for (uint64_t offset = 0; offset < reply.resultsSize; offset += piece.size())
            ReadFileAt(reply.resultsFile.Handle(), offset, piece.data(),
                       static_cast<size_t>(std::min<uint64_t>(piece.size(), reply.resultsSize - offset)));
    });
    enum class Step { Checking, Noting, Printing };
    bool sound = true;
    std::string error;
    const auto table = [&](Step last) {
        std::FILE* out = last == Step::Printing ? _wfopen(kAskOutputFile.c_str(), L"wb") : nullptr;
        MappedFile database;
        const std::wstring databasePath = DatabaseBeside(reply.resultsPath);
        if (last != Step::Checking)
            MapDatabaseFile(databasePath, database, error);
        const DatabaseView view(database.Bytes());
        TableNoteGatherer notes(view, databasePath, kHighestRiskCode);
        std::optional<AnswerTable> printed;
        if (out)
            printed.emplace(out, names, kHighestRiskCode);
        ResultsReader results = ReaderOf(reply);
        AnsweredNames answered(names);
        DrugElement drug;
        size_t place = 0;
        while (results.Next(drug) && answered.Answer(drug.name, place, error)) {
            if (last != Step::Checking)
                notes.Add(names[place], drug, error);
            if (printed)
                printed->Element(place, drug);
        }
        sound = sound && results.Finished();
        if (printed)
            printed->Finish(notes.Notes());
        printed.reset();
        if (out)
            std::fclose(out);
    };
    const double checking = MedianSeconds(3, [&] { table(Step::Checking); });
    const double noting = MedianSeconds(3, [&] { table(Step::Noting); });
    const double printing = MedianSeconds(3, [&] { table(Step::Printing); });
    DeleteFileW(kAskOutputFile.c_str());
    std::printf("  where its time goes, each step timed in this process with those before it (median of 3):\n");
    std::printf("    starting and ending (interact-ask --version):           %9.1f ms\n", Median(starting) * 1e3);
    std::printf("    reading the results file through one buffer:            %9.1f ms\n", reading * 1e3);
    std::printf("    reading it element by element, checked against the names: %7.1f ms%s\n", checking * 1e3,
                sound ? "" : "  ** the results do not answer the names");
    std::printf("    with the database mapped for the table's notes:         %9.1f ms\n", noting * 1e3);
    std::printf("    with the table printed into a file:                     %9.1f ms\n", printing * 1e3);
}

// The analysis and the results file of each size, timed apart, over the database in the root.
bool TimeParts(const DatabaseView& view)
{
    if (!OpenDatabase(TestDatabase(), nullptr, DatabaseFailures::Silent)) {
        std::printf("  ** cannot open the database in this process\n");
        return false;
    }
    std::printf("\nThe parts of a request, in this process (median of the runs)\n");
    std::printf("  %6s %13s %17s %15s %7s %15s\n", "names", "analysis (ms)", "results file (ms)", "WriteFile (ms)",
                "ratio", "replacing (ms)");
    const std::wstring path = ResultsFileBeside(DatabasePath(TestDatabase()));
    const std::wstring reference = FolderOf(path) + kReferenceFile;
    bool right = true;
    for (const Size& size : kSizes) {
        std::vector<RequestedName> names;
        SelectionSet& selection = TestProgram().selection;
        selection.Clear();
        for (std::wstring& name : NamesToAsk(view, size.names)) {
            RequestedName& requested = names.emplace_back(RequestedName{std::move(name)});
            requested.matched = MatchItemWide(TestDatabase().view, requested.name, &requested.item) == NameMatch::Matched;
            if (requested.matched)
                selection.Add(requested.item);
        }
        std::vector<double> analyses, exports, writes, replacing;
        for (int run = 0; run < size.runs; ++run) {
            TestProgram().results.clear();
            double start = Seconds();
            right = RunAnalysis(TestProgram()) && right;
            analyses.push_back(Seconds() - start);
            start = Seconds();
            right = WriteRequestResults(path, names, TestDatabase().view, TestProgram().results) && right;
            exports.push_back(Seconds() - start);
            std::vector<uint8_t> same;
            ReadWholeFile(path, same);
            const WriteTimes times = TimeOneWrite(reference, same);
            writes.push_back(times.created);
            replacing.push_back(times.replacing);
        }
        TestProgram().results.clear();
        std::printf("  %6zu %13.1f %17.1f %15.1f %6.2fx %15.1f\n", names.size(), Median(analyses) * 1e3,
                    Median(exports) * 1e3, Median(writes) * 1e3, Median(exports) / Median(writes),
                    Median(replacing) * 1e3);
    }
    TestProgram().selection.Clear();
    CloseDatabase(TestDatabase());
    DeleteFileW(path.c_str());
    return right;
}

void CloseProgram(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (process) {
        WaitForSingleObject(process, kProgramCloseMilliseconds);
        CloseHandle(process);
    }
}

}  // namespace

int wmain()
{
    if (FindProgramWindow()) {
        std::printf("results_bench: the program runs already; it would answer from its own database\n");
        return 1;
    }
    std::vector<uint8_t> database;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(SynthParameters{}), database, error) ||
        !WriteWholeFile(kRootDatabase, database.data(), database.size())) {
        std::printf("results_bench: cannot make the synthetic database %s\n", error.c_str());
        return 1;
    }
    const DatabaseView view(database);
    std::printf("Synthetic database: %u items, %zu bytes, in the root of the device\n", view.ItemCount(),
                database.size());

    RequestClient client;
    if (client.Connect(true, error) != RequestStatus::Ok) {
        std::printf("results_bench: %s\n", error.c_str());
        DeleteFileW(kRootDatabase.c_str());
        return 1;
    }

    std::printf("\nAnalysis request without user interface (median of the runs), beside one WriteFile of the same "
                "bytes\nin the same folder\n");
    std::printf("  %6s %5s %13s %14s %14s %15s %7s %15s\n", "names", "runs", "interactions", "file (bytes)",
                "request (ms)", "WriteFile (ms)", "ratio", "replacing (ms)");
    bool right = true;
    std::vector<std::wstring> largest;
    double largestRequest = 0;
    for (const Size& size : kSizes) {
        const std::vector<std::wstring> names = NamesToAsk(view, size.names);
        if (!WriteDrugList(names)) {
            std::printf("  ** cannot store \"DrugList\"\n");
            right = false;
            break;
        }
        std::vector<double> requests, writes, replacing;
        AnalysisReply reply;
        for (int run = 0; run < size.runs; ++run) {
            reply = {};
            requests.push_back(TimeRequest(client, reply));
            std::string error;
            if (!ReadWholeResults(reply, error))
                std::printf("  ** %s\n", error.c_str());
            const WriteTimes times = TimeOneWrite(FolderOf(reply.resultsPath) + kReferenceFile, reply.resultsBytes);
            writes.push_back(times.created);
            replacing.push_back(times.replacing);
        }
        size_t interactions = 0;
        const bool answered = AnswersAllFound(reply, names, interactions);
        const double request = Median(requests);
        const double write = Median(writes);
        const bool measured = *std::min_element(requests.begin(), requests.end()) > 0 &&
                              *std::min_element(writes.begin(), writes.end()) > 0 &&
                              *std::min_element(replacing.begin(), replacing.end()) > 0;
        std::printf("  %6zu %5d %13zu %14zu %14.1f %15.1f %6.2fx %15.1f\n", names.size(), size.runs, interactions,
                    reply.resultsBytes.size(), request * 1e3, write * 1e3, request / write,
                    Median(replacing) * 1e3);
        right = right && answered && measured;
        largest = names;
        largestRequest = request;
    }

    if (right) {
        std::printf("\ninteract-ask analyze of the %zu names, its output redirected to a file (median of 3 runs)\n",
                    largest.size());
        WriteDrugList(largest);
        std::vector<double> asks, own;
        LONGLONG outputBytes = 0;
        for (int run = 0; run < 3; ++run) {
            {
                // Let go before interact-ask asks: a results file held open cannot be replaced.
                AnalysisReply reply;
                own.push_back(TimeRequest(client, reply));
            }
            asks.push_back(TimeInteractAsk(largest, outputBytes));
        }
        const double ask = Median(asks);
        const double program = Median(own);
        std::printf("  the program's own time (request to return message): %9.1f ms\n", program * 1e3);
        std::printf("  interact-ask, from its start to its end:             %9.1f ms  (%lld bytes printed)\n",
                    ask * 1e3, outputBytes);
        std::printf("  added by interact-ask: %.0f %%\n", (ask / program - 1) * 100);
        right = *std::min_element(asks.begin(), asks.end()) > 0 && largestRequest > 0;
        AnalysisReply reply;
        TimeRequest(client, reply);
        PrintInteractAskParts(largest, reply);
    }

    CloseProgram(client.ProgramWindow());
    right = right && TimeParts(view);
    DeleteDrugList();
    DeleteFileW(kRootDatabase.c_str());
    DeleteFileW((L"\\" + std::wstring(kResultsFileName)).c_str());
    return right ? 0 : 1;
}
