// interact-ask: asks the program, through its registry values and registered
// window messages, to analyse names, search its index or show a monograph,
// starting it hidden when it does not run, and prints the answer.
#include "database/Dates.h"
#include "database/DatabaseView.h"
#include "protocol/Protocol.h"
#include "protocol/RiskScale.h"
#include "tools/ToolOptions.h"
#include "tools/WholeFile.h"
#include "tools/interact-ask/AnswerTable.h"
#include "tools/interact-ask/Report.h"
#include "tools/interact-ask/ReportFiles.h"
#include "tools/interact-ask/ReportHtml.h"
#include "tools/interact-ask/ReportJson.h"
#include "tools/interact-ask/RequestClient.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: interact-ask analyze [--ui] [--raw | --json] [--report FILE.html] [--paper A4|Letter]\n"
    "                           [--minimum-rating X|D|C|B|A] [--timeout SECONDS] [--no-start] NAME...\n"
    "       interact-ask search [--timeout SECONDS] [--no-start] TEXT\n"
    "       interact-ask show [--timeout SECONDS] [--no-start] MONOGRAPH\n"
    "       interact-ask --help | --version\n"
    "--timeout 0 waits without limit; the default is 30 seconds.\n"
    "--report writes a printable report of the analysis (--paper: its page size); --json prints its content\n"
    "as JSON. --minimum-rating leaves out of the table, the report and the JSON the pairs rated below it.\n";
// --pdf belongs to the Linux launchers, which print the report with a browser.
constexpr char kPdfRefused[] =
    "--pdf is an option of the Linux launcher (scripts/interact-ask), which prints the report with Chromium; "
    "here, write the report with --report FILE.html and print it from a browser";

// Request failures exit with the number of their RequestStatus, so this constant and kExitReport
// share one range of exit codes with that enumeration. Look there before adding or changing a
// number.
constexpr int kExitUsage = 1;
constexpr int kExitReport = 7;
// The usage text states this default as 30 seconds, so change both together.
constexpr DWORD kDefaultTimeoutMilliseconds = 30000;
// The longest time-out, in seconds, whose milliseconds still fit a DWORD below INFINITE.
constexpr unsigned long long kLongestTimeoutSeconds = 4000000;

// ReadOptions fills this from the command line; an option that is not given keeps the default
// below. Search and Show read just operands, mayStart and milliseconds.
struct Options {
    bool showResults = false;  // --ui
    bool raw = false;
    bool json = false;
    // Empty means that no report file is wanted. ReadOptions refuses an empty FILE, so the empty
    // string cannot also stand for a given path.
    std::wstring reportPath;  // --report
    PaperSize paper = PaperSize::Any;
    uint32_t leastSevereShown = kHighestRiskCode;  // --minimum-rating, as the least severe code kept
    bool mayStart = true;
    // INFINITE when the user gives --timeout 0.
    DWORD milliseconds = kDefaultTimeoutMilliseconds;
    // In command-line order. PrintAnswerTable uses the place of a name in this list to tie an
    // element of the results to what was asked.
    std::vector<std::wstring> operands;
};

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "interact-ask: %s\n", message.c_str());
    return code;
}

// The enumerator's number becomes the exit code of the process, so renumbering RequestStatus
// changes what calling scripts see.
int Fail(RequestStatus status, const std::string& message)
{
    return Fail(static_cast<int>(status), message);
}

int UsageError(const char* message)
{
    std::string text = message;
    text.append("\n").append(kUsage);
    return Fail(kExitUsage, text);
}

void Print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// A whole decimal number from 0 to limit.
bool ReadNumber(const wchar_t* text, unsigned long long limit, unsigned long long& number)
{
    // After a refusal this may hold a partly read value, so callers use it just when the result is
    // true.
    number = 0;
    // Without this test an empty text would read as 0, which --timeout takes as waiting without
    // limit.
    if (!*text)
        return false;
    for (; *text; ++text) {
        // Testing number against limit before the next digit is added keeps it from growing past
        // ten times the limit plus 9, which cannot overflow with the limits used here. With limit
        // 4000000, "4000001" passes each round, since 400000 is still in range before the last
        // digit, and is refused by the comparison at the end.
        if (*text < L'0' || *text > L'9' || number > limit)
            return false;
        number = number * 10 + static_cast<unsigned>(*text - L'0');
    }
    return number <= limit;
}

