#include "analysis/InteractionAnalysis.h"

#include "analysis/SelectionSet.h"
#include "database/DatabaseFile.h"
#include "database/DatabaseView.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

namespace {

std::vector<ResultRow> g_results;

// The order of an EntryList: by a, then c, then b.
bool Before(const EntryTriple& x, const EntryTriple& y)
{
    return std::tie(x.a, x.c, x.b) < std::tie(y.a, y.c, y.b);
}

// While gathering, the exclusion list is taken as ascending: the first value
// above the entity ends the scan.
bool GatheringExcludes(const DatabaseView& database, const MonographRecord* monograph, uint32_t entity)
{
    if (!monograph)
        return false;
    for (const uint32_t excluded : database.MonographExclusions(*monograph)) {
        if (excluded == entity)
            return true;
        if (excluded > entity)
            return false;
    }
    return false;
}

// Whether monograph must not link item A (which lists the pair in its
// section) with its partner B.
bool PairExcluded(const DatabaseView& database, const ItemRecord& a, const ItemRecord& b, uint32_t monographNumber)
{
    if (std::memcmp(a.genericCode, b.genericCode, kCodeSize) == 0)
        return true;  // the same drug
    const MonographRecord* monograph = database.MonographRecordAt(monographNumber);
    if (!monograph)
        return false;
    const std::span<const uint32_t> exclusions = database.MonographExclusions(*monograph);
    if (std::find(exclusions.begin(), exclusions.end(), a.entityNumber) != exclusions.end())
        return true;
    const uint32_t low = std::min(a.entityNumber, b.entityNumber);
    const uint32_t high = std::max(a.entityNumber, b.entityNumber);
    for (const ExcludedPair& pair : database.MonographExcludedPairs(*monograph))
        if (pair.lowEntity == low && pair.highEntity == high)
            return true;
    return false;
}

// One selected item during an analysis.
struct WorkingRecord {
    uint32_t item = 0;
    const ItemRecord* record = nullptr;
    EntryList categories;
    EntryList entries;
};

// An interaction entry of a selected item, found by the category it names as partner.
struct PartnerEntry {
    uint32_t partnerCategory;
    uint32_t working;  // index of the working record whose entry this is
    uint32_t monograph;
    uint32_t risk;
};

// Throws std::bad_alloc when memory runs out.
void AppendSections(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows)
{
    std::vector<WorkingRecord> working(selection.Count());
    size_t entryTotal = 0;
    auto next = working.begin();
    for (const uint32_t item : selection) {
        next->item = item;
        next->record = database.ItemRecordAt(item);
        GatherItemInteractions(database, item, &next->categories, next->entries);
        entryTotal += next->entries.Count();
        ++next;
    }

    // Instead of walking every other item's entries for each category of
    // each item, the entries are looked up by the partner category they name.
    std::vector<PartnerEntry> byPartner;
    byPartner.reserve(entryTotal);
    for (uint32_t w = 0; w < working.size(); ++w)
        for (const EntryTriple& entry : working[w].entries.Triples())
            byPartner.push_back({entry.a, w, entry.b, entry.c});
    std::sort(byPartner.begin(), byPartner.end(),
              [](const PartnerEntry& x, const PartnerEntry& y) { return x.partnerCategory < y.partnerCategory; });

    std::vector<EntryTriple> pairs;
    for (uint32_t w = 0; w < working.size(); ++w) {
        const WorkingRecord& a = working[w];
        pairs.clear();
        for (const EntryTriple& category : a.categories.Triples()) {
            const auto first = std::lower_bound(
                byPartner.begin(), byPartner.end(), category.a,
                [](const PartnerEntry& entry, uint32_t partner) { return entry.partnerCategory < partner; });
            for (auto entry = first; entry != byPartner.end() && entry->partnerCategory == category.a; ++entry) {
                if (entry->working == w)
                    continue;
                const WorkingRecord& b = working[entry->working];
                if (!PairExcluded(database, *a.record, *b.record, entry->monograph))
                    pairs.push_back({b.item, entry->monograph, entry->risk});
            }
        }
        std::sort(pairs.begin(), pairs.end(), Before);
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

        rows.push_back({a.item, kRowHeader, 0});
        if (pairs.empty())
            rows.push_back({0, kRowNoInteractions, 0});
        for (const EntryTriple& pair : pairs)
            rows.push_back({pair.a, pair.c, pair.b});
    }
}

}  // namespace

void EntryList::Insert(uint32_t a, uint32_t b, uint32_t c)
{
    const EntryTriple triple{a, b, c};
    const auto place = std::lower_bound(triples_.begin(), triples_.end(), triple, Before);
    if (place == triples_.end() || !(*place == triple))
        triples_.insert(place, triple);
}

void EntryList::InsertAll(std::span<const EntryTriple> triples)
{
    const size_t held = triples_.size();
    triples_.insert(triples_.end(), triples.begin(), triples.end());
    std::sort(triples_.begin() + static_cast<ptrdiff_t>(held), triples_.end(), Before);
    std::inplace_merge(triples_.begin(), triples_.begin() + static_cast<ptrdiff_t>(held), triples_.end(), Before);
    triples_.erase(std::unique(triples_.begin(), triples_.end()), triples_.end());
}

uint32_t EntryList::EntryAt(int64_t position, EntryTriple* triple) const
{
    if (position < 0 || position >= static_cast<int64_t>(triples_.size()))
        return 0;
    const EntryTriple& found = triples_[static_cast<size_t>(position)];
    if (triple)
        *triple = found;
    return found.a;
}

void GatherItemInteractions(const DatabaseView& database, uint32_t item, EntryList* categories, EntryList& entries)
{
    const ItemRecord* record = database.ItemRecordAt(item);
    if (!record || record->riskLevel >= kRiskNone)
        return;
    const EntityRecord* entity = database.EntityRecordAt(record->entityNumber);
    if (!entity)
        return;

    std::vector<EntryTriple> categoryTriples;
    std::vector<EntryTriple> entryTriples;
    for (const uint32_t categoryNumber : database.EntityCategories(*entity)) {
        categoryTriples.push_back({categoryNumber, 0, 0});
        const CategoryRecord* category = database.CategoryRecordAt(categoryNumber);
        if (!category)
            continue;
        for (const InteractionEntry& entry : database.CategoryEntries(*category)) {
            // A risk code beyond A is not a rating (a damaged file): it would pose as a row kind.
            if (entry.risk <= kRiskA &&
                !GatheringExcludes(database, database.MonographRecordAt(entry.monographNumber), record->entityNumber))
                entryTriples.push_back({entry.partnerCategory, entry.monographNumber, entry.risk});
        }
    }
    if (categories)
        categories->InsertAll(categoryTriples);
    entries.InsertAll(entryTriples);
}

bool AnalyseSelection(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows)
{
    const size_t held = rows.size();
    try {
        AppendSections(database, selection, rows);
        return true;
    } catch (const std::bad_alloc&) {
        rows.resize(held);
        return false;
    }
}

bool RunAnalysis()
{
    return AnalyseSelection(OpenDatabaseView(), CurrentSelection(), g_results);
}

uint32_t RowCount()
{
    return static_cast<uint32_t>(g_results.size());
}

bool RowAt(int64_t position, ResultRow* row)
{
    if (position < 0 || position >= static_cast<int64_t>(g_results.size()))
        return false;
    *row = g_results[static_cast<size_t>(position)];
    return true;
}

void ClearResults()
{
    g_results.clear();
}
