#include "analysis/InteractionAnalysis.h"

#include "analysis/NumberTables.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseView.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

namespace {

// A selected item as the analysis reads it; items are named by their place in the selection.
struct SelectedItem {
    uint32_t item = 0;
    uint32_t entity = 0;
    uint64_t genericCode = 0;                    // the code's 8 bytes, compared as one value
    const EntityRecord* entityRecord = nullptr;  // null: the item takes part in no interaction
};

// An interaction entry of a partner whose partner category a selected item has: the category's place.
struct Match {
    uint32_t risk;
    uint32_t monograph;
    uint32_t place;
};

// What FindInteractions keeps for a section, together where one read finds it:
// the selected item's code and entity, how many interactions were found for
// it, and the rating (a partner's risk and monograph, numbered for the run)
// that it last met: a repeat, found through another category, comes right after it.
struct SectionFinding {
    uint64_t genericCode;
    uint64_t lastRating;
    uint32_t entity;
    uint32_t found;
};

// A selected entity and the place of a selected item that is of it.
struct EntityPlace {
    uint32_t entity;
    uint32_t place;
};

// An interaction found for a section; its partner and risk are known from where it is kept.
struct Found {
    uint32_t section;  // the selected item's place in the selection
    uint32_t monograph;
};

// The risk codes that rate an interaction.
constexpr uint32_t kRatings = kRiskA + 1;

}  // namespace

// What a run needs besides the rows; cleared, not released, between runs.
struct AnalysisWorkspace::Buffers {
    std::vector<SelectedItem> selected;
    // The categories of the selected items, each at a place p: the items that
    // have it are holders[holderEnd[p - 1] .. holderEnd[p]) (from 0 for p = 0),
    // ascending, then the padding to a whole number of kHoldersAtOnce (places
    // after the selection's). An item that lists a category twice holds it twice.
    CategoryPlaces categories;
    std::vector<uint32_t> holderEnd;
    std::vector<uint32_t> holders;
    // The entities of the selected items that take part in interactions, a
    // bit each by entity number; only their bits are set, and cleared again by
    // the next run.
    std::vector<uint64_t> entityBits;
    // Per monograph number, 2 × the run (1 to kRunsBeforeClearing) that last
    // looked at the monograph, plus 1 when its exclusions name a selected
    // entity or a pair of them: most monographs name none, and their records
    // need not be read again. A byte each keeps the table small enough for a
    // fresh workspace to make in passing.
    std::vector<uint8_t> monographSeen;
    uint32_t run = 0;
    // How many of the entries that the run reads it expects to match: those
    // in the share of the file's categories that the selected items have.
    uint64_t matchesExpected = 0;
    // Whether this run marked every monograph of the file's table at its start (MarkEveryMonograph).
    bool everyMonographMarked = false;
    // The selected entities, each with the place of a selected item that is
    // of it, by entity and then place.
    std::vector<EntityPlace> entityPlaces;
    // What the lists of a monograph that names selected entities say of them,
    // written for the run at namedLists[namedAt[monograph]] (NamedLists).
    // namedAt covers the file's monograph table, from the first run that
    // needs it; a monograph beyond the table has its lists read.
    std::vector<uint32_t> namedAt;
    std::vector<uint32_t> namedLists;
    // The interactions found, in partner order and for each partner by risk:
    // those whose partner is the selected item at place b and whose risk is r
    // end at found[riskEnd[b * kRatings + r]], and start where the one before
    // ends (from 0). Its size is only ever grown: foundCount says how much of
    // it this run wrote.
    std::vector<Found> found;
    size_t foundCount = 0;
    std::vector<size_t> riskEnd;
    // Per section, what was found for it; while the rows are written, where its next one goes.
    std::vector<SectionFinding> sections;
    std::vector<size_t> sectionNext;
    // The matches of one partner, put in rating order through the second list.
    std::vector<Match> matches;
    std::vector<Match> sortedMatches;
    uint64_t entriesExamined = 0;
};

AnalysisWorkspace::AnalysisWorkspace() = default;
AnalysisWorkspace::~AnalysisWorkspace() = default;

uint64_t AnalysisWorkspace::EntriesExamined() const
{
    return buffers_ ? buffers_->entriesExamined : 0;
}

