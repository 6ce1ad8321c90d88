// The report of one analysis, for a patient's chart or a script: what each
// name asked matched, every interacting pair with its rating and monograph,
// and which program and database answered. The program's results give the
// names, ratings and monograph numbers; the database file beside the results
// gives the items' spellings, generic equivalents, monograph texts and date.
// Here the report is gathered; ReportHtml and ReportJson write it, ReportFiles
// reads the database and writes the page.
#pragma once

#include "database/DatabaseView.h"
#include "protocol/ResultsFile.h"
#include "protocol/RiskScale.h"

#include <cstdint>
#include <string>
#include <vector>

enum class NameOutcome {
    Matched,
    NotFound,
    NotAnalysed,  // the program gave the name no element (one holding a line feed gets none)
};

struct ReportName {
    std::wstring asked;
    NameOutcome outcome = NameOutcome::NotFound;
    std::wstring item;     // the matched item's name as the database spells it
    std::wstring generic;  // the item's generic equivalent, when the item is a brand; else empty
};

// One interacting pair: first is the item of a name asked, second its partner.
// A pair listed under both items counts once.
struct ReportPair {
    std::wstring first;
    std::wstring second;
    uint32_t risk = 0;
    uint32_t monograph = 0;
};

// Names that name one drug more than once (one item twice, brands of one
// generic, a brand and its generic).
struct ReportDuplicate {
    std::vector<std::wstring> names;  // as asked, in their order
    std::wstring generic;             // the item their shared generic code names
};

struct ReportMonograph {
    uint32_t number = 0;
    std::wstring text;  // HTML as the database holds it
};

// Where the analysis came from, as the caller knows it.
struct ReportOrigin {
    std::wstring databasePath;
    std::string made;  // when the report was made, "YYYY-MM-DDThh:mm:ssZ"
};

struct AnalysisReport {
    ReportOrigin origin;
    std::string programVersion;
    std::string databaseUpdated;  // "YYYY-MM-DD"
    std::vector<ReportName> names;
    std::vector<ReportDuplicate> duplicates;    // in the order of their first names
    std::vector<ReportPair> pairs;              // the most severe first, else in the results' order
    std::vector<ReportMonograph> monographs;    // each once, in the order of its first pair
    uint32_t leastSevereShown = kHighestRiskCode;  // the minimum rating asked for: pairs above this code left out
    size_t pairsLeftOut = 0;
};

// Gathers the report of results that answer these names (checked with
// ResultsAnswerNames) from the database they were answered from. False, with
// the reason in error, when the database does not agree with the results: a
// name found that it does not hold, a monograph it lacks.
// Pairs rated less severely than leastSevereShown (a risk code) are left out
// and counted; the unlettered code 0 is always kept.
bool GatherReport(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                  const DatabaseView& view, const ReportOrigin& origin, AnalysisReport& report, std::string& error,
                  uint32_t leastSevereShown = kHighestRiskCode);

// What the printed table adds to the program's answer, however many names it
// holds: the names that name one drug twice, and how many distinct pairs the
// minimum rating left out.
struct TableNotes {
    std::vector<ReportDuplicate> duplicates;
    size_t pairsLeftOut = 0;
};

// Gathers them from the drug elements of results, one at a time, with the
// database the results were answered from.
class TableNoteGatherer {
public:
    TableNoteGatherer(const DatabaseView& view, const std::wstring& databasePath, uint32_t leastSevereShown);
    // Adds the element that answers the name asked (which must outlive the
    // gatherer); false, with the reason, when the database does not hold a
    // name that the element says was found.
    bool Add(std::wstring_view asked, const DrugElement& drug, std::string& error);
    // The notes of the elements added.
    TableNotes Notes();

private:
    // A pair left out, by its items (the lower first), rating and monograph: once however often it is listed.
    struct LeftOut {
        uint32_t first, second, risk, monograph;
        auto operator<=>(const LeftOut&) const = default;
    };

    const DatabaseView& view_;
    const std::wstring& databasePath_;
    uint32_t leastSevereShown_;
    std::vector<uint32_t> items_;
    std::vector<std::wstring_view> itemNames_;
    std::vector<LeftOut> leftOut_;
};

// How the report words a name's outcome.
const char* OutcomeText(NameOutcome outcome);