// Options anywhere after the command; "--" ends them. --ui and --raw belong to analyze.
bool ReadOptions(int argc, wchar_t** argv, bool analyze, Options& options, std::string& error)
{
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::wstring argument = argv[i];
        // A lone "-" and an empty argument count as operands, as does whatever follows "--".
        // Analyze refuses an empty name later.
        if (optionsEnded || argument.size() < 2 || argument[0] != L'-') {
            options.operands.push_back(argument);
        } else if (argument == L"--") {
            optionsEnded = true;
        } else if (argument == L"--no-start") {
            options.mayStart = false;
        } else if (analyze && argument == L"--ui") {
            options.showResults = true;
        } else if (analyze && argument == L"--raw") {
            options.raw = true;
        } else if (analyze && argument == L"--json") {
            options.json = true;
        } else if (analyze && argument == L"--report") {
            // The next argument is taken as the path whatever it looks like: "--report --json"
            // writes to a file named --json.
            if (i + 1 >= argc || !*argv[i + 1]) {
                error = "--report needs a FILE";
                return false;
            }
            options.reportPath = argv[++i];
        } else if (analyze && argument == L"--paper") {
            // A missing value becomes an empty string, which matches neither size and so ends in
            // the same error as a wrong one.
            const std::wstring paper = i + 1 < argc ? argv[++i] : L"";
            if (_wcsicmp(paper.c_str(), L"A4") == 0) {
                options.paper = PaperSize::A4;
            } else if (_wcsicmp(paper.c_str(), L"Letter") == 0) {
                options.paper = PaperSize::Letter;
            } else {
                error = "--paper needs A4 or Letter";
                return false;
            }
        } else if (analyze && argument == L"--minimum-rating") {
            const std::wstring letter = i + 1 < argc ? argv[++i] : L"";
            uint32_t risk = 0;
            // The range test must come before the cast to char. U+0141 cut to one byte would be
            // 0x41, the letter A, and would pass as a rating. Lower-case letters are accepted
            // through towupper.
            if (letter.size() != 1 || letter[0] > 0x7F ||
                !RiskOfLetter(static_cast<char>(std::towupper(letter[0])), risk)) {
                error = "--minimum-rating needs one of the letters X, D, C, B, A";
                return false;
            }
            options.leastSevereShown = risk;
        } else if (analyze && argument == L"--pdf") {
            error = kPdfRefused;
            return false;
        } else if (argument == L"--timeout") {
            unsigned long long seconds = 0;
            if (i + 1 >= argc || !ReadNumber(argv[i + 1], kLongestTimeoutSeconds, seconds)) {
                error = "--timeout needs a whole number of seconds from 0 to ";
                error.append(std::to_string(kLongestTimeoutSeconds));
                return false;
            }
            // The largest accepted value, 4000000 seconds, gives 4000000000 milliseconds, below
            // INFINITE (4294967295), so a finite time-out cannot turn into an endless one.
            options.milliseconds = seconds == 0 ? INFINITE : static_cast<DWORD>(seconds * 1000);
            ++i;
        } else {
            error = "unknown option ";
            error.append(ToUtf8(argument));
            return false;
        }
    }
    // Tested after the loop because the two options may come in either order.
    if (options.raw && options.json) {
        error = "--raw and --json both print on standard output: give one";
        return false;
    }
    return true;
}

// The database file beside the results, which answered them, mapped.
struct AnsweringDatabase {
    // View() is built over the bytes of file, so the object has to outlive the views taken from
    // it.
    std::wstring path;
    MappedFile file;
    DatabaseView View() const { return DatabaseView(file.Bytes()); }
};

bool MapAnsweringDatabase(const AnalysisReply& reply, AnsweringDatabase& database, std::string& error)
{
    // The path is set before mapping is tried, so it can be used even when this function fails.
    database.path = DatabaseBeside(reply.resultsPath);
    return MapDatabaseFile(database.path, database.file, error);
}

// Turns the reader's state into an exit code: a failed read is reported as unreadable, other
// faults as malformed content.
int ResultsFault(const AnalysisReply& reply, const ResultsReader& results)
{
    std::string message = "results file ";
    message.append(ToUtf8(reply.resultsPath)).append(": ").append(results.Error());
    return Fail(results.ReadFailed() ? RequestStatus::ResultsUnreadable : RequestStatus::ResultsMalformed, message);
}

