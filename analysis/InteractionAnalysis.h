// The interaction analysis: which selected items interact with which, through
// which monograph and at which risk, laid out as the rows of the result list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class DatabaseView;
class SelectionSet;

// One triple of an EntryList. Its meaning depends on the list: an item's
// categories (category, 0, 0), an item's interaction entries (partner category,
// monograph, risk), or the pairs of one selected item (partner item, monograph, risk).
struct EntryTriple {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;

    bool operator==(const EntryTriple&) const = default;
};

// Triples ascending by a, then c, then b, with no two equal.
class EntryList {
public:
    void Insert(uint32_t a, uint32_t b, uint32_t c);
    // The triple's a, with the triple; 0 and nothing for a position outside the list.
    uint32_t EntryAt(int64_t position, EntryTriple* triple = nullptr) const;
    uint32_t Count() const { return static_cast<uint32_t>(triples_.size()); }
    void Clear() { triples_.clear(); }

    std::span<const EntryTriple> Triples() const { return triples_; }

    // Adds many triples at once: the same list as inserting them one by one.
    void InsertAll(std::span<const EntryTriple> triples);

private:
    std::vector<EntryTriple> triples_;
};

enum RowKind : uint32_t {
    // 0 to 5: an interaction row, the value being its risk code
    kRowNoInteractions = 6,
    kRowHeader = 8,
};

struct ResultRow {
    uint32_t itemNumber = 0;       // header: the selected item; interaction: the partner; otherwise 0
    uint32_t kind = 0;
    uint32_t monographNumber = 0;  // interaction rows only

    bool operator==(const ResultRow&) const = default;
};

// One interacting pair of an analysis: its two items by number, the lower
// first (so that their names are in the index's alphabetical order), its
// rating and its monograph.
struct InteractingPair {
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t risk = 0;
    uint32_t monograph = 0;

    bool operator==(const InteractingPair&) const = default;
};

// The pairs that rows list, each once (a pair that both items list with the
// same rating and monograph counts once), most severe first, then by items,
// then by monograph; pairs rated beyond mostLenientRisk are left out (code 0,
// the most severe, never is).
void CollectPairs(std::span<const ResultRow> rows, uint32_t mostLenientRisk, std::vector<InteractingPair>& pairs);

// The buffers of an analysis, kept by the caller from one run to the next so
// that a run allocates nothing once they have grown to its size. One
// workspace serves one run at a time.
class AnalysisWorkspace {
public:
    AnalysisWorkspace();
    ~AnalysisWorkspace();
    AnalysisWorkspace(const AnalysisWorkspace&) = delete;
    AnalysisWorkspace& operator=(const AnalysisWorkspace&) = delete;

    // The interaction entries of the selected items that the last run read.
    uint64_t EntriesExamined() const;
    // The bytes its buffers hold, and their release: the next run starts as a fresh workspace does.
    size_t HeldBytes() const;
    void GiveBack();

    struct Buffers;  // the engine's own

private:
    friend bool AnalyseSelection(const DatabaseView&, const SelectionSet&, std::vector<ResultRow>&, AnalysisWorkspace&);
    std::unique_ptr<Buffers> buffers_;
};

// Appends one section per item of selection, in selection order, to rows,
// reading the records of database. False, with rows as they were, when
// memory ran out.
bool AnalyseSelection(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows,
                      AnalysisWorkspace& workspace);
// The same with a workspace of its own.
bool AnalyseSelection(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows);

// What the program keeps of its workspace after a run: enough for the
// selections that people make, not what a request of thousands of names needed.
inline constexpr size_t kKeptWorkspaceBytes = size_t{2} << 20;

// The program's analysis, for its requests and screens: rows replaced by the
// analysis of selection, in a workspace that the program keeps from one run
// to the next and that gives all its buffers back after a run that left it
// holding more than keptBytes. False, with rows empty, when memory ran out.
bool AnalyseInKeptWorkspace(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows,
                            AnalysisWorkspace& workspace, size_t keptBytes = kKeptWorkspaceBytes);

// Adds the item's categories (when a list is given) and its interaction
// entries that its monograph does not exclude; nothing for an item whose
// riskLevel says it takes part in no interaction.
void GatherItemInteractions(const DatabaseView& database, uint32_t item, EntryList* categories, EntryList& entries);
