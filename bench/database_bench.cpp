// Prints how long opening a small and a large database takes, and each step
// of it; how long a lookup by name takes in a 50,000-item index; the
// program's memory with either file open, the index shown and a 200-item
// analysis on screen; and, given a device tree's folder, how long the search
// for the file takes in it beside a bare FindFirstFileW walk (scripts/bench.sh
// makes the tree and times GNU find over it).
//
// Runs in the device folder: the files are written there, each found by the
// real search from the folder that "DeviceFolder" names.
#include "bench/BenchTimer.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "protocol/Protocol.h"
#include "testing/DatabaseFixture.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Measures opening, memory, name lookups and a tree search, with main as the driver. It writes two
// synthetic databases into folders of their own, opens them alternately, starts the program on
// each to read its memory, then times lookups in a third database and, given an argument, a search
// through a folder tree. Registry values under the program's key tie the parts together: the
// device folder must be set before a database there is opened or the program started, and the item
// list must be stored before the start. TestDatabase() is shared, so each successful open is
// followed by a close before the next.
bool WriteDatabase(const std::vector<uint8_t>& bytes, const std::wstring& folder = L"")
{
    HANDLE file = CreateFileW((folder + kDatabaseFileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 1 << 26
    // (67,108,864): 150,000,000 bytes take two full pieces and one of 15,782,272. A short write
    // counts as a failure and ends the loop.
    for (size_t at = 0; ok && at < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 26));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + at, chunk, &written, nullptr) && written == chunk;
        at += chunk;
    }
    CloseHandle(file);
    return ok;
}