// The results file as it stands, in UTF-8; then it is checked against the names.
int PrintRaw(const Options& options, AnalysisReply& reply)
{
    std::string error;
    if (!ReadWholeResults(reply, error))
        return Fail(RequestStatus::ResultsUnreadable, error);
    // Printed before the check, so the user gets the text even when it proves malformed; the fault
    // then shows in the error line and the exit code.
    Print(ResultsAsUtf8(reply.resultsBytes));
    ResultsView results;
    if (!ParseResultsInPlace(reply.resultsBytes, results, error) || !ResultsAnswerNames(results.drugs, options.operands, error))
        return Fail(RequestStatus::ResultsMalformed, "results file " + ToUtf8(reply.resultsPath) + ": " + error);
    return 0;
}

// The table, printed as the results are read element by element: a file of
// hundreds of megabytes is never in memory whole. A fault in the file ends
// the table where it is found.
int PrintAnswerTable(const Options& options, const AnalysisReply& reply)
{
    // The table's notes come from the database that answered.
    AnsweringDatabase database;
    // Kept apart from the error of the results file. A database fault does not stop the table: it
    // costs the notes and is reported at the end, whereas a fault in the results returns at once.
    std::string databaseError;
    const bool mapped = MapAnsweringDatabase(reply, database, databaseError);
    const DatabaseView view = database.View();
    TableNoteGatherer notes(view, database.path, options.leastSevereShown);
    // Stays true while the database is mapped and each element so far agreed with it.
    bool agreed = mapped;

    ResultsReader results = ReaderOf(reply);
    AnsweredNames answered(options.operands);
    AnswerTable table(stdout, options.operands, options.leastSevereShown);
    DrugElement drug;
    std::string error;
    while (results.Next(drug)) {
        size_t place = 0;
        if (!answered.Answer(drug.name, place, error)) {
            table.Flush();
            return Fail(RequestStatus::ResultsMalformed,
                        "results file " + ToUtf8(reply.resultsPath) + ": " + error);
        }
        table.Element(place, drug);
        // Once agreed is false, Add is not called again. No notes are gathered from a database
        // that could not be mapped, and databaseError keeps its first message.
        agreed = agreed && notes.Add(options.operands[place], drug, databaseError);
    }
    // Next returns false at the proper end and at a fault alike; Finished tells the two apart.
    if (!results.Finished()) {
        table.Flush();
        return ResultsFault(reply, results);
    }
    table.Finish(agreed ? notes.Notes() : TableNotes());
    // The table is already out here, but a nonzero code still makes Analyze skip the report, which
    // needs the same database.
    return agreed ? 0 : Fail(kExitReport, databaseError);
}

// The report of sound results, from the database that answered them: to the
// report file, and as JSON on standard output. A report is of a few names:
// its answers are read into values of their own.
int WriteReports(const Options& options, const AnalysisReply& reply)
{
    std::vector<DrugResult> drugs;
    std::string error;
    // A new reader starts again from the beginning of the results, so this works whether or not
    // the table or the raw text was printed before.
    ResultsReader results = ReaderOf(reply);
    if (!ReadAllResults(results, drugs, error))
        return ResultsFault(reply, results);
    if (!ResultsAnswerNames(drugs, options.operands, error))
        return Fail(RequestStatus::ResultsMalformed, "results file " + ToUtf8(reply.resultsPath) + ": " + error);
    AnsweringDatabase database;
    if (!MapAnsweringDatabase(reply, database, error))
        return Fail(kExitReport, error);
    SYSTEMTIME now;
    GetSystemTime(&now);
    // The text is ten characters, such as T09:05:07Z, and a terminator. The Z holds because
    // GetSystemTime gives UTC.
    char timeOfDay[16];
    std::snprintf(timeOfDay, sizeof timeOfDay, "T%02u:%02u:%02uZ", now.wHour, now.wMinute, now.wSecond);
    const ReportOrigin origin{database.path, FormatDate(CivilDate{now.wYear, now.wMonth, now.wDay}) + timeOfDay};
    AnalysisReport report;
    // The order matters: the report is gathered, then the file is written if a path was given, and
    // the JSON comes last. When either earlier step fails, standard output stays empty of JSON.
    if (!GatherReport(drugs, options.operands, database.View(), origin, report, error, options.leastSevereShown) ||
        (!options.reportPath.empty() && !WriteWholeFile(options.reportPath, ReportHtml(report, options.paper), error)))
        return Fail(kExitReport, error);
    if (options.json)
        Print(ReportJson(report));
    return 0;
}

