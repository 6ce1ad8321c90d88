#include "tools/interact-ask/Report.h"

#include "database/Dates.h"
#include "database/InteractionDatabase.h"
#include "database/NameMatching.h"
#include "protocol/Version.h"

#include <algorithm>

namespace {

std::wstring ItemNameIn(const DatabaseView& view, uint32_t item)
{
    const WideString name = ToWide(view.ItemNameBytes(item));
    return name ? std::wstring(name.get()) : std::wstring();
}

bool SamePair(const ReportPair& a, const ReportPair& b)
{
    return a.risk == b.risk && a.monograph == b.monograph &&
           ((a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first));
}

// The name's outcome and item; fills report.pairs from its interactions.
bool GatherName(const DrugResult* drug, const DatabaseView& view, ReportName& name, AnalysisReport& report,
                std::string& error)
{
    if (!drug) {
        name.outcome = NameOutcome::NotAnalysed;
        return true;
    }
    if (!drug->found) {
        name.outcome = NameOutcome::NotFound;
        return true;
    }
    uint32_t item = 0;
    if (MatchItemWide(view, name.asked, &item) != NameMatch::Matched) {
        error = "the database " + ToUtf8(report.origin.databasePath) + " holds no item named " +
                Quoted(name.asked) + ", which the program found: is it the database the program has open?";
        return false;
    }
    name.outcome = NameOutcome::Matched;
    name.item = ItemNameIn(view, item);
    uint32_t generic = 0;
    if (view.FindGenericEquivalent(item, &generic))
        name.generic = ItemNameIn(view, generic);
    for (const InteractionResult& interaction : drug->interactions) {
        const ReportPair pair{name.item, interaction.partner, interaction.risk, interaction.monograph};
        if (std::none_of(report.pairs.begin(), report.pairs.end(),
                         [&pair](const ReportPair& known) { return SamePair(known, pair); }))
            report.pairs.push_back(pair);
    }
    return true;
}

bool GatherMonographs(const DatabaseView& view, AnalysisReport& report, std::string& error)
{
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
    return "";
}

bool GatherReport(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                  const DatabaseView& view, const ReportOrigin& origin, AnalysisReport& report, std::string& error)
{
    report = AnalysisReport();
    report.origin = origin;
    report.programVersion = kProgramVersion;
    if (!view.Header()) {
        error = "the database " + ToUtf8(origin.databasePath) + " is too short to be a database";
        return false;
    }
    report.databaseUpdated = FormatDate(view.DatabaseUpdateDay());
    size_t next = 0;
    for (const std::wstring& asked : names) {
        // A name the program left out (one holding a line feed) has no element (ResultsAnswerNames allows for it).
        const DrugResult* drug = next < drugs.size() && drugs[next].name == asked ? &drugs[next++] : nullptr;
        ReportName name;
        name.asked = asked;
        if (!GatherName(drug, view, name, report, error))
            return false;
        report.names.push_back(std::move(name));
    }
    std::stable_sort(report.pairs.begin(), report.pairs.end(),
                     [](const ReportPair& a, const ReportPair& b) { return a.risk < b.risk; });
    return GatherMonographs(view, report, error);
}
