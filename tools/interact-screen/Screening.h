// Screening one medication list: its names matched to the database's items as
// the request service matches them, the interacting pairs the analysis finds
// between them, and the names that name one drug twice; written as a JSON
// line, or as CSV rows.
#pragma once

#include "analysis/DuplicateTherapy.h"
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseView.h"
#include "protocol/RiskScale.h"
#include "tools/interact-screen/ListReader.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ScreenFormat { JsonLines, Csv };

// What one list gave, for the summary.
struct ScreenCounts {
    uint64_t lists = 0;
    uint64_t pairs = 0;
    uint64_t notFound = 0;
    uint64_t malformed = 0;

    ScreenCounts& operator+=(const ScreenCounts& other);
};

// The database and what every list reads of it: the items' names as JSON
// and CSV text, made once. Shared by all threads, read only.
class Screener {
public:
    Screener(const DatabaseView& view, uint32_t minimumRisk);

    const DatabaseView& View() const { return view_; }
    uint32_t MinimumRisk() const { return minimumRisk_; }
    const std::string& ItemJson(uint32_t item) const { return itemJson_[item]; }
    const std::string& ItemCsv(uint32_t item) const { return itemCsv_[item]; }

private:
    const DatabaseView& view_;
    uint32_t minimumRisk_;
    std::vector<std::string> itemJson_;  // the name in UTF-8, quoted and escaped
    std::vector<std::string> itemCsv_;   // the name in UTF-8 as a CSV field
};

// What one thread keeps from one list to the next, so that a list allocates
// little: the analysis's buffers, the rows, the monographs' titles met so far.
class ScreenWorkspace {
public:
    explicit ScreenWorkspace(const Screener& screener);

    // Screens the list and appends its output to out.
    void Screen(const MedicationList& list, ScreenFormat format, std::string& out, std::string& notFoundOut,
                ScreenCounts& counts);

    // The pairs of the last list screened, most severe first, then by names.
    const std::vector<InteractingPair>& Pairs() const { return pairs_; }

private:
    struct Matched {
        size_t name;  // its place in the list's names
        uint32_t item;
    };

    void Match(const MedicationList& list);
    void FindPairs();
    // The monograph's title as a JSON string or a CSV field.
    const std::string& Title(uint32_t monograph, ScreenFormat format);
    void WriteJson(const MedicationList& list, std::string& out);
    void WriteCsv(const MedicationList& list, std::string& out, std::string& notFoundOut);

    const Screener& screener_;
    AnalysisWorkspace analysis_;
    SelectionSet selection_;
    std::vector<ResultRow> rows_;
    std::vector<Matched> matched_;
    std::vector<uint32_t> matchedItems_;
    std::vector<DuplicateGroup> duplicates_;
    std::vector<size_t> notFound_;
    std::vector<InteractingPair> pairs_;
    std::vector<std::string> titles_[2];  // JSON, CSV; by monograph, empty until met
    std::string scratch_;                 // the title of a monograph beyond the table
};

// Text as a CSV field (quoted when it holds a comma, a quote, a line break or
// blanks at either end), appended to out.
void AppendCsvField(std::string& out, std::string_view utf8);

// The first line of CSV output files.
inline constexpr char kPairsCsvHeader[] = "id,drug_a,drug_b,risk,letter,monograph,title\r\n";
inline constexpr char kNotFoundCsvHeader[] = "id,name\r\n";
