// Prints how long the analysis takes for selections of 2 to 200 items on a
// 50,000-item synthetic database, beside the literal linked-list baseline,
// and fails when the two disagree on any row. Then times the gathering of
// the item with the most interaction entries.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "bench/LiteralAnalysis.h"
#include "database/DatabaseView.h"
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

    std::printf("AnalyseSelection (median time)\n");
    std::printf("  %9s %9s %14s %14s %10s\n", "selected", "rows", "engine (ms)", "literal (ms)", "ratio");
    bool identical = true;
    for (const uint32_t size : {2u, 10u, 50u, 200u}) {
        const SelectionSet selection = SelectItems(view, size, size);
        const int runs = size >= 200 ? 3 : 9;
        std::vector<ResultRow> literal;
        const double literalTime = MedianSeconds(runs, [&] {
            literal.clear();
            LiteralRunAnalysis(view, selection, literal);
        });
        std::vector<ResultRow> engine;
        const double engineTime = MedianSeconds(runs * 5, [&] {
            engine.clear();
            AnalyseSelection(view, selection, engine);
        });
        std::printf("  %9u %9zu %14.3f %14.3f %9.0fx\n", size, engine.size(), engineTime * 1e3, literalTime * 1e3,
                    literalTime / engineTime);
        if (engine != literal) {
            identical = false;
            std::printf("  ** the engine and the baseline differ for %u selected items (%zu and %zu rows)\n", size,
                        engine.size(), literal.size());
        }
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
