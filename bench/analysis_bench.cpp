// Prints how long the analysis takes for selections of 2 to 1,000 items on a
// 50,000-item synthetic database, beside two references measured in the same
// run: the floor, a plain scan that reads every interaction entry of the
// selected items once and counts them, and the literal linked-list baseline.
// Fails when the engine and the baseline disagree on any row they both
// compute. Then times the gathering of the item with the most interaction entries.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "database/DatabaseView.h"
#include "testing/LiteralAnalysis.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <cstdio>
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

int main()
{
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

    std::printf("AnalyseSelection with one workspace for every run (median times). Floor: the selected items'\n"
                "entries read once and counted. Literal: the baseline, whole up to 200 items (once at 200);\n"
                "at 500 and 1,000 items, where it would take minutes, 5 of its sections (*)\n");
    std::printf("  %8s %9s %9s %10s %11s %8s %12s %9s\n", "selected", "entries", "rows", "floor (ms)", "engine (ms)",
                "x floor", "literal (ms)", "x engine");
    AnalysisWorkspace workspace;
    bool identical = true;
    for (const uint32_t size : {2u, 10u, 50u, 200u, 500u, 1000u}) {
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
        std::printf("  %8u %9llu %9zu %10.3f %11.3f %7.1fx %11.1f%s ", size,
                    static_cast<unsigned long long>(workspace.EntriesExamined()), engine.size(), floorTime * 1e3,
                    engineTime * 1e3, engineTime / floorTime, literalTime * 1e3, whole ? " " : "*");
        if (whole)
            std::printf("%8.0fx\n", literalTime / engineTime);
        else
            std::printf("%9s\n", "-");
        if ((whole ? engine : SectionsOf(engine, compared)) != literal) {
            identical = false;
            std::printf("  ** the engine and the baseline differ for %u selected items\n", size);
        }
        if (rated != workspace.EntriesExamined())
            std::printf("  ** the floor counted %llu rated entries\n", static_cast<unsigned long long>(rated));
    }
    std::printf("  results identical to the baseline on every run: %s\n\n", identical ? "yes" : "NO");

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
    return identical ? 0 : 1;
}