namespace {

template <class T>
size_t BytesOf(const std::vector<T>& buffer)
{
    return buffer.capacity() * sizeof(T);
}

}  // namespace

size_t AnalysisWorkspace::HeldBytes() const
{
    if (!buffers_)
        return 0;
    const Buffers& w = *buffers_;
    return sizeof(Buffers) + BytesOf(w.selected) + w.categories.HeldBytes() + BytesOf(w.holderEnd) +
           BytesOf(w.holders) + BytesOf(w.entityBits) + BytesOf(w.monographSeen) + BytesOf(w.entityPlaces) +
           BytesOf(w.namedAt) + BytesOf(w.namedLists) + BytesOf(w.found) + BytesOf(w.riskEnd) + BytesOf(w.sections) +
           BytesOf(w.sectionNext) + BytesOf(w.matches) + BytesOf(w.sortedMatches);
}

void AnalysisWorkspace::GiveBack()
{
    buffers_.reset();
}

namespace {

// The order of an EntryList: by a, then c, then b.
bool Before(const EntryTriple& x, const EntryTriple& y)
{
    return std::tie(x.a, x.c, x.b) < std::tie(y.a, y.c, y.b);
}

std::span<const uint32_t> ExclusionsOf(const DatabaseView& database, const MonographRecord* monograph)
{
    return monograph ? database.MonographExclusions(*monograph) : std::span<const uint32_t>();
}

std::span<const ExcludedPair> ExcludedPairsOf(const DatabaseView& database, const MonographRecord* monograph)
{
    return monograph ? database.MonographExcludedPairs(*monograph) : std::span<const ExcludedPair>();
}

// While gathering, the exclusion list is taken as ascending: the first value
// above the entity ends the scan.
bool GatheringExcludes(std::span<const uint32_t> exclusions, uint32_t entity)
{
    for (const uint32_t excluded : exclusions) {
        if (excluded == entity)
            return true;
        if (excluded > entity)
            return false;
    }
    return false;
}

// Whether a monograph with these exclusions must not link item a (which lists
// the pair in its section) with its partner b.
bool PairExcluded(const SectionFinding& a, const SectionFinding& b, std::span<const uint32_t> exclusions,
                  std::span<const ExcludedPair> excludedPairs)
{
    if (a.genericCode == b.genericCode)
        return true;  // the same drug
    if (std::find(exclusions.begin(), exclusions.end(), a.entity) != exclusions.end())
        return true;
    const uint32_t low = std::min(a.entity, b.entity);
    const uint32_t high = std::max(a.entity, b.entity);
    for (const ExcludedPair& pair : excludedPairs)
        if (pair.lowEntity == low && pair.highEntity == high)
            return true;
    return false;
}

// The holders of a category taken together, a group at a time, in FindInteractions.
constexpr uint32_t kHoldersAtOnce = 4;

// Reads the selected items' records and indexes their categories and entities.
void IndexSelection(const DatabaseView& database, const SelectionSet& selection, AnalysisWorkspace::Buffers& w)
{
    // The last run's bits; a run that ran out of memory may have set some of them, or none.
    for (const SelectedItem& selected : w.selected)
        if (selected.entityRecord && selected.entity >> 6 < w.entityBits.size())
            w.entityBits[selected.entity >> 6] = 0;
    w.selected.clear();
    // The file's categories; a damaged count claims more than the file holds.
    const DatabaseHeader* header = database.Header();
    const uint32_t categoryCount =
        header ? static_cast<uint32_t>(std::min<uint64_t>(header->categoryCount,
                                                          database.Bytes().size() / sizeof(CategoryRecord)))
               : 0;
    size_t otherRefs = 0;
    for (const uint32_t item : selection) {
        SelectedItem& selected = w.selected.emplace_back();
        selected.item = item;
        const ItemRecord* record = database.ItemRecordAt(item);
        if (!record || record->riskLevel >= kRiskNone)
            continue;
        selected.entity = record->entityNumber;
        std::memcpy(&selected.genericCode, record->genericCode, kCodeSize);
        selected.entityRecord = database.EntityRecordAt(record->entityNumber);
        if (selected.entityRecord)
            for (const uint32_t category : database.EntityCategories(*selected.entityRecord))
                otherRefs += category >= categoryCount;
    }

    for (const SelectedItem& selected : w.selected) {
        if (!selected.entityRecord)
            continue;  // its entity number may be a damaged file's, far beyond its records
        if (selected.entity >> 6 >= w.entityBits.size())
            w.entityBits.resize((selected.entity >> 6) + 1, 0);
        w.entityBits[selected.entity >> 6] |= uint64_t{1} << (selected.entity & 63);
    }
    w.entityPlaces.clear();
    for (uint32_t s = 0; s < w.selected.size(); ++s)
        if (w.selected[s].entityRecord)
            w.entityPlaces.push_back({w.selected[s].entity, s});
    std::sort(w.entityPlaces.begin(), w.entityPlaces.end(), [](const EntityPlace& x, const EntityPlace& y) {
        return std::tie(x.entity, x.place) < std::tie(y.entity, y.place);
    });

    w.entriesExamined = 0;
    for (const SelectedItem& selected : w.selected)
        if (selected.entityRecord)
            for (const uint32_t category : database.EntityCategories(*selected.entityRecord))
                if (const CategoryRecord* record = database.CategoryRecordAt(category))
                    w.entriesExamined += database.CategoryEntries(*record).size();

    // First how many items hold each category, then which.
    w.categories.Reset(categoryCount, otherRefs);
    w.holderEnd.clear();
    for (const SelectedItem& selected : w.selected) {
        if (!selected.entityRecord)
            continue;
        for (const uint32_t category : database.EntityCategories(*selected.entityRecord)) {
            const uint32_t place = w.categories.Add(category, static_cast<uint32_t>(w.holderEnd.size()));
            if (place == w.holderEnd.size())
                w.holderEnd.push_back(0);
            ++w.holderEnd[place];
        }
    }
    // Each category's list filled up to a whole number of groups with places
    // after the selection's, sections that list nothing: a different one for
    // each place in a group, so that no two of a group update the same one.
    const uint32_t padding = static_cast<uint32_t>(w.selected.size());
    uint32_t start = 0;
    for (uint32_t& end : w.holderEnd) {
        const uint32_t count = end;
        end = start;  // where the category's holders start, until they are filled in
        start += (count + kHoldersAtOnce - 1) / kHoldersAtOnce * kHoldersAtOnce;
    }
    w.holders.resize(start);
    for (uint32_t h = 0; h < start; ++h)
        w.holders[h] = padding + h % kHoldersAtOnce;
    for (uint32_t s = 0; s < w.selected.size(); ++s) {
        if (!w.selected[s].entityRecord)
            continue;
        for (const uint32_t category : database.EntityCategories(*w.selected[s].entityRecord))
            w.holders[w.holderEnd[w.categories.Find(category)]++] = s;
    }
    for (uint32_t& end : w.holderEnd)
        end = (end + kHoldersAtOnce - 1) / kHoldersAtOnce * kHoldersAtOnce;
    const uint64_t categoriesHeld = w.holderEnd.size();
    w.matchesExpected = w.entriesExamined * categoriesHeld / std::max<uint64_t>({categoryCount, categoriesHeld, 1});
}

// The selected items that have the category at place, by their places in the
// selection, ascending, then as many places after the selection's as fill the last group.
std::span<const uint32_t> HoldersAt(const AnalysisWorkspace::Buffers& w, uint32_t place)
{
    const uint32_t first = place == 0 ? 0 : w.holderEnd[place - 1];
    return std::span<const uint32_t>(w.holders).subspan(first, w.holderEnd[place] - first);
}

// The monographs whose answer DroppingOf remembers: a damaged file's
// numbers could otherwise make the workspace grow to a fifth of the file.
constexpr uint32_t kRememberedMonographs = 1u << 22;
// A run that expects at least half as many matches as the file has
// monographs meets a good share of them: reading them all in file order
// costs it less than the cache misses of reading them one by one.
constexpr uint32_t kMonographsPerMatchMarkingAll = 2;
// The runs that monographSeen tells apart (its marks keep 7 bits of the run).
constexpr uint32_t kRunsBeforeClearing = 127;

bool Selected(const AnalysisWorkspace::Buffers& w, uint32_t entity)
{
    return entity >> 6 < w.entityBits.size() && (w.entityBits[entity >> 6] >> (entity & 63) & 1) != 0;
}

// The places of the selected items of entity.
std::span<const EntityPlace> PlacesOf(const AnalysisWorkspace::Buffers& w, uint32_t entity)
{
    const auto byEntity = [](const EntityPlace& x, const EntityPlace& y) { return x.entity < y.entity; };
    const auto [first, last] =
        std::equal_range(w.entityPlaces.begin(), w.entityPlaces.end(), EntityPlace{entity, 0}, byEntity);
    return std::span<const EntityPlace>(first, last);
}

// Whether the monograph's exclusions name a selected entity, or a pair of
// selected entities: only then can they drop a pair of selected items. When
// they do, what they say of them is written for the run (NamedLists).
bool NamesSelected(const DatabaseView& database, AnalysisWorkspace::Buffers& w, uint32_t monographNumber,
                   const MonographRecord& monograph)
{
    const std::span<const uint32_t> exclusions = database.MonographExclusions(monograph);
    const std::span<const ExcludedPair> pairs = database.MonographExcludedPairs(monograph);
    uint32_t entities = 0;
    for (const uint32_t entity : exclusions)
        entities += Selected(w, entity);
    uint32_t selectedPairs = 0;
    for (const ExcludedPair& pair : pairs)
        selectedPairs += Selected(w, pair.lowEntity) && Selected(w, pair.highEntity);
    if (entities == 0 && selectedPairs == 0)
        return false;
    if (w.namedAt.empty()) {
        const uint64_t recordsInFile = database.Bytes().size() / sizeof(MonographRecord);  // a damaged count claims more
        w.namedAt.resize(std::min<uint64_t>({database.Header()->monographCount, kRememberedMonographs, recordsInFile}));
    }
    if (monographNumber >= w.namedAt.size())
        return true;
    const size_t start = w.namedAt[monographNumber] = static_cast<uint32_t>(w.namedLists.size());
    w.namedLists.insert(w.namedLists.end(), {0, 0, selectedPairs});
    for (const uint32_t entity : exclusions)
        if (Selected(w, entity))
            for (const EntityPlace& holder : PlacesOf(w, entity)) {
                w.namedLists.push_back(holder.place);
                ++w.namedLists[start];
            }
    for (const uint32_t entity : exclusions)
        if (Selected(w, entity) && GatheringExcludes(exclusions, entity)) {
            w.namedLists.push_back(entity);
            ++w.namedLists[start + 1];
        }
    for (const ExcludedPair& pair : pairs)
        if (Selected(w, pair.lowEntity) && Selected(w, pair.highEntity))
            w.namedLists.insert(w.namedLists.end(), {pair.lowEntity, pair.highEntity});
    return true;
}

// Marks every monograph of the file's table for this run, reading the table
// and its lists in file order: cheaper, once a run has looked at some of them,
// than the cache misses of reading the rest one by one.
void MarkEveryMonograph(const DatabaseView& database, AnalysisWorkspace::Buffers& w)
{
    const DatabaseHeader* header = database.Header();
    const std::span<const MonographRecord> table = database.Table<MonographRecord>(
        header->monographTableOffset, std::min(header->monographCount, kRememberedMonographs));
    if (w.monographSeen.size() < table.size())
        w.monographSeen.resize(table.size(), 0);
    for (size_t m = 0; m < table.size(); ++m)
        w.monographSeen[m] =
            static_cast<uint8_t>(w.run << 1 | (NamesSelected(database, w, static_cast<uint32_t>(m), table[m]) ? 1 : 0));
}

// What a monograph's exclusions can drop among the selected items.
enum class Dropping {
    kSameDrugOnly,  // they name no selected entity: only the same drug is left out, as always
    kNamed,         // what NamedLists says
    kByItsLists,    // a number beyond namedAt's (a damaged file): its lists are read for each match
};

// A look at a monograph that this run has not marked yet, marking it.
Dropping FirstLookAt(const DatabaseView& database, AnalysisWorkspace::Buffers& w, uint32_t monographNumber)
{
    const MonographRecord* monograph = database.MonographRecordAt(monographNumber);
    if (!monograph)
        return Dropping::kSameDrugOnly;  // a monograph outside the file excludes nothing
    if (monographNumber >= kRememberedMonographs)
        return Dropping::kByItsLists;  // a number beyond any real file's
    const bool names = NamesSelected(database, w, monographNumber, *monograph);
    if (monographNumber >= w.monographSeen.size())
        w.monographSeen.resize(size_t{monographNumber} + 1, 0);
    w.monographSeen[monographNumber] = static_cast<uint8_t>(w.run << 1 | (names ? 1 : 0));
    if (!names)
        return Dropping::kSameDrugOnly;
    return monographNumber < w.namedAt.size() ? Dropping::kNamed : Dropping::kByItsLists;
}

// What the monograph's exclusions can drop among the selected items; remembered for the run.
Dropping DroppingOf(const DatabaseView& database, AnalysisWorkspace::Buffers& w, uint32_t monographNumber)
{
    if (monographNumber >= w.monographSeen.size() || w.monographSeen[monographNumber] >> 1 != w.run)
        return FirstLookAt(database, w, monographNumber);
    if ((w.monographSeen[monographNumber] & 1) == 0)
        return Dropping::kSameDrugOnly;
    return monographNumber < w.namedAt.size() ? Dropping::kNamed : Dropping::kByItsLists;
}

// Puts the first count matches in rating order, by risk and then monograph,
// through scratch; returns them, in matches or in scratch. The order of
// matches of the same rating does not matter: they give the same rows.
std::span<const Match> SortByRating(std::vector<Match>& matches, size_t count, std::vector<Match>& scratch)
{
    const std::span<Match> sorting(matches.data(), count);
    const auto byRating = [](const Match& x, const Match& y) {
        return std::tie(x.risk, x.monograph) < std::tie(y.risk, y.monograph);
    };
    // A radix sort takes no branch that depends on the order; below this, its counting costs more.
    constexpr size_t kRadixFrom = 64;
    if (count < kRadixFrom) {
        std::sort(sorting.begin(), sorting.end(), byRating);
        return sorting;
    }
    uint32_t highest = 0;
    for (const Match& match : sorting)
        highest |= match.monograph;
    // The key: the risk (0 to kRiskA, 3 bits) above the monograph number's bits.
    const uint32_t monographBits = highest == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(highest));
    const auto key = [monographBits](const Match& match) {
        return uint64_t{match.risk} << monographBits | match.monograph;
    };
    constexpr uint32_t kDigitBits = 9;
    constexpr uint32_t kDigits = 1u << kDigitBits;
    constexpr uint32_t kMostPasses = (32 + 3 + kDigitBits - 1) / kDigitBits;
    const uint32_t passes = (monographBits + 3 + kDigitBits - 1) / kDigitBits;
    // Every pass's counts in one reading of the matches.
    uint32_t start[kMostPasses][kDigits];
    std::memset(start, 0, passes * sizeof start[0]);
    for (const Match& match : sorting) {
        const uint64_t value = key(match);
        for (uint32_t pass = 0; pass < passes; ++pass)
            ++start[pass][value >> (pass * kDigitBits) & (kDigits - 1)];
    }
    if (scratch.size() < count)
        scratch.resize(std::max(count, 2 * scratch.size()));
    Match* from = matches.data();
    Match* to = scratch.data();
    for (uint32_t pass = 0; pass < passes; ++pass) {
        uint32_t next = 0;
        for (uint32_t& place : start[pass])
            next += std::exchange(place, next);
        const uint32_t shift = pass * kDigitBits;
        for (size_t m = 0; m < count; ++m)
            to[start[pass][key(from[m]) >> shift & (kDigits - 1)]++] = from[m];
        std::swap(from, to);
    }
    return std::span<const Match>(from, count);
}

