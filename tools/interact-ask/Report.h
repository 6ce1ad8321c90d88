// The report of one analysis, for a patient's chart or a script: what each
// name asked matched, every interacting pair with its rating and monograph,
// and which program and database answered. The program's results give the
// names, ratings and monograph numbers; the database file beside the results
// gives the items' spellings, generic equivalents, monograph texts and date.
#pragma once

#include "database/DatabaseView.h"
#include "protocol/ResultsFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class NameOutcome {
    Matched,
    NotFound,
    NotAnalysed,  // the program gave the name no element: it cannot be written in the database's code page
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
    std::vector<ReportPair> pairs;              // the most severe first, else in the results' order
    std::vector<ReportMonograph> monographs;    // each once, in the order of its first pair
};

// Gathers the report of results that answer these names (checked with
// ResultsAnswerNames) from the database they were answered from. False, with
// the reason in error, when the database does not agree with the results: a
// name found that it does not hold, a monograph it lacks.
bool GatherReport(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                  const DatabaseView& view, const ReportOrigin& origin, AnalysisReport& report, std::string& error);

// The report as one self-contained, printable HTML page in UTF-8: styles
// inline, nothing fetched, run or linked.
std::string ReportHtml(const AnalysisReport& report);
// The same content as a JSON object in UTF-8.
std::string ReportJson(const AnalysisReport& report);

// Monograph HTML reduced to the elements the program's viewer shows, without
// attributes but a list's start number and a table's border; every other tag
// is left out with its text kept, script and style content dropped, links
// reduced to their text, and all text escaped.
std::string SafeMonographHtml(std::wstring_view source);
// Text as HTML character data or attribute value: & < > " escaped; control
// characters other than tab, line feed and carriage return left out.
std::string HtmlEscaped(std::wstring_view text);
// UTF-8 text as a JSON string, quotes included: quotes, backslashes and
// control characters escaped, everything else as it is.
std::string JsonQuoted(std::string_view utf8);

// The database file beside a results file (the program writes the results
// into its database's folder): its path, and its bytes (read by the tools'
// whole-file reader, at most 1 GiB), or a message naming the file.
std::wstring DatabaseBeside(const std::wstring& resultsPath);
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes text to a file anew; a failed write leaves no file behind.
bool WriteWholeFile(const std::wstring& path, std::string_view text, std::string& error);