int Analyze(const Options& options)
{
    if (options.operands.empty())
        return UsageError("analyze needs one or more names");
    // Checked before connecting, so a malformed command line does not start the program.
    for (const std::wstring& name : options.operands)
        if (name.empty() || name.find(L'\n') != std::wstring::npos)
            return UsageError("a name may not be empty or hold a line feed");

    RequestClient client;
    std::string error;
    RequestStatus status = client.Connect(options.mayStart, error);
    if (status != RequestStatus::Ok)
        return Fail(status, error);
    // The request carries no names as an argument: the program takes them from the registry, so
    // they must be stored before client.Analyze is called.
    if (!WriteDrugList(options.operands))
        return Fail(RequestStatus::NotSent, "cannot store " + Quoted(kDrugListValue) + " in the registry");
    AnalysisReply reply;
    status = client.Analyze(options.showResults, options.milliseconds, reply, error);
    if (status != RequestStatus::Ok)
        return Fail(status, error);

    if (options.raw) {
        // The report follows only when the raw text passed its check; otherwise the code from
        // PrintRaw stands.
        const int printed = PrintRaw(options, reply);
        return printed != 0 || options.reportPath.empty() ? printed : WriteReports(options, reply);
    }
    // With --json the table is left out and WriteReports does the printing. Without it, the table
    // comes first and a report is written just when a path was given.
    if (!options.json) {
        const int printed = PrintAnswerTable(options, reply);
        if (printed != 0 || options.reportPath.empty())
            return printed;
    }
    return WriteReports(options, reply);
}

int Search(const Options& options)
{
    // A text of several words has to be quoted in the shell, since each further operand is refused
    // here.
    if (options.operands.size() != 1)
        return UsageError("search needs one TEXT");
    RequestClient client;
    std::string error;
    RequestStatus status = client.Connect(options.mayStart, error);
    if (status != RequestStatus::Ok)
        return Fail(status, error);
    if (!WriteSearchString(options.operands[0]))
        return Fail(RequestStatus::NotSent, "cannot store " + Quoted(kSearchStringValue) + " in the registry");
    status = client.Search(options.milliseconds, error);
    return status == RequestStatus::Ok ? 0 : Fail(status, error);
}

int Show(const Options& options)
{
    // The UINT32_MAX limit given to ReadNumber makes the later cast lossless. 0 is accepted as a
    // number.
    unsigned long long number = 0;
    if (options.operands.size() != 1 || !ReadNumber(options.operands[0].c_str(), UINT32_MAX, number))
        return UsageError("show needs one MONOGRAPH number from 0 to 4294967295");
    RequestClient client;
    std::string error;
    RequestStatus status = client.Connect(options.mayStart, error);
    if (status == RequestStatus::Ok)
        status = client.ShowMonograph(static_cast<uint32_t>(number), options.milliseconds, error);
    return status == RequestStatus::Ok ? 0 : Fail(status, error);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // In text mode the C runtime would write each line feed as a carriage return and line feed,
    // altering the raw results and the JSON.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2)
        return UsageError("no command");
    if (AnswerHelpOrVersion(argv[1], "interact-ask", kUsage))
        return 0;

    struct Command {
        const wchar_t* name;
        // Passed to ReadOptions as analyze. Where it is false, options such as --json are reported
        // as unknown.
        bool analysisOptions;
        int (*run)(const Options&);
    };
    static constexpr Command commands[] = {
        {L"analyze", true, Analyze},
        {L"search", false, Search},
        {L"show", false, Show},
    };
    for (const Command& command : commands) {
        if (std::wcscmp(argv[1], command.name) != 0)
            continue;
        Options options;
        std::string error;
        if (!ReadOptions(argc, argv, command.analysisOptions, options, error))
            return UsageError(error.c_str());
        return command.run(options);
    }
    std::string message = "unknown command ";
    message.append(ToUtf8(argv[1]));
    return UsageError(message.c_str());
}
