/*
 * Combines the program's results with the database they were answered from, in two ways.
 * GatherReport builds a whole report in memory: names, pairs, duplicates and monograph texts.
 * TableNoteGatherer takes one element at a time and keeps only what the table's closing notes
 * need. Both look up each name found in the database again and fail with a reason when it is not
 * there, and both share the search for duplicate therapy.
 */
#include "tools/interact-ask/Report.h"

#include "analysis/DuplicateTherapy.h"
#include "database/Dates.h"
#include "database/InteractionDatabase.h"
#include "database/NameMatching.h"
#include "protocol/Version.h"

#include <algorithm>

namespace {

std::wstring ItemNameIn(const DatabaseView& view, uint32_t item)
{
    // A name that cannot be had as wide text becomes an empty string, not an error.
    const WideString name = ToWide(view.ItemNameBytes(item));
    return name ? std::wstring(name.get()) : std::wstring();
}

std::string NotHeldError(const std::wstring& databasePath, std::wstring_view name)
{
    return "the database " + ToUtf8(databasePath) + " holds no item named " + Quoted(name) +
           ", which the program found: is it the database the program has open?";
}

// The order of the two items does not matter: A with B under A's element equals B with A under
// B's. Two pairs that differ in rating or monograph stay separate.
bool SamePair(const ReportPair& a, const ReportPair& b)
{
    return a.risk == b.risk && a.monograph == b.monograph &&
           ((a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first));
}

// The name's outcome and item (in *item when matched); fills report.pairs
// from its interactions, counting those left out.
bool GatherName(const DrugResult* drug, const DatabaseView& view, ReportName& name, AnalysisReport& report,
                std::vector<ReportPair>& leftOut, uint32_t* matchedItem, std::string& error)
{
    // A null drug means the results have no element for this name. That and a name not found are
    // outcomes to report, not failures.
    if (!drug) {
        name.outcome = NameOutcome::NotAnalysed;
        return true;
    }
    if (!drug->found) {
        name.outcome = NameOutcome::NotFound;
        return true;
    }
    uint32_t item = 0;
    // The results give names, not item numbers, so the item is looked up again. A miss means the
    // results and this database do not belong together.
    if (MatchItemWide(view, name.asked, &item) != NameMatch::Matched) {
        error = NotHeldError(report.origin.databasePath, name.asked);
        return false;
    }
    name.outcome = NameOutcome::Matched;
    *matchedItem = item;
    name.item = ItemNameIn(view, item);
    uint32_t generic = 0;
    // Without a generic equivalent, name.generic stays empty.
    if (view.FindGenericEquivalent(item, &generic))
        name.generic = ItemNameIn(view, generic);
    for (const InteractionResult& interaction : drug->interactions) {
        // The pair takes the database's spelling, not the one asked: a name typed in another
        // letter case would not compare equal when the same pair turns up under its partner.
        const ReportPair pair{name.item, interaction.partner, interaction.risk, interaction.monograph};
        // Pairs left out are collected across all the names, not merely counted, so that one
        // listed under both of its items counts once.
        std::vector<ReportPair>& pairs = pair.risk <= report.leastSevereShown ? report.pairs : leftOut;
        if (std::none_of(pairs.begin(), pairs.end(), [&pair](const ReportPair& known) { return SamePair(known, pair); }))
            pairs.push_back(pair);
    }
    return true;
}

// The groups of items that share a generic, with the names asked for them.
std::vector<ReportDuplicate> GatherDuplicates(const DatabaseView& view, const std::vector<uint32_t>& items,
                                              const std::vector<std::wstring_view>& itemNames)
{
    std::vector<DuplicateGroup> groups;
    FindDuplicateTherapy(view, items, groups);
    std::vector<ReportDuplicate> duplicates;
    for (const DuplicateGroup& group : groups) {
        ReportDuplicate duplicate;
        // Members are positions in items. itemNames runs parallel to it, so the same position
        // gives the name asked.
        for (const size_t member : group.members)
            duplicate.names.emplace_back(itemNames[member]);
        duplicate.generic = ItemNameIn(view, group.generic);
        duplicates.push_back(std::move(duplicate));
    }
    return duplicates;
}


bool GatherMonographs(const DatabaseView& view, AnalysisReport& report, std::string& error)
{
    // Works from the pairs kept, so a pair below the minimum rating brings in no monograph.
    // Monographs take the order of the pairs, which must be sorted before this.
    for (const ReportPair& pair : report.pairs) {
        if (std::any_of(report.monographs.begin(), report.monographs.end(),
                        [&pair](const ReportMonograph& known) { return known.number == pair.monograph; }))
            continue;
        const WideString text = ToWide(view.MonographTextBytes(pair.monograph));
        if (!text) {
            error = "the database " + ToUtf8(report.origin.databasePath) + " holds no monograph " +
                    std::to_string(pair.monograph) +
                    ", which the program named: is it the database the program has open?";
            return false;
        }
        report.monographs.push_back({pair.monograph, text.get()});
    }
    return true;
}

}  // namespace

