// Prints how long opening the database takes for a small and a large file,
// and how long a lookup by name takes in a 50,000-item index.
//
// Runs with the root of the current drive as the device folder: the database
// file is written there and found by the real search.
#include "bench/BenchTimer.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteDatabase(const SynthParameters& parameters, uint64_t& size)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(parameters), bytes, error)) {
        std::fprintf(stderr, "synthetic database: %s\n", error.c_str());
        return false;
    }
    size = bytes.size();
    HANDLE file = CreateFileW(kDatabaseFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 26));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + at, chunk, &written, nullptr) && written == chunk;
        at += chunk;
    }
    CloseHandle(file);
    return ok;
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct OpenTiming {
    uint64_t size = 0;
    double open = 0;         // OpenDatabase: search, open, map
    double firstRead = 0;    // the first accessor calls after opening
};

bool TimeOpen(const SynthParameters& parameters, OpenTiming& timing)
{
    if (!WriteDatabase(parameters, timing.size))
        return false;
    std::vector<double> opens, reads;
    for (int run = 0; run < 21; ++run) {
        const double start = Seconds();
        if (!OpenDatabase(nullptr))
            return false;
        const double opened = Seconds();
        const uint32_t count = ItemCount();
        const WideString first = ItemName(0);
        const WideString last = ItemName(count - 1);
        const double read = Seconds();
        CloseDatabase();
        if (!first || !last)
            return false;
        opens.push_back(opened - start);
        reads.push_back(read - opened);
    }
    timing.open = Median(opens);
    timing.firstRead = Median(reads);
    DeleteFileW(kDatabaseFileName);
    return true;
}

}  // namespace

int main()
{
    SynthParameters small;
    small.items = 2000;
    small.entities = 1000;
    small.categories = 200;
    small.maxEntriesPerCategory = 40;
    small.monographs = 1000;
    small.textBytes = 600;

    SynthParameters large;
    large.monographs = 50000;
    large.textBytes = 20600;

    std::printf("OpenDatabase (median of 21 runs; the file in the root of the device folder)\n");
    std::printf("  %-14s %14s %14s %18s\n", "file", "bytes", "open (us)", "first reads (us)");
    OpenTiming timings[2];
    const char* names[2] = {"about 1 MB", "about 1 GB"};
    const SynthParameters* parameters[2] = {&small, &large};
    for (int i = 0; i < 2; ++i) {
        if (!TimeOpen(*parameters[i], timings[i])) {
            std::fprintf(stderr, "could not write or open the %s database\n", names[i]);
            return 1;
        }
        std::printf("  %-14s %14llu %14.1f %18.1f\n", names[i], static_cast<unsigned long long>(timings[i].size),
                    timings[i].open * 1e6, timings[i].firstRead * 1e6);
    }
    std::printf("  size ratio %.0fx, open time ratio %.2fx\n\n",
                static_cast<double>(timings[1].size) / static_cast<double>(timings[0].size),
                timings[1].open / timings[0].open);

    uint64_t size = 0;
    const SynthParameters index;  // 50,000 items
    if (!WriteDatabase(index, size) || !OpenDatabase(nullptr))
        return 1;
    const uint32_t count = ItemCount();
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = ItemNameBytes(i);
        texts.push_back(name);                          // exact names
        texts.push_back(name.substr(0, 3));             // prefixes, as typed
    }
    uint64_t checksum = 0;
    const int rounds = 5;
    const double start = Seconds();
    for (int round = 0; round < rounds; ++round)
        for (const std::string& text : texts)
            checksum += FindItemByName(text.c_str());
    const double elapsed = Seconds() - start;
    CloseDatabase();
    DeleteFileW(kDatabaseFileName);
    std::printf("FindItemByName on %u items (exact names and 3-letter prefixes, %zu lookups)\n", count,
                texts.size() * rounds);
    std::printf("  %.0f ns per lookup (checksum %llu)\n", elapsed / static_cast<double>(texts.size() * rounds) * 1e9,
                static_cast<unsigned long long>(checksum));
    return 0;
}