// Grows found, never shrinking it, so that it is filled once.
void GrowFound(AnalysisWorkspace::Buffers& w, size_t needed)
{
    w.found.resize(std::max(needed, 2 * w.found.size()));
}

// Room in found for more interactions after the first used.
Found* FoundRoom(AnalysisWorkspace::Buffers& w, size_t used, size_t more)
{
    if (w.found.size() < used + more)
        GrowFound(w, used + more);
    return w.found.data();
}

// Adds the interaction of match, of the given rating, to the sections of
// holders that may list it with partner b: neither b's own nor one of the
// same drug (as the padding's sections pose), nor one that has the rating
// already or has been marked so (MarkExcluded). Returns where the next
// interaction goes. No branch depends on a holder, and almost every category
// has one group of them: neither costs a misprediction.
size_t AddToHolders(AnalysisWorkspace::Buffers& w, uint32_t b, std::span<const uint32_t> holders, const Match& match,
                    uint64_t rating, size_t next)
{
    Found* const found = FoundRoom(w, next, holders.size());
    SectionFinding* const sections = w.sections.data();
    const uint64_t partnerCode = sections[b].genericCode;
    for (size_t group = 0; group < holders.size(); group += kHoldersAtOnce)
        for (size_t h = group; h < group + kHoldersAtOnce; ++h) {
            SectionFinding& section = sections[holders[h]];
            const bool listed = (section.lastRating != rating) & (section.genericCode != partnerCode);
            section.lastRating = rating;
            found[next] = {holders[h], match.monograph};
            next += listed;
            section.found += listed;
        }
    return next;
}

