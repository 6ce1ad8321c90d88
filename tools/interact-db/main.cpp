// interact-db: builds, dumps, checks, compares, summarises and synthesises interaction database files.
#include "database/Dates.h"
#include "database/RecordLayout.h"
#include "tools/ToolOptions.h"
#include "tools/WholeFile.h"
#include "tools/dbdiff/DatabaseDiff.h"
#include "tools/dbwriter/DatabaseWriter.h"
#include "tools/dbwriter/SourceCsv.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: interact-db build SOURCE.json -o FILE\n"
    "       interact-db import INTERACTIONS.csv [--items ITEMS.csv] [--monographs MONOGRAPHS.csv]\n"
    "                   [--updated YYYY-MM-DD] -o FILE\n"
    "       interact-db export FILE -o DIRECTORY\n"
    "       interact-db dump FILE [-o SOURCE.json]\n"
    "       interact-db check FILE\n"
    "       interact-db diff OLD NEW [--format text|csv|json]\n"
    "       interact-db info FILE\n"
    "       interact-db synth -o FILE [--items N] [--entities N] [--categories N]\n"
    "                   [--max-categories-per-entity N] [--max-entries-per-category N]\n"
    "                   [--monographs N] [--max-exclusions N] [--max-excluded-pairs N]\n"
    "                   [--text-bytes N] [--generic-percent N] [--seed N]\n"
    "       interact-db --help | --version\n";

// Limits what check prints, not what it counts: with 250 faults it prints 200 lines and then "...
// and 50 more faults".
constexpr size_t kFaultLinesShown = 200;

// diff's exit codes, as other tools that compare files have them.
constexpr int kDiffSame = 0;
// Since 1 means that the files differ, failures of diff must not leave through Fail's default exit
// code, which is also 1. They pass kDiffTrouble instead.
constexpr int kDiffDiffers = 1;
constexpr int kDiffTrouble = 2;

// Converts UTF-16 to UTF-8 in two calls. The -1 makes the first call count the terminator too: for
// "ab" it returns 3 and the string gets size 2. The second call writes its terminating zero where
// the string keeps its own. If the conversion fails, length is 0 and the result is empty.
std::string Narrow(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

// Returns the exit code so that a command can report and leave in one statement.
int Fail(const std::string& message, int exitCode = 1)
{
    std::fprintf(stderr, "interact-db: %s\n", message.c_str());
    return exitCode;
}

// Opening with "wb" empties an existing file, so callers prepare the complete content first.
bool WriteFile(const std::wstring& path, const void* bytes, size_t size)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    // Buffered data may reach the disk only when the file is closed, so a full disk can show up
    // here first. fclose stands on the left of && so that it runs even after a short write.
    return std::fclose(file) == 0 && ok;
}

// The span borrows the string's memory. The string must live, unchanged, as long as the span or a
// view built on it is in use, so do not pass a temporary whose bytes are needed later.
std::span<const uint8_t> AsBytes(const std::string& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The command's arguments: one operand and named options with a value.
struct Arguments {
    std::vector<std::wstring> operands;
    std::vector<std::pair<std::wstring, std::wstring>> options;
    // Set by ParseArguments but reported by wmain, once the command and thus its exit code for a
    // malformed line are known.
    std::string error;

    // Gives the value of the first option with this name, or null when there is none. The pointer
    // leads into options and is valid as long as that vector stays unchanged.
    const std::wstring* Option(const wchar_t* name) const
    {
        for (const auto& [key, value] : options)
            if (key == name)
                return &value;
        return nullptr;
    }
};

Arguments ParseArguments(int argc, wchar_t** argv)
{
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        // There are no options without a value here: the argument after an option is its value
        // even if it begins with a dash. A lone "-" is an operand, while "--" is read as an option
        // name.
        if (argv[i][0] == L'-' && argv[i][1] != 0) {
            if (i + 1 >= argc) {
                arguments.error = "option " + Narrow(argv[i]) + " needs a value";
                break;
            }
            arguments.options.emplace_back(argv[i], argv[i + 1]);
            ++i;
        } else {
            arguments.operands.push_back(argv[i]);
        }
    }
    return arguments;
}

