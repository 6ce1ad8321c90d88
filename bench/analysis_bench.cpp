// Prints how long the analysis takes for selections of 2 to 1,000 items on a
// 50,000-item synthetic database, beside references measured in the same run:
// the floor, a plain scan that reads every interaction entry of the selected
// items once and counts them; the rows produced, copied once (the memory's own
// speed for that output); and the literal linked-list baseline. Fails when
// the engine and the baseline disagree on any row they both compute. Before
// that, the process's private bytes around a 1,000-item analysis on the
// program's path (AnalyseInKeptWorkspace, what RunAnalysis calls); after it,
// that path's time beside the core's with a reused and with a fresh
// workspace, and the gathering of the item with the most interaction entries.
// Built for Windows and natively:
//   analysis_bench [--digest FILE]
// writes the digest of every row the engine produced to FILE, so that
// scripts/bench.sh can tell that both builds produced the same rows.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "database/DatabaseView.h"
#include "testing/LiteralAnalysis.h"
#include "tools/dbwriter/DatabaseWriter.h"

#ifdef _WIN32
#include <psapi.h>
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Distinct items that take part in interactions, chosen reproducibly.
SelectionSet SelectItems(const DatabaseView& database, uint32_t count, uint64_t seed)
{
    SelectionSet selection;
    uint64_t state = seed;
    while (selection.Count() < count) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t item = static_cast<uint32_t>((state >> 33) % database.ItemCount());
        if (database.ItemRecordAt(item)->riskLevel < kRiskNone)
            selection.Add(item);
    }
    return selection;
}

// The floor: every interaction entry of the selected items read once; those
// that carry a rating are counted.
uint64_t CountEntries(const DatabaseView& database, const SelectionSet& selection)
{
    uint64_t rated = 0;
    for (const uint32_t item : selection) {
        const ItemRecord* record = database.ItemRecordAt(item);
        if (!record || record->riskLevel >= kRiskNone)
            continue;
        const EntityRecord* entity = database.EntityRecordAt(record->entityNumber);
        if (!entity)
            continue;
        for (const uint32_t categoryNumber : database.EntityCategories(*entity))
            if (const CategoryRecord* category = database.CategoryRecordAt(categoryNumber))
                for (const InteractionEntry& entry : database.CategoryEntries(*category))
                    rated += entry.risk <= kRiskA;
    }
    return rated;
}

// Five items of selection: the first, the last and three spread between.
SelectionSet SpreadSample(const SelectionSet& selection)
{
    SelectionSet sample;
    for (uint32_t quarter = 0; quarter <= 4; ++quarter)
        sample.Add(selection.ItemAt((selection.Count() - 1) * quarter / 4));
    return sample;
}

// The sections of rows whose header names an item of sections.
std::vector<ResultRow> SectionsOf(const std::vector<ResultRow>& rows, const SelectionSet& sections)
{
    std::vector<ResultRow> kept;
    bool keeping = false;
    for (const ResultRow& row : rows) {
        if (row.kind == kRowHeader)
            keeping = sections.Contains(row.itemNumber);
        if (keeping)
            kept.push_back(row);
    }
    return kept;
}

// The bytes the process holds for itself alone. On Windows its private bytes,
// the commit charge: PrivateUsage, which Wine 8 leaves at 0 and reports as
// PagefileUsage instead (Windows gives both the same value). Natively the
// bytes that malloc has handed out and not had back, since glibc keeps much
// of what is freed for later.
#ifdef _WIN32
constexpr const char* kMemoryMeasured = "private bytes";
#else
constexpr const char* kMemoryMeasured = "bytes in use by malloc";
#endif
size_t PrivateBytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return std::max<size_t>(counters.PrivateUsage, counters.PagefileUsage);
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A 64-bit FNV-1a digest of rows, carried on from digest: the same in both builds for the same rows.
uint64_t RowDigest(uint64_t digest, const std::vector<ResultRow>& rows)
{
    for (const ResultRow& row : rows)
        for (const uint32_t value : {row.itemNumber, row.kind, row.monographNumber})
            for (int shift = 0; shift < 32; shift += 8) {
                digest ^= (value >> shift) & 0xFF;
                digest *= 0x100000001B3ull;
            }
    return digest;
}