// What the lists of a monograph that names selected entities say of them,
// written for the run: h, q and p, then the places of the h selected items
// that its exclusions name (PairExcluded), the q entities that they exclude
// as the partner (GatheringExcludes), and its p excluded pairs of two
// selected entities (low, high).
struct NamedLists {
    std::span<const uint32_t> holders;
    std::span<const uint32_t> partners;
    std::span<const uint32_t> pairs;
};

NamedLists NamedListsOf(const AnalysisWorkspace::Buffers& w, uint32_t monograph)
{
    const uint32_t* const lists = w.namedLists.data() + w.namedAt[monograph];
    const std::span<const uint32_t> holders(lists + 3, lists[0]);
    const std::span<const uint32_t> partners(holders.data() + holders.size(), lists[1]);
    const std::span<const uint32_t> pairs(partners.data() + partners.size(), 2 * size_t{lists[2]});
    return {holders, partners, pairs};
}

// Marks the sections that a monograph's named lists keep from listing a
// rating of it with partner b as having it already, so that AddToHolders
// passes them over; false when they exclude b itself as the partner. What the
// lists exclude depends on the monograph and the two items, never on the
// risk, so it holds for every match of the rating.
bool MarkExcluded(AnalysisWorkspace::Buffers& w, uint32_t b, const NamedLists& named, uint64_t rating)
{
    const uint32_t partnerEntity = w.sections[b].entity;
    for (const uint32_t entity : named.partners)
        if (entity == partnerEntity)
            return false;
    for (const uint32_t place : named.holders)
        w.sections[place].lastRating = rating;
    // A pair excludes the items of one of its entities with a partner of the other.
    for (size_t p = 0; p < named.pairs.size(); p += 2) {
        const uint32_t low = named.pairs[p];
        const uint32_t high = named.pairs[p + 1];
        if (low > high)
            continue;  // a damaged file's pair: no two entities are ever in this order
        if (high == partnerEntity)
            for (const EntityPlace& holder : PlacesOf(w, low))
                w.sections[holder.place].lastRating = rating;
        if (low == partnerEntity)
            for (const EntityPlace& holder : PlacesOf(w, high))
                w.sections[holder.place].lastRating = rating;
    }
    return true;
}

