// Prints how long interact-db diff takes on two 50,000-item synthetic
// databases that differ as a release might (items added, removed, renamed and
// given another generic; rules added, removed and re-rated; monographs
// rewritten), beside references measured in the same run: both files read
// whole, and read and checked, in this process; and interact-db check of both
// files, each its own process, beside interact-db diff, its output to a file.
//   diff_bench [--items N] [--runs N]
#include "bench/BenchTimer.h"
#include "bench/TimedRun.h"
#include "database/DatabaseView.h"
#include "tools/WholeFile.h"
#include "tools/dbdiff/DatabaseDiff.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// These names are relative and stand unquoted in the command lines built below, so they must not
// contain spaces.
const std::wstring kOlderFile = L"diff-older.orv";
const std::wstring kNewerFile = L"diff-newer.orv";
const std::wstring kOutputFile = L"diff-output.txt";

// A linear congruential generator: a fixed seed repeats the same sequence, so the databases stay
// comparable from run to run. Adding, dropping or reordering a draw changes the results of the
// draws after it.
struct Random {
    uint64_t state;
    uint32_t Below(size_t n)
    {
        // The unsigned arithmetic wraps at 64 bits, which is the generator's modulus. The low bits
        // of such a generator repeat after short periods, so the result comes from the top 31
        // bits. n must not be 0, as it is the divisor.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % n);
    }
};