uint32_t ItemWithMostEntries(const DatabaseView& database)
{
    uint32_t best = 0;
    uint64_t most = 0;
    for (uint32_t item = 0; item < database.ItemCount(); ++item) {
        const ItemRecord* record = database.ItemRecordAt(item);
        if (record->riskLevel >= kRiskNone)
            continue;
        uint64_t entries = 0;
        for (const uint32_t category : database.EntityCategories(*database.EntityRecordAt(record->entityNumber)))
            entries += database.CategoryRecordAt(category)->entryCount;
        if (entries > most) {
            most = entries;
            best = item;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* digestFile = nullptr;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--digest") == 0 && a + 1 < argc) {
            digestFile = argv[++a];
        } else {
            std::fprintf(stderr, "usage: analysis_bench [--digest FILE]\n");
            return 2;
        }
    }

    const SynthParameters parameters;  // the defaults of interact-db synth
    std::vector<uint8_t> database;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(parameters), database, error)) {
        std::fprintf(stderr, "synthetic database: %s\n", error.c_str());
        return 1;
    }
    const DatabaseView view(database);
    std::printf("Synthetic database: %u items, %u entities, %u categories (up to %u per entity, up to %u entries each),\n"
                "%u monographs (up to %u excluded entities, %u excluded pairs), %zu bytes\n\n",
                view.ItemCount(), parameters.entities, parameters.categories, parameters.maxCategoriesPerEntity,
                parameters.maxEntriesPerCategory, parameters.monographs, parameters.maxExclusions,
                parameters.maxExcludedPairs, database.size());

    // First, before any other large run, the program's memory around a
    // 1,000-item analysis: what RunAnalysis keeps once the results are given back.
    AnalysisWorkspace programWorkspace;
    {
        std::vector<ResultRow> rows;
        for (const uint32_t size : {2u, 10u, 50u})
            AnalyseInKeptWorkspace(view, SelectItems(view, size, size), rows, programWorkspace);
        const SelectionSet selection = SelectItems(view, 1000, 1000);
        const size_t before = PrivateBytes();
        const size_t keptBefore = programWorkspace.HeldBytes();
        AnalyseInKeptWorkspace(view, selection, rows, programWorkspace);
        const size_t held = PrivateBytes();
        std::vector<ResultRow>().swap(rows);  // as ClearResults gives them back
        const size_t after = PrivateBytes();
        std::printf("The program's %s around a 1,000-item analysis (AnalyseInKeptWorkspace): before\n"
                    "%.1f MB, with its rows held %.1f MB, once they are given back %.1f MB (%+.2f MB); its\n"
                    "workspace held %.0f KB before and %.0f KB after (it keeps at most %.0f KB)\n\n",
                    kMemoryMeasured, before / 1e6, held / 1e6, after / 1e6, (static_cast<double>(after) - before) / 1e6,
                    keptBefore / 1e3, programWorkspace.HeldBytes() / 1e3, kKeptWorkspaceBytes / 1e3);
    }

    std::printf("AnalyseSelection with one workspace for every run (median times). Floor: the selected items'\n"
                "entries read once and counted. Copy: the rows produced, their bytes copied once into a buffer\n"
                "of their size. Literal: the baseline, whole up to 200 items (once at 200); at 500 and 1,000\n"
                "items, where it would take minutes, 5 of its sections (*)\n");
    std::printf("  %8s %9s %9s %10s %9s %11s %8s %7s %12s %9s\n", "selected", "entries", "rows", "floor (ms)",
                "copy (ms)", "engine (ms)", "x floor", "x copy", "literal (ms)", "x engine");
    AnalysisWorkspace workspace;
    bool identical = true;
    uint64_t digest = 0xCBF29CE484222325ull;
    const uint32_t sizes[] = {2, 10, 50, 200, 500, 1000};
    for (const uint32_t size : sizes) {
        const SelectionSet selection = SelectItems(view, size, size);
        const bool whole = size <= 200;
        const SelectionSet compared = whole ? selection : SpreadSample(selection);
        std::vector<ResultRow> literal;
        const double literalTime = MedianSeconds(size >= 200 ? 1 : size >= 50 ? 3 : 9, [&] {
            literal.clear();
            LiteralRunAnalysis(view, selection, compared, literal);
        });
        const int runs = size >= 500 ? 5 : size >= 200 ? 9 : 45;
        uint64_t rated = 0;
        const double floorTime = MedianSeconds(runs, [&] { rated = CountEntries(view, selection); });
        std::vector<ResultRow> engine;
        const double engineTime = MedianSeconds(runs, [&] {
            engine.clear();
            AnalyseSelection(view, selection, engine, workspace);
        });
        std::vector<ResultRow> copy(engine.size());
        const double copyTime = MedianSeconds(runs, [&] {
            std::memcpy(static_cast<void*>(copy.data()), engine.data(), engine.size() * sizeof(ResultRow));
        });
        std::printf("  %8u %9llu %9zu %10.3f %9.3f %11.3f %7.1fx %6.1fx %11.1f%s ", size,
                    static_cast<unsigned long long>(workspace.EntriesExamined()), engine.size(), floorTime * 1e3,
                    copyTime * 1e3, engineTime * 1e3, engineTime / floorTime, engineTime / copyTime,
                    literalTime * 1e3, whole ? " " : "*");
        if (whole)
            std::printf("%8.0fx\n", literalTime / engineTime);
        else
            std::printf("%9s\n", "-");
        if ((whole ? engine : SectionsOf(engine, compared)) != literal) {
            identical = false;
            std::printf("  ** the engine and the baseline differ for %u selected items\n", size);
        }
        if (copy != engine)
            std::printf("  ** the copy differs from the rows\n");
        if (rated != workspace.EntriesExamined())
            std::printf("  ** the floor counted %llu rated entries\n", static_cast<unsigned long long>(rated));
        digest = RowDigest(digest, engine);
    }
    std::printf("  results identical to the baseline on every run: %s\n", identical ? "yes" : "NO");
    std::printf("  digest of every row the engine produced: %016llx\n\n", static_cast<unsigned long long>(digest));

    std::printf("The program's path: AnalyseInKeptWorkspace, what RunAnalysis calls, with the workspace that\n"
                "the program keeps (after a 1,000-item run above), beside the core with one reused workspace and\n"
                "with a fresh workspace for each run (median times)\n");
    std::printf("  %8s %12s %9s %8s %10s %8s\n", "selected", "program (ms)", "core (ms)", "x core", "fresh (ms)",
                "x core");
    for (const uint32_t size : {2u, 10u, 50u}) {
        const SelectionSet selection = SelectItems(view, size, size);
        std::vector<ResultRow> kept, reused, fresh;
        const double keptTime =
            MedianSeconds(101, [&] { AnalyseInKeptWorkspace(view, selection, kept, programWorkspace); });
        const double reusedTime = MedianSeconds(101, [&] {
            reused.clear();
            AnalyseSelection(view, selection, reused, workspace);
        });
        const double freshTime = MedianSeconds(101, [&] {
            fresh.clear();
            AnalyseSelection(view, selection, fresh);
        });
        std::printf("  %8u %12.4f %9.4f %7.2fx %10.4f %7.2fx\n", size, keptTime * 1e3, reusedTime * 1e3,
                    keptTime / reusedTime, freshTime * 1e3, freshTime / reusedTime);
        if (kept != reused || fresh != reused) {
            identical = false;
            std::printf("  ** the program's path, a reused and a fresh workspace differ for %u selected items\n", size);
        }
    }
    std::printf("\n");

    const uint32_t item = ItemWithMostEntries(view);
    EntryList categories, entries;
    GatherItemInteractions(view, item, &categories, entries);
    uint32_t literalCount = 0;
    const double gather = MedianSeconds(101, [&] {
        EntryList c, e;
        GatherItemInteractions(view, item, &c, e);
    });
    const double literalGather = MedianSeconds(11, [&] { literalCount = LiteralGatherItemInteractions(view, item); });
    std::printf("GatherItemInteractions for the item with the most entries (%u categories, %u distinct entries)\n",
                categories.Count(), entries.Count());
    std::printf("  engine %.3f ms, literal %.3f ms (%.0fx)\n", gather * 1e3, literalGather * 1e3, literalGather / gather);
    if (literalCount != entries.Count()) {
        std::printf("  ** the baseline gathered %u entries\n", literalCount);
        identical = false;
    }
    if (digestFile) {
        std::FILE* file = std::fopen(digestFile, "wb");
        const bool written =
            file && std::fprintf(file, "%016llx\n", static_cast<unsigned long long>(digest)) > 0 && std::fclose(file) == 0;
        if (!written) {
            std::fprintf(stderr, "analysis_bench: cannot write %s\n", digestFile);
            return 1;
        }
    }
    return identical ? 0 : 1;
}