const char* OutcomeText(NameOutcome outcome)
{
    switch (outcome) {
    case NameOutcome::Matched:
        return "matched";
    case NameOutcome::NotFound:
        return "not found";
    case NameOutcome::NotAnalysed:
        return "not analysed";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

bool GatherReport(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                  const DatabaseView& view, const ReportOrigin& origin, AnalysisReport& report, std::string& error,
                  uint32_t leastSevereShown)
{
    // Clears whatever an earlier use left in the report. On a false return it holds only what was
    // gathered up to the failure.
    report = AnalysisReport();
    report.origin = origin;
    report.leastSevereShown = leastSevereShown;
    report.programVersion = kProgramVersion;
    if (!view.Header()) {
        error = "the database " + ToUtf8(origin.databasePath) + " is too short to be a database";
        return false;
    }
    report.databaseUpdated = FormatDate(view.DatabaseUpdateDay());
    size_t next = 0;
    std::vector<ReportPair> leftOut;
    std::vector<uint32_t> items;                // of the names matched
    std::vector<std::wstring_view> itemNames;  // the names asked for them
    // Names and elements advance in step. For names A, B, C with elements A and C, B is compared
    // with C's element, gets null and leaves next where it is, so C still finds its own.
    for (const std::wstring& asked : names) {
        // A name the program left out (one holding a line feed) has no element (ResultsAnswerNames allows for it).
        const DrugResult* drug = next < drugs.size() && drugs[next].name == asked ? &drugs[next++] : nullptr;
        ReportName name;
        name.asked = asked;
        uint32_t item = 0;
        if (!GatherName(drug, view, name, report, leftOut, &item, error))
            return false;
        if (name.outcome == NameOutcome::Matched) {
            // The two lists must grow together, as GatherDuplicates pairs them by position. The
            // names are views into the caller's list.
            items.push_back(item);
            itemNames.push_back(asked);
        }
        report.names.push_back(std::move(name));
    }
    report.pairsLeftOut = leftOut.size();
    report.duplicates = GatherDuplicates(view, items, itemNames);
    // A lower code is more severe and comes first. The sort must be stable to keep the results'
    // order among pairs of equal rating.
    std::stable_sort(report.pairs.begin(), report.pairs.end(),
                     [](const ReportPair& a, const ReportPair& b) { return a.risk < b.risk; });
    return GatherMonographs(view, report, error);
}

// Holds references to the database view and its path, so both must outlive the gatherer.
TableNoteGatherer::TableNoteGatherer(const DatabaseView& view, const std::wstring& databasePath,
                                     uint32_t leastSevereShown)
    : view_(view), databasePath_(databasePath), leastSevereShown_(leastSevereShown)
{
}

bool TableNoteGatherer::Add(std::wstring_view asked, const DrugElement& drug, std::string& error)
{
    if (!view_.Header()) {
        error = "the database " + ToUtf8(databasePath_) + " is too short to be a database";
        return false;
    }
    if (!drug.found)
        return true;
    uint32_t item = 0;
    if (MatchItemWide(view_, asked, &item) != NameMatch::Matched) {
        error = NotHeldError(databasePath_, asked);
        return false;
    }
    items_.push_back(item);
    itemNames_.push_back(asked);
    for (const InteractionView& interaction : drug.interactions) {
        // The table prints the pairs at or above the minimum rating itself; only the others need
        // counting here.
        if (interaction.risk <= leastSevereShown_)
            continue;
        uint32_t partner = 0;
        if (MatchItemWide(view_, interaction.partner, &partner) != NameMatch::Matched) {
            error = NotHeldError(databasePath_, interaction.partner);
            return false;
        }
        // With the lower item first, item 7 listing item 3 and item 3 listing item 7 give the same
        // record. Item numbers take far less room than names in a large answer.
        leftOut_.push_back({std::min(item, partner), std::max(item, partner), interaction.risk,
                            interaction.monograph});
    }
    return true;
}

TableNotes TableNoteGatherer::Notes()
{
    TableNotes notes;
    // std::unique drops only neighbouring equals, so the sort must come first. Nothing is erased
    // after it, since only the number of distinct pairs is wanted.
    std::sort(leftOut_.begin(), leftOut_.end());
    notes.pairsLeftOut = static_cast<size_t>(std::unique(leftOut_.begin(), leftOut_.end()) - leftOut_.begin());
    notes.duplicates = GatherDuplicates(view_, items_, itemNames_);
    return notes;
}