// The next release of a database: of every 1,000 items 5 removed, 5 added,
// 10 renamed and 10 given another generic; of every 1,000 rules 5 removed, 5
// added and 10 re-rated; of every 100 monographs one rewritten.
DatabaseSource NextRelease(const DatabaseSource& older, uint64_t seed)
{
    Random random{seed};
    DatabaseSource newer = older;
    std::set<std::string> removedCodes;
    std::vector<SourceItem> kept;
    // Removals are settled in a pass of their own because an item's generic may name an item that
    // comes later in the list. The next loop needs the full set of removed codes.
    for (const SourceItem& item : newer.items) {
        if (random.Below(1000) < 5)
            removedCodes.insert(item.code);
        else
            kept.push_back(item);
    }
    for (SourceItem& item : kept) {
        // Without this, a kept item would name a generic that is no longer in the database.
        if (removedCodes.count(item.generic))
            item.generic.clear();
        // One draw decides between the changes, so no item gets both: 0 to 9 renames, 10 to 19
        // gives another generic, 20 to 999 leaves the item as it is.
        const uint32_t pick = random.Below(1000);
        if (pick < 10)
            item.name.append(" revised");
        else if (pick < 20)
            item.generic = kept[random.Below(kept.size())].code;
        // The random choice above can land on the item itself; an item must not be its own
        // generic.
        if (item.generic == item.code)
            item.generic.clear();
    }
    // One in 200 is 5 per 1,000: 50,000 items give 250 new ones, and fewer than 200 items give
    // none.
    const size_t added = older.items.size() / 200;
    for (size_t i = 0; i < added; ++i)
        kept.push_back({"New item " + std::to_string(i), "NEW" + std::to_string(i), "",
                        newer.entities[random.Below(newer.entities.size())].id, kRiskC});
    newer.items = std::move(kept);

    for (SourceCategory& category : newer.categories) {
        std::vector<SourceInteraction> entries;
        for (SourceInteraction entry : category.interactions) {
            // The draw falls into separate ranges: 0 to 4 drops the rule, 5 to 14 re-rates it, and
            // 995 to 999 keeps it and puts a new rule after it.
            const uint32_t pick = random.Below(1000);
            if (pick < 5)
                continue;
            // The remainder keeps the rating within 0 to kRiskA: a rule rated kRiskA goes round to
            // 0, others go up by one.
            if (pick < 15)
                entry.risk = (entry.risk + 1) % (kRiskA + 1);
            entries.push_back(entry);
            // A braced list is evaluated left to right, so the three draws happen in a fixed
            // order.
            if (pick >= 995)
                entries.push_back({newer.categories[random.Below(newer.categories.size())].name,
                                   newer.monographs[random.Below(newer.monographs.size())].id,
                                   random.Below(kRiskA + 1)});
        }
        category.interactions = std::move(entries);
    }
    for (SourceMonograph& monograph : newer.monographs)
        if (random.Below(100) == 0)
            monograph.text.append("<p>Revised.</p>");
    return newer;
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may reach the disk only then.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// A view, not a copy: the string must outlive it and must not be changed meanwhile.
std::span<const uint8_t> Bytes(const std::string& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::wstring ThisFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the trailing backslash, so a file name can be appended directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Runs interact-db with these arguments, its standard output to the output
// file; its wall time, and its exit code and output size.
double RunInteractDb(const std::wstring& arguments, DWORD& exitCode, LONGLONG& outputBytes)
{
    HANDLE output = OutputFileForProgram(kOutputFile);
    // Stays 255 when the output file cannot be opened. The callers ignore the returned time, so
    // this code is how they notice.
    exitCode = 255;
    outputBytes = 0;
    if (output == INVALID_HANDLE_VALUE)
        return -1;
    const double seconds = RunToEnd(ThisFolder() + L"interact-db.exe", arguments, output, output, exitCode);
    outputBytes = FileSize(output);
    CloseHandle(output);
    return seconds;
}

// A reference of 0 leaves out the ratio. For example, 0.3 s against 0.1 s prints 300 ms and 3.0x.
void PrintLine(const char* what, double seconds, double reference)
{
    std::printf("  %-58s %8.0f ms", what, seconds * 1000);
    if (reference > 0)
        std::printf("  %5.1fx", seconds / reference);
    std::printf("\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SynthParameters parameters;
    int runs = 3;
    // Options are taken in pairs: an unknown name is skipped with its value, and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::wcscmp(argv[i], L"--items") == 0)
            parameters.items = static_cast<uint32_t>(std::wcstoul(argv[i + 1], nullptr, 10));
        else if (std::wcscmp(argv[i], L"--runs") == 0)
            runs = std::max(1, static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10)));
    }
    const DatabaseSource older = SynthesizeDatabase(parameters);
    std::vector<uint8_t> olderFile, newerFile;
    std::string error;
    if (!BuildDatabase(older, olderFile, error) || !BuildDatabase(NextRelease(older, 7), newerFile, error)) {
        std::printf("  ** %s\n", error.c_str());
        return 1;
    }
    if (!WriteBytes(kOlderFile, olderFile) || !WriteBytes(kNewerFile, newerFile)) {
        std::printf("  ** cannot write the databases\n");
        return 1;
    }
    std::printf("interact-db diff, two %u-item synthetic databases (%.1f and %.1f MB), median of %d runs\n",
                parameters.items, olderFile.size() / 1e6, newerFile.size() / 1e6, runs);

    // The steps below share these buffers, the diff and the text by reference, so each can be
    // timed alone on what the step before it left behind.
    std::string olderBytes, newerBytes;
    const auto read = [&] {
        ReadWholeFile(kOlderFile, olderBytes);
        ReadWholeFile(kNewerFile, newerBytes);
    };
    bool sound = true;
    const auto check = [&] {
        // The second file is not checked when the first fails, so the error stays that of the
        // first.
        sound = IsSoundDatabase(Bytes(olderBytes), error) && IsSoundDatabase(Bytes(newerBytes), error);
    };
    DatabaseDiff diff;
    const auto compare = [&] { diff = DiffDatabases(DatabaseView(Bytes(olderBytes)), DatabaseView(Bytes(newerBytes))); };
    std::string text;
    const double reading = MedianSeconds(runs, read);
    const double checking = MedianSeconds(runs, [&] {
        read();
        check();
    });
    // Works on the bytes left by the last read above, and the writing step after it formats the
    // diff left here; the order of these measurements matters.
    const double comparing = MedianSeconds(runs, compare);
    const double writing = MedianSeconds(runs, [&] { text = FormatDiff(diff, DiffFormat::Text); });
    const double whole = MedianSeconds(runs, [&] {
        read();
        check();
        compare();
        text = FormatDiff(diff, DiffFormat::Text);
    });
    if (!sound) {
        std::printf("  ** %s\n", error.c_str());
        return 1;
    }
    std::printf("  %s\n", DiffSummary(diff).c_str());
    std::printf("In this process (x: against reading and checking both files)\n");
    PrintLine("both files read whole", reading, 0);
    PrintLine("both files read and checked (the reference)", checking, 0);
    PrintLine("the difference found", comparing, checking);
    PrintLine("written as text", writing, checking);
    PrintLine("all of it: read, checked, found, written", whole, checking);

    DWORD exitCode = 0;
    LONGLONG outputBytes = 0;
    // One measured run covers both files, so the reference handles the same input as one diff.
    const double checks = MedianSeconds(runs, [&] {
        for (const std::wstring* file : {&kOlderFile, &kNewerFile})
            RunInteractDb(L"check " + *file, exitCode, outputBytes);
    });
    bool checked = exitCode == 0;
    std::printf("As commands, each its own process, output to a file (x: against the two checks)\n");
    PrintLine("interact-db check of each file (the reference)", checks, 0);
    for (const wchar_t* format : {L"text", L"json", L"csv"}) {
        const double seconds = MedianSeconds(runs, [&] {
            RunInteractDb(L"diff " + kOlderFile + L" " + kNewerFile + L" --format " + format, exitCode, outputBytes);
        });
        char what[80];
        std::snprintf(what, sizeof what, "interact-db diff --format %ls (%.1f MB)", format, outputBytes / 1e6);
        PrintLine(what, seconds, checks);
        // The two databases differ by construction, and the expected exit code for that is 1; 0
        // counts as a failure here.
        if (exitCode != 1) {
            std::printf("  ** interact-db diff ended with exit code %lu, not 1\n", static_cast<unsigned long>(exitCode));
            checked = false;
        }
    }
    DeleteFileW(kOlderFile.c_str());
    DeleteFileW(kNewerFile.c_str());
    DeleteFileW(kOutputFile.c_str());
    return checked ? 0 : 1;
}