// Fails for the first option that is not among the command's known ones; 0 when there is none.
int RejectUnknownOptions(const Arguments& arguments, std::initializer_list<std::wstring_view> known, int exitCode = 1)
{
    // Callers take a nonzero result as failure and return it, so exitCode must not be 0.
    for (const auto& option : arguments.options)
        if (std::find(known.begin(), known.end(), option.first) == known.end())
            return Fail("unknown option " + Narrow(option.first.c_str()) + "\n" + kUsage, exitCode);
    return 0;
}

// Reads the bytes without looking at them; whether they form a database is for the caller to find
// out.
bool LoadDatabaseFile(const std::wstring& path, std::string& bytes, std::string& error)
{
    if (ReadWholeFile(path, bytes))
        return true;
    error = "cannot read " + Narrow(path.c_str());
    return false;
}

int Build(const Arguments& arguments)
{
    const std::wstring* output = arguments.Option(L"-o");
    // With -o present, a count of exactly one option also rules out unknown and repeated ones, so
    // no call to RejectUnknownOptions is needed.
    if (arguments.operands.size() != 1 || !output || arguments.options.size() != 1)
        return Fail(std::string("build needs SOURCE and -o FILE\n") + kUsage);
    std::string json, error;
    if (!ReadWholeFile(arguments.operands[0], json))
        return Fail("cannot read " + Narrow(arguments.operands[0].c_str()));
    DatabaseSource source;
    std::vector<uint8_t> file;
    // The source is parsed and the whole database built in memory before the output is opened, so
    // a faulty source leaves an existing output file as it was.
    if (!ParseDatabaseSource(json, source, error) || !BuildDatabase(source, file, error))
        return Fail(Narrow(arguments.operands[0].c_str()) + ": " + error);
    if (!WriteFile(*output, file.data(), file.size()))
        return Fail("cannot write " + Narrow(output->c_str()));
    return 0;
}

// Goes to standard error, which keeps the warnings out of the summary line on standard output.
void PrintWarnings(const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
}

// Today's date, the default date of an imported database.
std::string Today()
{
    // This is the UTC date, which near midnight can differ from the local one.
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    return FormatDate(CivilDate{now.wYear, now.wMonth, now.wDay});
}

bool ReadTable(const std::wstring& path, CsvTable& table, std::string& error)
{
    // Set before reading because the error message below uses it.
    table.fileName = Narrow(path.c_str());
    if (ReadWholeFile(path, table.text))
        return true;
    error = "cannot read " + table.fileName;
    return false;
}

int Import(const Arguments& arguments)
{
    if (const int failed = RejectUnknownOptions(arguments, {L"-o", L"--items", L"--monographs", L"--updated"}))
        return failed;
    const std::wstring* output = arguments.Option(L"-o");
    if (arguments.operands.size() != 1 || !output)
        return Fail(std::string("import needs INTERACTIONS.csv and -o FILE\n") + kUsage);
    const std::wstring* updatedOption = arguments.Option(L"--updated");
    const std::string updated = updatedOption ? Narrow(updatedOption->c_str()) : Today();
    uint32_t day = 0;
    // The default date passes through the same check as a given one. The day number is needed just
    // for the check; the import receives the date as text.
    if (!ParseDate(updated, day))
        return Fail("--updated needs a date YYYY-MM-DD from 1970 on, not " + updated);

    CsvTables tables;
    std::string error;
    if (!ReadTable(arguments.operands[0], tables.interactions, error))
        return Fail(error);
    // emplace creates the optional table just when its option is given, so the import can tell a
    // table that was not supplied from one that is empty.
    if (const std::wstring* items = arguments.Option(L"--items"))
        if (!ReadTable(*items, tables.items.emplace(), error))
            return Fail(error);
    if (const std::wstring* monographs = arguments.Option(L"--monographs"))
        if (!ReadTable(*monographs, tables.monographs.emplace(), error))
            return Fail(error);
    DatabaseSource source;
    std::vector<std::string> warnings;
    std::vector<uint8_t> file;
    const bool imported = ImportCsvTables(tables, updated, source, warnings, error);
    // Printed before the result is looked at, so that warnings gathered up to a failure are seen
    // as well.
    PrintWarnings(warnings);
    if (!imported || !BuildDatabase(source, file, error))
        return Fail(error + "\nnothing was written");
    if (!WriteFile(*output, file.data(), file.size())) {
        // A write that stopped half-way would otherwise leave a cut-off database under the wanted
        // name.
        DeleteFileW(output->c_str());
        return Fail("cannot write " + Narrow(output->c_str()));
    }
    std::printf("%s: %zu items, %zu monographs; %zu warnings\n", Narrow(output->c_str()).c_str(),
                source.items.size(), source.monographs.size(), warnings.size());
    return 0;
}