// AddToHolders for a monograph whose lists are read for each match (a damaged file's).
size_t AddUnlessListed(const DatabaseView& database, AnalysisWorkspace::Buffers& w, uint32_t b,
                       std::span<const uint32_t> holders, const Match& match, uint64_t rating, size_t next)
{
    const MonographRecord* monograph = database.MonographRecordAt(match.monograph);
    const std::span<const uint32_t> exclusions = ExclusionsOf(database, monograph);
    if (GatheringExcludes(exclusions, w.sections[b].entity))
        return next;  // the partner's own exclusion
    const std::span<const ExcludedPair> excludedPairs = ExcludedPairsOf(database, monograph);
    Found* const found = FoundRoom(w, next, holders.size());
    for (const uint32_t a : holders) {
        SectionFinding& section = w.sections[a];
        const bool listed =
            section.lastRating != rating && !PairExcluded(section, w.sections[b], exclusions, excludedPairs);
        section.lastRating = rating;
        found[next] = {a, match.monograph};
        next += listed;
        section.found += listed;
    }
    return next;
}

// Reads every interaction entry of each selected item b once. An entry whose
// partner category some other selected item a has, and which no exclusion
// rule drops, is an interaction of a's section with partner b. The partners
// are read in selection order, and each partner's entries in rating order,
// so the interactions found for a section come in the order of its rows.
void FindInteractions(const DatabaseView& database, AnalysisWorkspace::Buffers& w)
{
    const uint32_t count = static_cast<uint32_t>(w.selected.size());
    w.riskEnd.resize(size_t{count} * kRatings);
    // Ratings are numbered from 1 for the run: 0 is no section's last. The
    // sections after the selection's are the holders' padding.
    w.sections.resize(count + kHoldersAtOnce);
    for (uint32_t s = 0; s < count; ++s)
        w.sections[s] = {w.selected[s].genericCode, 0, w.selected[s].entity, 0};
    uint64_t rating = 0;
    if (++w.run > kRunsBeforeClearing) {  // the marks of earlier runs could be taken for this one's
        std::fill(w.monographSeen.begin(), w.monographSeen.end(), 0);
        w.run = 1;
    }
    w.namedLists.clear();
    const DatabaseHeader* header = database.Header();
    w.everyMonographMarked = header && w.matchesExpected * kMonographsPerMatchMarkingAll >=
                                           std::min(header->monographCount, kRememberedMonographs);
    if (w.everyMonographMarked)
        MarkEveryMonograph(database, w);

    size_t next = 0;
    for (uint32_t b = 0; b < count; ++b) {
        const SelectedItem& partner = w.selected[b];
        size_t* const riskEnd = w.riskEnd.data() + size_t{b} * kRatings;
        std::fill(riskEnd, riskEnd + kRatings, next);
        if (!partner.entityRecord)
            continue;
        // First the entries whose partner category a selected item has (one
        // read each, and no branch on the answer), then only those are read further.
        size_t matchCount = 0;
        for (const uint32_t categoryNumber : database.EntityCategories(*partner.entityRecord)) {
            const CategoryRecord* category = database.CategoryRecordAt(categoryNumber);
            if (!category)
                continue;
            const std::span<const InteractionEntry> entries = database.CategoryEntries(*category);
            if (w.matches.size() < matchCount + entries.size())
                w.matches.resize(std::max(matchCount + entries.size(), 2 * w.matches.size()));
            Match* const matched = w.matches.data();
            for (const InteractionEntry& entry : entries) {
                const uint32_t place = w.categories.Find(entry.partnerCategory);
                matched[matchCount] = {entry.risk, entry.monographNumber, place};
                // A risk code beyond A is not a rating (a damaged file): it would pose as a row kind.
                matchCount += (place != NumberTable::kAbsent) & (entry.risk <= kRiskA);
            }
        }
        const std::span<const Match> matches = SortByRating(w.matches, matchCount, w.sortedMatches);
        for (uint32_t padding = count; padding < count + kHoldersAtOnce; ++padding)
            w.sections[padding].genericCode = partner.genericCode;  // the partner's drug, listed by none
        for (size_t m = 0; m < matches.size(); ++m) {
            const Match& match = matches[m];
            const Match& previous = matches[m == 0 ? 0 : m - 1];
            rating += m == 0 || ((match.risk ^ previous.risk) | (match.monograph ^ previous.monograph)) != 0;
            // Unless the run marked every monograph, the first reading of a
            // monograph's record misses the cache: the records of the
            // matches a few places on are asked for early.
            if (!w.everyMonographMarked && m + 8 < matches.size()) {
                const uint32_t ahead = matches[m + 8].monograph;
                if (ahead >= w.monographSeen.size() || w.monographSeen[ahead] >> 1 != w.run)
                    __builtin_prefetch(database.MonographRecordAt(ahead));
            }
            const std::span<const uint32_t> holders = HoldersAt(w, match.place);
            const Dropping dropping = DroppingOf(database, w, match.monograph);
            if (dropping == Dropping::kByItsLists)
                next = AddUnlessListed(database, w, b, holders, match, rating, next);
            else if (dropping == Dropping::kSameDrugOnly ||
                     MarkExcluded(w, b, NamedListsOf(w, match.monograph), rating))
                next = AddToHolders(w, b, holders, match, rating, next);
            riskEnd[match.risk] = next;
        }
        // The risks of no match end where the one before ends.
        for (uint32_t risk = 1; risk < kRatings; ++risk)
            riskEnd[risk] = std::max(riskEnd[risk], riskEnd[risk - 1]);
    }
    w.foundCount = next;
}