// On failure the reason goes to stderr here, so callers need only stop.
bool BuildSynthetic(const SynthParameters& parameters, std::vector<uint8_t>& bytes)
{
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(parameters), bytes, error)) {
        std::fprintf(stderr, "synthetic database: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Takes its samples by value because sorting reorders them. There must be at least one; with 21
// samples the result is samples[10], with ten on either side.
double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Odd, so that the median is one true middle sample.
constexpr int kOpenRuns = 21;

// OpenDatabase, and the same steps made one by one on the file it found.
struct OpenTiming {
    // Filled in by main when the file is written; TimeOpens sets the other fields, which are
    // medians in seconds.
    uint64_t size = 0;
    double open = 0;       // OpenDatabase: search, open, map
    double firstRead = 0;  // the first accessor calls after opening
    // Each step has its own median over the runs, so these need not add up to open.
    double search = 0, createFile = 0, createMapping = 0, mapView = 0, fileSize = 0, unmap = 0;
};

// The search starts in folder: the program's "DeviceFolder" value names it.
bool SetDeviceFolder(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The length is in bytes and includes the terminating null that REG_SZ data carries: a folder
    // of 10 characters is stored as 22 bytes.
    const bool stored = RegSetValueExW(key, kDeviceFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
}

// A missing key or value is passed over, so this can be called whether or not the value was
// stored. The key itself stays.
void RemoveProgramValue(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

// The files in folders[0] and folders[1] opened in turn, run after run, so
// that the machine's changing load falls on both alike.
bool TimeOpens(const std::wstring (&folders)[2], OpenTiming (&timings)[2])
{
    std::vector<double> opens[2], reads[2], searches[2], creates[2], mappings[2], views[2], sizes[2], unmaps[2];
    for (int run = 0; run < kOpenRuns; ++run) {
        for (int i = 0; i < 2; ++i) {
            // Set before the clock starts, so the registry write is not part of the open time.
            if (!SetDeviceFolder(folders[i]))
                return false;
            const double start = Seconds();
            if (!OpenDatabase(TestDatabase(), nullptr))
                return false;
            const double opened = Seconds();
            const uint32_t count = TestDatabase().view.ItemCount();
            // Reads the names at both ends of the item range, so that the first accesses after
            // opening are timed and not just the mapping. The database must hold at least one
            // item, or count - 1 wraps round.
            const WideString first = ItemName(TestDatabase().view, 0);
            const WideString last = ItemName(TestDatabase().view, count - 1);
            const double read = Seconds();
            // Closed before the names are checked, so that a failed read does not leave the shared
            // database open, and before the same file is opened again step by step.
            CloseDatabase(TestDatabase());
            if (!first || !last)
                return false;
            opens[i].push_back(opened - start);
            reads[i].push_back(read - opened);

            wchar_t path[MAX_PATH];
            double at = Seconds();
            // Records the time since the previous lap and starts the next one at the same reading,
            // so the steps follow one another without gaps. The cost of storing a sample falls
            // into the following lap.
            const auto lap = [&at](std::vector<double>& samples) {
                const double now = Seconds();
                samples.push_back(now - at);
                at = now;
            };
            if (!SearchForDatabase(DatabaseSearchRoot().c_str(), path))
                return false;
            lap(searches[i]);
            HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_RANDOM_ACCESS, nullptr);
            lap(creates[i]);
            HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            lap(mappings[i]);
            // A length of 0 maps the whole file. Mapping reserves addresses and leaves the pages
            // to be read when touched, which is why the first reads are timed apart from the open.
            const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            lap(views[i]);
            LARGE_INTEGER size = {};
            GetFileSizeEx(file, &size);
            lap(sizes[i]);
            UnmapViewOfFile(view);
            lap(unmaps[i]);
            CloseHandle(mapping);
            CloseHandle(file);
            // One check covers the three calls above: a failed CreateFileW or CreateFileMappingW
            // leaves MapViewOfFile without a mapping, and it returns null. It comes last so that
            // the handles are closed on this path too.
            if (!view)
                return false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        timings[i].open = Median(opens[i]);
        timings[i].firstRead = Median(reads[i]);
        timings[i].search = Median(searches[i]);
        timings[i].createFile = Median(creates[i]);
        timings[i].createMapping = Median(mappings[i]);
        timings[i].mapView = Median(views[i]);
        timings[i].fileSize = Median(sizes[i]);
        timings[i].unmap = Median(unmaps[i]);
    }
    return true;
}

// Expects timings[0] to be the small file and timings[1] the large one, both with size set.
// Seconds are multiplied by 1e6 to print microseconds.
void PrintOpenTimings(const OpenTiming (&timings)[2])
{
    const char* names[2] = {"about 1 MB", "about 1 GB"};
    std::printf("OpenDatabase (median of %d runs, the two files in turn; each the only file in the folder the search\n"
                "starts in)\n", kOpenRuns);
    std::printf("  %-14s %14s %14s %18s\n", "file", "bytes", "open (us)", "first reads (us)");
    for (int i = 0; i < 2; ++i)
        std::printf("  %-14s %14llu %14.1f %18.1f\n", names[i], static_cast<unsigned long long>(timings[i].size),
                    timings[i].open * 1e6, timings[i].firstRead * 1e6);
    // The two ratios belong together: an open time ratio near 1 beside a size ratio near 1,000
    // means that the cost of opening does not grow with the file.
    std::printf("  size ratio %.0fx, open time ratio %.2fx\n", static_cast<double>(timings[1].size) / static_cast<double>(timings[0].size),
                timings[1].open / timings[0].open);
    std::printf("  its steps one by one (us):  %10s %10s %14s %14s %14s %14s\n", "search", "CreateFile",
                "CreateMapping", "MapViewOfFile", "GetFileSizeEx", "(Unmap)");
    for (int i = 0; i < 2; ++i)
        std::printf("  %-27s %10.1f %10.1f %14.1f %14.1f %14.1f %14.1f\n", names[i], timings[i].search * 1e6,
                    timings[i].createFile * 1e6, timings[i].createMapping * 1e6, timings[i].mapView * 1e6,
                    timings[i].fileSize * 1e6, timings[i].unmap * 1e6);
    std::printf("\n");
}

// Needs TestDatabase() open. The texts are built before the clock starts, two for each item, so
// 50,000 items give 100,000 texts and 500,000 lookups in five rounds.
void TimeLookups()
{
    const uint32_t count = TestDatabase().view.ItemCount();
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = TestDatabase().view.ItemNameBytes(i);
        texts.push_back(name);               // exact names
        // A name shorter than three characters is taken whole, and so is looked up twice as an
        // exact name.
        texts.push_back(name.substr(0, 3));  // prefixes, as typed
    }
    // The sum of the results is printed at the end, so the compiler cannot drop the lookups as
    // unused work.
    uint64_t checksum = 0;
    const int rounds = 5;
    const double start = Seconds();
    for (int round = 0; round < rounds; ++round)
        for (const std::string& text : texts)
            checksum += TestDatabase().view.FindItemByName(text.c_str());
    const double elapsed = Seconds() - start;
    std::printf("FindItemByName on %u items (exact names and 3-letter prefixes, %zu lookups)\n", count,
                texts.size() * rounds);
    std::printf("  %.0f ns per lookup (checksum %llu)\n\n", elapsed / static_cast<double>(texts.size() * rounds) * 1e9,
                static_cast<unsigned long long>(checksum));
}

// ---- The program's memory ----

std::wstring HostPath(const char* path)
{
    // Wine by default maps drive Z: to the host's root folder, so an absolute host path needs only
    // the drive and turned slashes: /opt/a.exe becomes Z:\opt\a.exe. Each byte becomes one wide
    // character, which holds for ASCII paths.
    std::wstring converted = L"Z:";
    for (const char* c = path; *c; ++c)
        converted += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return converted;
}

// Polls condition about every 5 ms and dispatches this thread's messages in between, so that
// windows created here keep answering while it waits. With a condition that stays false it is a
// plain pause that still handles messages.
template <class Condition>
bool WaitFor(Condition condition, DWORD milliseconds)
{
    const double until = Seconds() + milliseconds / 1000.0;
    while (Seconds() < until) {
        if (condition())
            return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(5);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// Every (items / count)th item's name, as a request names them.
std::vector<std::wstring> SpreadNames(uint32_t count)
{
    // With 200 names from 50,000 items it takes items 0, 250, 500 and so on up to 49,750. The
    // product is formed in 64 bits so that it cannot overflow, and an item whose name cannot be
    // read is left out, so the result may be shorter than count.
    std::vector<std::wstring> names;
    const uint32_t items = TestDatabase().view.ItemCount();
    for (uint32_t i = 0; i < count; ++i)
        if (const WideString name = ItemName(TestDatabase().view, static_cast<uint32_t>(uint64_t{i} * items / count)))
            names.emplace_back(name.get());
    return names;
}

// Lays the names out as REG_MULTI_SZ wants them: a null after each and one more to close the list.
// The names ab and c become 6 characters, 12 bytes. An empty name would look like the end of the
// list, so names must not be empty.
bool StoreDrugList(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names)
        list.append(name).push_back(L'\0');
    list.push_back(L'\0');
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool stored = RegSetValueExW(key, kDrugListValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                                       static_cast<DWORD>(list.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
}

// All sizes are in bytes. They count only when read is true; a default-made object therefore
// stands for a failed measurement.
struct MemoryFigures {
    bool read = false;
    SIZE_T indexShown = 0;     // working set with the index shown
    SIZE_T analysisShown = 0;  // and then with the analysis on screen
    SIZE_T peak = 0;
};

// Starts the program on the database in the root, waits for its index, asks
// for an analysis with results shown of names, and reads its memory.
MemoryFigures MeasureProgramMemory(const std::vector<std::wstring>& names)
{
    MemoryFigures figures;
    if (!StoreDrugList(names))
        return figures;
    const std::wstring program = HostPath(INTERACT_EXE_PATH);
    // CreateProcessW may write into the command line, so it gets a modifiable string. The quotes
    // keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return figures;
    HWND main = nullptr, index = nullptr;
    // Each call overwrites read and peak, so both end up describing the last sample. The peak is
    // the highest working set since the process started, which makes the last value cover the
    // whole run.
    const auto sample = [&](SIZE_T& workingSet) {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        figures.read = GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters) &&
                       counters.WorkingSetSize > 0;
        workingSet = counters.WorkingSetSize;
        figures.peak = counters.PeakWorkingSetSize;
    };
    const bool shown = WaitFor(
        [&] {
            // The program is another process, so its progress is seen from its windows: first the
            // main window by class, then a visible child of class index. main and index keep what
            // the last poll found.
            main = FindWindowW(kMainWindowClass, nullptr);
            index = main ? FindWindowExW(main, nullptr, L"index", nullptr) : nullptr;
            return index && IsWindowVisible(index);
        },
        30000);
    if (shown) {
        // Half a second more lets the program finish drawing and settle before its memory is read.
        WaitFor([] { return false; }, 500);
        sample(figures.indexShown);
        // The requester: a window of ours that the return message would reach.
        HWND requester = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // RegisterWindowMessageW returns the same number in both processes for the same text, so
        // the program recognises the request. It is posted and not sent, so this thread does not
        // block while the analysis runs.
        PostMessageW(main, RegisterWindowMessageW(kAnalyzeUIMessage), reinterpret_cast<WPARAM>(requester), 0);
        if (WaitFor([&] { return FindWindowExW(index, nullptr, L"analysis", nullptr) != nullptr; }, 60000)) {
            WaitFor([] { return false; }, 500);
            sample(figures.analysisShown);
        } else {
            // The index figure was already sampled, but without the analysis the row would be
            // incomplete, so the whole measurement is marked as not read.
            figures.read = false;
        }
        PostMessageW(main, WM_CLOSE, 0, 0);
        DestroyWindow(requester);
    }
    // After WM_CLOSE the program has 10 seconds to end. If its index was not shown in time, no
    // WM_CLOSE was posted, and it is normally ended by force here. Either way it should be gone
    // before the next measurement looks for a main window of the same class.
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    RemoveProgramValue(kDrugListValue);
    return figures;
}

// Prints one row under the heading that main writes. A megabyte here is 1,048,576 bytes.
void PrintMemory(const char* name, const MemoryFigures& figures)
{
    if (!figures.read) {
        std::printf("  %-14s not read\n", name);
        return;
    }
    std::printf("  %-14s %12.1f %16.1f %12.1f\n", name, figures.indexShown / 1048576.0,
                figures.analysisShown / 1048576.0, figures.peak / 1048576.0);
}

// ---- The search in a large device tree ----

constexpr int kTreeRuns = 3;

// Every listing of an ordinary folder holds these two entries; following them would send the walk
// back into the same folder or its parent without end.
bool IsDots(const wchar_t* name)
{
    return !std::wcscmp(name, L".") || !std::wcscmp(name, L"..");
}

// Every entry of the tree under folder, depth first in listing order, one
// FindFirstFileW listing per folder; stops at an entry named stopAt. Calls
// visit with each folder as it is entered.
template <class Visit>
bool BareWalk(const std::wstring& folder, const wchar_t* stopAt, uint64_t& entries, Visit visit)
{
    // folder must end with a backslash, since the pattern and the subfolder names are simply
    // appended to it.
    visit(folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    // A folder that cannot be listed counts as one without the entry, and the walk goes on with
    // its siblings.
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // Subfolders are collected first and walked after FindClose, so that one search handle is open
    // at a time however deep the tree is.
    std::vector<std::wstring> subfolders;
    bool stopped = false;
    do {
        ++entries;
        if (IsDots(found.cFileName))
            continue;
        // Names are compared without regard to case. With a null stopAt nothing matches, so the
        // whole tree is walked and the result is false.
        if (stopAt && !lstrcmpiW(found.cFileName, stopAt))
            stopped = true;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            subfolders.push_back(found.cFileName);
    } while (!stopped && FindNextFileW(search, &found));
    FindClose(search);
    for (size_t i = 0; !stopped && i < subfolders.size(); ++i)
        stopped = BareWalk(folder + subfolders[i] + L"\\", stopAt, entries, visit);
    return stopped;
}

// The tree (made by scripts/bench.sh, which times GNU find over it afterwards
// and removes it) gets the database in the last folder that the walk enters.
void TimeTreeSearch(const char* treeFolder)
{
    std::wstring root;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9 and not 0xFFE9.
    for (const char* c = treeFolder; *c; ++c)
        root += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    if (root.empty() || root.back() != L'\\')
        root += L'\\';
    std::wstring last;
    uint64_t entries = 0;
    // Each folder entered overwrites last, so the final value is the one entered last. A file
    // there makes the later walk pass through every folder before it finds the name.
    BareWalk(root, nullptr, entries, [&last](const std::wstring& folder) { last = folder; });
    // CREATE_NEW fails when the file already exists, so one that is already in the tree is left
    // untouched. The new file stays empty, which is enough for BareWalk, as it compares names
    // alone.
    HANDLE file = CreateFileW((last + kDatabaseFileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("The device tree %ls could not take the database\n", root.c_str());
        return;
    }
    CloseHandle(file);

    std::vector<double> searches, walks;
    bool found = true;
    uint64_t walked = 0;
    for (int run = 0; run < kTreeRuns; ++run) {
        wchar_t path[MAX_PATH] = L"";
        double start = Seconds();
        // The search stands to the left of && so that it runs, and is timed, in every run; one
        // miss keeps found false to the end.
        found = SearchForDatabase(root.c_str(), path) && found;
        searches.push_back(Seconds() - start);
        walked = 0;
        start = Seconds();
        found = BareWalk(root, kDatabaseFileName, walked, [](const std::wstring&) {}) && found;
        walks.push_back(Seconds() - start);
    }
    // The entry count comes from the first full walk, before the file was added, and includes the
    // dot entries of each listing.
    std::printf("The search for the database in the device tree %ls (%llu entries), the file in the last\n"
                "folder walked (median of %d runs)\n",
                root.c_str(), static_cast<unsigned long long>(entries), kTreeRuns);
    std::printf("  %-48s %10.1f ms%s\n", "SearchForDatabase", Median(searches) * 1e3, found ? "" : "  (NOT FOUND)");
    std::printf("  %-48s %10.1f ms\n", "bare FindFirstFileW walk, one listing per folder", Median(walks) * 1e3);
    std::printf("  search / bare walk %.2fx\n", Median(searches) / Median(walks));
}

}  // namespace

int main(int argc, char** argv)
{
    SynthParameters small;
    // Fields that are not set here keep their defaults, as do those of large below.
    small.items = 2000;
    small.entities = 1000;
    small.categories = 200;
    small.maxEntriesPerCategory = 40;
    small.monographs = 1000;
    small.textBytes = 600;

    SynthParameters large;
    // 50,000 times 20,600 is 1,030,000,000, in line with the label of about 1 GB.
    large.monographs = 50000;
    large.textBytes = 20600;

    // Each file in a folder of its own, which "DeviceFolder" names in turn.
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // The current folder ends with a backslash only when it is a drive's root, such as C:\, and
    // the folder names below need exactly one.
    const std::wstring here = std::wstring(current).back() == L'\\' ? current : std::wstring(current) + L"\\";
    const std::wstring folders[2] = {here + L"open-1MB\\", here + L"open-1GB\\"};
    OpenTiming timings[2];
    const SynthParameters* parameters[2] = {&small, &large};
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 2; ++i) {
        // The result is not checked, because the folder may be left from an earlier run; if it
        // could not be made, WriteDatabase fails next.
        CreateDirectoryW(folders[i].c_str(), nullptr);
        if (!BuildSynthetic(*parameters[i], bytes) || !WriteDatabase(bytes, folders[i])) {
            std::fprintf(stderr, "could not write synthetic database %d\n", i);
            return 1;
        }
        timings[i].size = bytes.size();
    }
    bytes = {};
    const bool opened = TimeOpens(folders, timings);
    if (opened)
        PrintOpenTimings(timings);
    else
        std::printf("the synthetic databases could not be opened\n\n");

    std::printf("The program's memory, MB (GetProcessMemoryInfo from outside): the index shown, then a 200-item\n"
                "analysis on screen\n");
    std::printf("  %-14s %12s %16s %12s\n", "file", "index shown", "analysis shown", "peak");
    const char* names[2] = {"about 1 MB", "about 1 GB"};
    for (int i = 0; opened && i < 2; ++i) {
        SetDeviceFolder(folders[i]);
        MemoryFigures memory;
        // Opened here just to pick the names, and closed before the program starts on the same
        // file. If it cannot be opened, memory keeps its defaults and the row says not read.
        if (OpenDatabase(TestDatabase(), nullptr)) {
            const std::vector<std::wstring> requested = SpreadNames(200);
            CloseDatabase(TestDatabase());
            memory = MeasureProgramMemory(requested);
        }
        PrintMemory(names[i], memory);
    }
    std::printf("\n");
    // Otherwise the value would still name a folder that is removed just below when the index
    // database is searched for.
    RemoveProgramValue(kDeviceFolderValue);
    for (const std::wstring& folder : folders) {
        DeleteFileW((folder + kDatabaseFileName).c_str());
        DeleteFileW((folder + kResultsFileName).c_str());  // the analysis request's
        // RemoveDirectoryW removes only empty folders, so the files are deleted first.
        RemoveDirectoryW(folder.c_str());
    }

    const SynthParameters index;  // 50,000 items
    if (!BuildSynthetic(index, bytes) || !WriteDatabase(bytes) || !OpenDatabase(TestDatabase(), nullptr))
        return 1;
    bytes = {};
    TimeLookups();
    CloseDatabase(TestDatabase());
    // Deleted after the close, since Windows refuses to delete a file while a view of it is
    // mapped.
    DeleteFileW(kDatabaseFileName);

    if (argc > 1)
        TimeTreeSearch(argv[1]);
    else
        std::printf("No device tree named on the command line: its search is not timed.\n");
    return 0;
}