int Export(const Arguments& arguments)
{
    if (const int failed = RejectUnknownOptions(arguments, {L"-o"}))
        return failed;
    const std::wstring* directory = arguments.Option(L"-o");
    if (arguments.operands.size() != 1 || !directory)
        return Fail(std::string("export needs FILE and -o DIRECTORY\n") + kUsage);
    std::string bytes, error;
    DatabaseSource source;
    if (!LoadDatabaseFile(arguments.operands[0], bytes, error))
        return Fail(error);
    if (!ReadDatabase(AsBytes(bytes), source, error))
        return Fail(Narrow(arguments.operands[0].c_str()) + ": " + error);
    CsvTables tables;
    std::vector<std::string> warnings;
    // The three tables are made in memory first, so a failure here comes before any directory or
    // file is created.
    const bool exported = ExportCsvTables(source, tables, warnings, error);
    PrintWarnings(warnings);
    if (!exported)
        return Fail(Narrow(arguments.operands[0].c_str()) + ": " + error + "\nnothing was written");
    // A directory that is already there is accepted, so an export can be repeated into it.
    // CreateDirectoryW makes just the last part of a path; its parents must exist.
    if (!CreateDirectoryW(directory->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return Fail("cannot make the directory " + Narrow(directory->c_str()));
    // Dereferencing items and monographs relies on ExportCsvTables having filled both when it
    // returns true.
    for (const CsvTable* table : {&tables.interactions, &*tables.items, &*tables.monographs}) {
        // Each byte of the name is widened on its own, which is right for ASCII file names only.
        const std::wstring path = *directory + L"\\" + std::wstring(table->fileName.begin(), table->fileName.end());
        if (!WriteFile(path, table->text.data(), table->text.size()))
            return Fail("cannot write " + Narrow(path.c_str()));
    }
    std::printf("%s: %s, %s, %s; %zu warnings\n", Narrow(directory->c_str()).c_str(), kInteractionsTable,
                kItemsTable, kMonographsTable, warnings.size());
    return 0;
}

int Dump(const Arguments& arguments)
{
    if (const int failed = RejectUnknownOptions(arguments, {L"-o"}))
        return failed;
    if (arguments.operands.size() != 1)
        return Fail(std::string("dump needs FILE\n") + kUsage);
    std::string bytes, error;
    DatabaseSource source;
    if (!LoadDatabaseFile(arguments.operands[0], bytes, error) || !ReadDatabase(AsBytes(bytes), source, error))
        return Fail(Narrow(arguments.operands[0].c_str()) + ": " + error);
    const std::string json = FormatDatabaseSource(source);
    // Without -o the JSON goes to standard output; wmain has put that into binary mode, so both
    // ways give the same bytes.
    if (const std::wstring* output = arguments.Option(L"-o")) {
        if (!WriteFile(*output, json.data(), json.size()))
            return Fail("cannot write " + Narrow(output->c_str()));
    } else {
        std::fwrite(json.data(), 1, json.size(), stdout);
    }
    return 0;
}

// Faults found in the database are the command's output and go to standard output; a file that
// cannot be read is an error on standard error. Both exit with 1.
int Check(const Arguments& arguments)
{
    if (const int failed = RejectUnknownOptions(arguments, {}))
        return failed;
    if (arguments.operands.size() != 1)
        return Fail(std::string("check needs FILE\n") + kUsage);
    std::string bytes, error;
    if (!LoadDatabaseFile(arguments.operands[0], bytes, error))
        return Fail(error);
    const std::vector<std::string> faults = CheckDatabase(AsBytes(bytes));
    for (size_t i = 0; i < faults.size() && i < kFaultLinesShown; ++i)
        std::printf("%s\n", faults[i].c_str());
    if (faults.size() > kFaultLinesShown)
        std::printf("... and %zu more faults\n", faults.size() - kFaultLinesShown);
    if (faults.empty())
        std::printf("%s: sound\n", Narrow(arguments.operands[0].c_str()).c_str());
    return faults.empty() ? 0 : 1;
}

// Why a file was not read, for a message that names it.
const char* ReadFaultText(WholeFileFault fault)
{
    // There is no default label, so compilers can warn when a new fault is added to the
    // enumeration without a text. The last three cases share the general text after the switch.
    switch (fault) {
    case WholeFileFault::Missing:
        return "there is no such file";
    case WholeFileFault::CannotOpen:
        return "it cannot be opened (a folder, no access, or in use)";
    case WholeFileFault::NoSize:
        return "its size cannot be had";
    case WholeFileFault::TooLarge:
        return "it is larger than 1 GiB";
    case WholeFileFault::None:
    case WholeFileFault::Uneven:
    case WholeFileFault::ReadFailed:
        break;
    }
    return "a read failed";
}

// The file's bytes when the database check finds it sound; else a message naming the file and why.
bool LoadSoundDatabase(const std::wstring& path, std::string& bytes, std::string& error)
{
    // Keeps the whole result, not just success or failure, because its fault says why the file
    // could not be read.
    const WholeFileRead read = ReadWholeFile(path, bytes);
    if (!read) {
        error = "cannot read " + Narrow(path.c_str()) + ": " + ReadFaultText(read.fault);
        return false;
    }
    // On failure the check leaves its reason in error, and the path is put before it. Diff reads
    // two files, so the message has to say which one is meant.
    if (IsSoundDatabase(AsBytes(bytes), error))
        return true;
    error = Narrow(path.c_str()) + ": " + error;
    return false;
}

int Diff(const Arguments& arguments)
{
    if (const int failed = RejectUnknownOptions(arguments, {L"--format"}, kDiffTrouble))
        return failed;
    if (arguments.operands.size() != 2)
        return Fail(std::string("diff needs OLD and NEW\n") + kUsage, kDiffTrouble);
    DiffFormat format = DiffFormat::Text;
    // The format is settled before either file is read, so a mistyped name fails at once.
    if (const std::wstring* name = arguments.Option(L"--format")) {
        static constexpr std::pair<const wchar_t*, DiffFormat> kFormats[] = {
            {L"text", DiffFormat::Text}, {L"csv", DiffFormat::Csv}, {L"json", DiffFormat::Json}};
        const auto known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                        [&](const auto& entry) { return *name == entry.first; });
        if (known == std::end(kFormats))
            return Fail("--format is text, csv or json, not " + Narrow(name->c_str()), kDiffTrouble);
        format = known->second;
    }
    std::string older, newer, error;
    // Stops at the first bad file: when OLD is not sound, NEW is not read. Soundness is tested
    // first because the views below are built straight over these bytes.
    if (!LoadSoundDatabase(arguments.operands[0], older, error) ||
        !LoadSoundDatabase(arguments.operands[1], newer, error))
        return Fail(error, kDiffTrouble);
    // The views borrow from older and newer, so keep both strings alive until the output has been
    // formatted.
    const DatabaseDiff diff = DiffDatabases(DatabaseView(AsBytes(older)), DatabaseView(AsBytes(newer)));
    const std::string out = FormatDiff(diff, format);
    // The flush brings a late write error, such as a full disk, to light while the exit code can
    // still say so. Without it, a cut-off comparison could end with the code for same or
    // different.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return Fail("cannot write the output", kDiffTrouble);
    // The text ends with the summary; beside CSV and JSON, which scripts read, it goes to standard error.
    if (format != DiffFormat::Text)
        std::fprintf(stderr, "%s\n", DiffSummary(diff).c_str());
    return diff.Empty() ? kDiffSame : kDiffDiffers;
}

int Info(const Arguments& arguments)
{
    if (const int failed = RejectUnknownOptions(arguments, {}))
        return failed;
    if (arguments.operands.size() != 1)
        return Fail(std::string("info needs FILE\n") + kUsage);
    std::string bytes, error;
    DatabaseSource source;
    if (!LoadDatabaseFile(arguments.operands[0], bytes, error) || !ReadDatabase(AsBytes(bytes), source, error))
        return Fail(Narrow(arguments.operands[0].c_str()) + ": " + error);

    size_t entries = 0, exclusions = 0, pairs = 0, generics = 0, quiet = 0;
    // One slot for each code from 0 to 5 and a last one for the rest. A code of kRiskNone or above
    // is counted at index kRiskNone, and the last column printed is index 6, so the two must
    // agree. An interaction with code 2 raises the D count.
    size_t byRisk[7] = {};
    for (const SourceCategory& category : source.categories) {
        entries += category.interactions.size();
        for (const SourceInteraction& interaction : category.interactions)
            ++byRisk[interaction.risk < kRiskNone ? interaction.risk : kRiskNone];
    }
    for (const SourceMonograph& monograph : source.monographs) {
        exclusions += monograph.excludedEntities.size();
        pairs += monograph.excludedPairs.size();
    }
    for (const SourceItem& item : source.items) {
        // The comparison adds 1 or 0, so this counts the items that name a generic.
        generics += !item.generic.empty();
        // An item without a risk value is taken as 0 and so is not counted as being without
        // interactions.
        quiet += item.risk.value_or(0) >= kRiskNone;
    }
    std::printf("file           %s (%zu bytes)\n", Narrow(arguments.operands[0].c_str()).c_str(), bytes.size());
    std::printf("updated        %s\n", source.updated.c_str());
    std::printf("items          %zu (%zu with another item as generic equivalent, %zu without interactions)\n",
                source.items.size(), generics, quiet);
    std::printf("first, last    %s ... %s\n", source.items.front().name.c_str(), source.items.back().name.c_str());
    std::printf("entities       %zu\n", source.entities.size());
    std::printf("categories     %zu\n", source.categories.size());
    std::printf("interactions   %zu (0: %zu, X: %zu, D: %zu, C: %zu, B: %zu, A: %zu, other: %zu)\n", entries,
                byRisk[0], byRisk[1], byRisk[2], byRisk[3], byRisk[4], byRisk[5], byRisk[6]);
    std::printf("monographs     %zu (%zu excluded entities, %zu excluded pairs)\n", source.monographs.size(),
                exclusions, pairs);
    return 0;
}

int Synth(const Arguments& arguments)
{
    // Option finds the first -o; the loop below skips that name, since its value is a path and not
    // a number.
    const std::wstring* output = arguments.Option(L"-o");
    if (!output || !arguments.operands.empty())
        return Fail(std::string("synth needs -o FILE\n") + kUsage);
    // Options that are not given keep the defaults of SynthParameters.
    SynthParameters p;
    struct Setting {
        const wchar_t* name;
        uint32_t* value;
    };
    // Ties each option name to the field of p that it sets, so a new 32-bit parameter needs one
    // more row here and a line in the usage text. The pointers lead into p, which must stay in
    // place while the table is used.
    const Setting settings[] = {
        {L"--items", &p.items},
        {L"--entities", &p.entities},
        {L"--categories", &p.categories},
        {L"--max-categories-per-entity", &p.maxCategoriesPerEntity},
        {L"--max-entries-per-category", &p.maxEntriesPerCategory},
        {L"--monographs", &p.monographs},
        {L"--max-exclusions", &p.maxExclusions},
        {L"--max-excluded-pairs", &p.maxExcludedPairs},
        {L"--text-bytes", &p.textBytes},
        {L"--generic-percent", &p.genericPercent},
    };
    // Values are stored as they are met, so the last of a repeated numeric option counts, unlike
    // Arguments::Option, which finds the first.
    for (const auto& [name, value] : arguments.options) {
        if (name == L"-o")
            continue;
        wchar_t* end = nullptr;
        const unsigned long long number = std::wcstoull(value.c_str(), &end, 10);
        // An empty value needs its own test: wcstoull would stop at its end and return 0 as if a
        // number had been given. "12x" is refused because end points at the x, and "-1" because it
        // wraps to 18446744073709551615, above the limit.
        if (value.empty() || *end != 0 || number > UINT32_MAX)
            return Fail("option " + Narrow(name.c_str()) + " needs a whole number, not " + Narrow(value.c_str()));
        bool known = false;
        // The seed is stored outside the table but is held to the same 32-bit limit by the test
        // above.
        if (name == L"--seed") {
            p.seed = number;
            known = true;
        }
        for (const Setting& setting : settings) {
            if (name == setting.name) {
                *setting.value = static_cast<uint32_t>(number);
                known = true;
            }
        }
        if (!known)
            return Fail("unknown option " + Narrow(name.c_str()) + "\n" + kUsage);
    }
    // Tested after the loop, when the final value of p.items is known. 9999999 is the largest
    // number of seven digits, which leaves one of the eight bytes free.
    if (p.items > 9999999)
        return Fail("--items: at most 9999999 items (their codes must fit in 8 bytes)");

    std::string error;
    std::vector<uint8_t> file;
    // As in Build, the file is complete in memory before the output is opened.
    if (!BuildDatabase(SynthesizeDatabase(p), file, error))
        return Fail(error);
    if (!WriteFile(*output, file.data(), file.size()))
        return Fail("cannot write " + Narrow(output->c_str()));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Keeps the C runtime from turning line feeds into carriage return and line feed, which would
    // change JSON or CSV redirected to a file.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2)
        return Fail(std::string("no command\n") + kUsage);
    if (AnswerHelpOrVersion(argv[1], "interact-db", kUsage))
        return 0;
    // Parsing needs no knowledge of the command, because each option takes a value. Which names
    // are allowed is checked by the commands themselves.
    const Arguments arguments = ParseArguments(argc, argv);

    struct Command {
        const wchar_t* name;
        int (*run)(const Arguments&);
        // Used by wmain when an option lacks its value. For diff it is 2, so that a script does
        // not take a typing error for a difference.
        int usageExitCode;  // of a malformed command line
    };
    static constexpr Command commands[] = {
        {L"build", Build, 1}, {L"import", Import, 1}, {L"export", Export, 1}, {L"dump", Dump, 1},
        {L"check", Check, 1}, {L"diff", Diff, kDiffTrouble}, {L"info", Info, 1}, {L"synth", Synth, 1},
    };
    for (const Command& command : commands) {
        if (std::wcscmp(argv[1], command.name) != 0)
            continue;
        if (!arguments.error.empty())
            return Fail(arguments.error + "\n" + kUsage, command.usageExitCode);
        return command.run(arguments);
    }
    // Here no command is known, so the default exit code of 1 applies, even to a misspelt diff.
    return Fail("unknown command " + Narrow(argv[1]) + "\n" + kUsage);
}