// Appends each section: its header, then its interactions by partner, risk
// and monograph, each once; or the no-interactions row. The interactions
// found come in that order for each section: each is written once, straight
// into its section's place, which the sections' counts give.
void AppendRows(AnalysisWorkspace::Buffers& w, std::vector<ResultRow>& rows)
{
    const size_t held = rows.size();
    const uint32_t count = static_cast<uint32_t>(w.selected.size());
    size_t total = held;
    for (uint32_t s = 0; s < count; ++s)
        total += 1 + std::max<uint32_t>(w.sections[s].found, 1);
    rows.resize(total);

    ResultRow* const first = rows.data();
    w.sectionNext.resize(count);
    size_t start = held;
    for (uint32_t s = 0; s < count; ++s) {
        first[start] = {w.selected[s].item, kRowHeader, 0};
        if (w.sections[s].found == 0)
            first[start + 1] = {0, kRowNoInteractions, 0};
        w.sectionNext[s] = start + 1;
        start += 1 + std::max<uint32_t>(w.sections[s].found, 1);
    }

    // The rows a few interactions on are asked for early: they are spread over every section.
    constexpr size_t kAhead = 16;
    const Found* f = w.found.data();
    const Found* const last = w.found.data() + w.foundCount;
    for (uint32_t b = 0; b < count; ++b) {
        const uint32_t partnerItem = w.selected[b].item;
        for (uint32_t risk = 0; risk < kRatings; ++risk)
            for (const Found* const end = w.found.data() + w.riskEnd[size_t{b} * kRatings + risk]; f != end; ++f) {
                if (last - f > static_cast<ptrdiff_t>(kAhead))
                    __builtin_prefetch(first + w.sectionNext[f[kAhead].section], 1);
                first[w.sectionNext[f->section]++] = {partnerItem, risk, f->monograph};
            }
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
                !GatheringExcludes(ExclusionsOf(database, database.MonographRecordAt(entry.monographNumber)),
                                   record->entityNumber))
                entryTriples.push_back({entry.partnerCategory, entry.monographNumber, entry.risk});
        }
    }
    if (categories)
        categories->InsertAll(categoryTriples);
    entries.InsertAll(entryTriples);
}

bool AnalyseSelection(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows,
                      AnalysisWorkspace& workspace)
{
    const size_t held = rows.size();
    try {
        if (!workspace.buffers_)
            workspace.buffers_ = std::make_unique<AnalysisWorkspace::Buffers>();
        IndexSelection(database, selection, *workspace.buffers_);
        FindInteractions(database, *workspace.buffers_);
        AppendRows(*workspace.buffers_, rows);
        return true;
    } catch (const std::bad_alloc&) {
        rows.resize(held);
        return false;
    }
}

void CollectPairs(std::span<const ResultRow> rows, uint32_t mostLenientRisk, std::vector<InteractingPair>& pairs)
{
    pairs.clear();
    uint32_t section = 0;
    for (const ResultRow& row : rows) {
        if (row.kind == kRowHeader)
            section = row.itemNumber;
        else if (row.kind <= kRiskA && row.kind <= mostLenientRisk)
            pairs.push_back({std::min(section, row.itemNumber), std::max(section, row.itemNumber), row.kind,
                             row.monographNumber});
    }
    std::sort(pairs.begin(), pairs.end(), [](const InteractingPair& a, const InteractingPair& b) {
        return std::tie(a.risk, a.first, a.second, a.monograph) < std::tie(b.risk, b.first, b.second, b.monograph);
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

bool AnalyseSelection(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows)
{
    AnalysisWorkspace workspace;
    return AnalyseSelection(database, selection, rows, workspace);
}

bool AnalyseInKeptWorkspace(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows,
                            AnalysisWorkspace& workspace, size_t keptBytes)
{
    rows.clear();
    const bool analysed = AnalyseSelection(database, selection, rows, workspace);
    if (workspace.HeldBytes() > keptBytes)
        workspace.GiveBack();
    return analysed;
}
