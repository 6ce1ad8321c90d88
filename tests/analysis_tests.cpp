// The selection set, the entry lists and the interaction analysis.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseView.h"
#include "protocol/Protocol.h"
#include "testing/TestDatabases.h"
#include "testing/LiteralAnalysis.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

TEST(SelectionSet, KeepsAscendingOrderWithoutDuplicates)
{
    SelectionSet set;
    EXPECT_FALSE(set.Contains(0));
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    for (const uint32_t item : {7u, 3u, 5u, 3u, 7u})
        set.Add(item);
    ASSERT_EQ(set.Count(), 3u);
    EXPECT_EQ(set.ItemAt(0), 3u);
    EXPECT_EQ(set.ItemAt(1), 5u);
    EXPECT_EQ(set.ItemAt(2), 7u);
    EXPECT_EQ(set.ItemAt(3), 0u);   // at Count
    EXPECT_EQ(set.ItemAt(-1), 0u);
    EXPECT_TRUE(set.Contains(5));
    EXPECT_FALSE(set.Contains(4));
    set.Remove(4);
    EXPECT_EQ(set.Count(), 3u);
    set.Remove(5);
    EXPECT_EQ(set.Count(), 2u);
    EXPECT_EQ(set.ItemAt(1), 7u);
    set.Add(0xFFFFFFFF);
    EXPECT_EQ(set.ItemAt(2), 0xFFFFFFFFu);
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
}

std::string Triples(const EntryList& list)
{
    std::string text;
    for (const EntryTriple& t : list.Triples())
        text.append("(").append(std::to_string(t.a)).append(",").append(std::to_string(t.b)).append(",").append(
            std::to_string(t.c)).append(")");
    return text;
}

TEST(EntryList, OrdersByAThenCThenBAndDropsEqualTriples)
{
    EntryList list;
    list.Insert(2, 9, 1);
    list.Insert(1, 5, 3);
    list.Insert(1, 7, 2);
    list.Insert(1, 4, 2);
    list.Insert(1, 7, 2);  // present
    list.Insert(1, 5, 1);  // same a and b as (1,5,3), another c: both stay, by c
    EXPECT_EQ(Triples(list), "(1,5,1)(1,4,2)(1,7,2)(1,5,3)(2,9,1)");

    EntryTriple triple;
    EXPECT_EQ(list.EntryAt(4, &triple), 2u);
    EXPECT_EQ(triple, (EntryTriple{2, 9, 1}));
    EXPECT_EQ(list.EntryAt(5, &triple), 0u);
    EXPECT_EQ(list.EntryAt(-1), 0u);

    // Adding in bulk gives the same list as one by one, whatever the order.
    EntryList bulk;
    const EntryTriple triples[] = {{1, 5, 1}, {2, 9, 1}, {1, 7, 2}, {1, 5, 3}, {1, 4, 2}, {1, 7, 2}};
    bulk.InsertAll(std::span(triples).first(3));
    bulk.InsertAll(std::span(triples).subspan(3));
    EXPECT_EQ(Triples(bulk), Triples(list));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

// Anticoagulants interact with NSAIDs (D), antiplatelets (X), azoles (unlettered)
// and with each other (B). Celecoxib is excluded from the NSAID monograph, and
// the pair warfarin + naproxen from it; Coaguvel is warfarin under another
// name; Saline sits in the anticoagulant category but takes part in nothing.
const char kSource[] = R"({
  "updated": "2026-01-01",
  "items": [
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"},
    {"name": "Coaguvel", "code": "COAG", "generic": "WARF", "entity": "warfarin"},
    {"name": "Apixaban", "code": "APIX", "entity": "apixaban"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen"},
    {"name": "Naproxen", "code": "NAPR", "entity": "naproxen"},
    {"name": "Celecoxib", "code": "CELE", "entity": "celecoxib"},
    {"name": "Saline", "code": "SALN", "entity": "saline", "risk": 6},
    {"name": "Fluconazole", "code": "FLUC", "entity": "fluconazole"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "apixaban", "categories": ["Anticoagulants"]},
    {"id": "ibuprofen", "categories": ["NSAIDs", "Antiplatelets"]},
    {"id": "naproxen", "categories": ["NSAIDs"]},
    {"id": "celecoxib", "categories": ["NSAIDs"]},
    {"id": "saline", "categories": ["Anticoagulants"]},
    {"id": "fluconazole", "categories": ["Azoles"]}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [
      {"with": "NSAIDs", "monograph": "nsaid", "risk": "D"},
      {"with": "Antiplatelets", "monograph": "antiplatelet", "risk": "X"},
      {"with": "Azoles", "monograph": "azole", "risk": 0},
      {"with": "Anticoagulants", "monograph": "duplicate", "risk": "B"}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "nsaid", "risk": "D"}]},
    {"name": "Antiplatelets", "interactions": [
      {"with": "Anticoagulants", "monograph": "nsaid", "risk": "D"},
      {"with": "Anticoagulants", "monograph": "antiplatelet", "risk": "X"}]},
    {"name": "Azoles", "interactions": [{"with": "Anticoagulants", "monograph": "azole", "risk": 0}]}
  ],
  "monographs": [
    {"id": "nsaid", "excludedEntities": ["celecoxib"], "excludedPairs": [["naproxen", "warfarin"]], "text": "<p>nsaid</p>"},
    {"id": "antiplatelet", "text": "<p>antiplatelet</p>"},
    {"id": "azole", "text": "<p>azole</p>"},
    {"id": "duplicate", "text": "<p>duplicate</p>"}
  ]
})";

// The analysis of a selection in a view of the database above.
class Analysis : public ::testing::Test {
protected:
    Analysis() : image_(BuildTestDatabase(kSource)) {}

    std::string Name(uint32_t item) const
    {
        const char* name = view_.ItemNameBytes(item);
        return name ? name : "?";
    }

    SelectionSet Selection(std::initializer_list<const char*> names) const
    {
        SelectionSet selection;
        for (const char* name : names) {
            const uint32_t item = view_.FindItemByName(name);
            EXPECT_EQ(Name(item), name);
            selection.Add(item);
        }
        return selection;
    }

    // The rows as text: "[Item] Partner risk monograph, ... | [Item] none".
    std::string Results(const std::vector<ResultRow>& rows) const
    {
        static const char* monographs[] = {"nsaid", "antiplatelet", "azole", "duplicate"};
        std::string text;
        for (const ResultRow& row : rows) {
            if (row.kind == kRowHeader) {
                text.append(text.empty() ? "[" : " | [").append(Name(row.itemNumber)).append("]");
            } else if (row.kind == kRowNoInteractions) {
                text += row.itemNumber == 0 && row.monographNumber == 0 ? " none" : " bad no-interactions row";
            } else {
                const char letter = RiskLetter(row.kind);
                text.append(text.back() == ']' ? " " : ", ").append(Name(row.itemNumber));
                text.append(" ").append(1, letter ? letter : '0').append(" ").append(monographs[row.monographNumber]);
            }
        }
        return text;
    }

    GuardedDatabaseBytes image_;
    const DatabaseView& view_ = image_.View();
};

TEST_F(Analysis, SectionsFollowTheRules)
{
    struct Case {
        std::initializer_list<const char*> selection;
        const char* results;
    } cases[] = {
        {{}, ""},
        {{"Warfarin"}, "[Warfarin] none"},
        // Ibuprofen reaches Anticoagulants through two categories with the
        // same monograph and risk: listed once; X comes before D.
        {{"Warfarin", "Ibuprofen"},
         "[Ibuprofen] Warfarin X antiplatelet, Warfarin D nsaid | [Warfarin] Ibuprofen X antiplatelet, Ibuprofen D nsaid"},
        // The monograph excludes celecoxib: neither section links them.
        {{"Warfarin", "Celecoxib"}, "[Celecoxib] none | [Warfarin] none"},
        // The pair naproxen + warfarin is excluded in both sections, ibuprofen still links.
        {{"Naproxen", "Warfarin"}, "[Naproxen] none | [Warfarin] none"},
        {{"Warfarin", "Naproxen", "Ibuprofen"},
         "[Ibuprofen] Warfarin X antiplatelet, Warfarin D nsaid | [Naproxen] none"
         " | [Warfarin] Ibuprofen X antiplatelet, Ibuprofen D nsaid"},
        // The same generic code: never partners, though their categories link.
        {{"Coaguvel", "Warfarin"}, "[Coaguvel] none | [Warfarin] none"},
        {{"Coaguvel", "Apixaban"}, "[Apixaban] Coaguvel B duplicate | [Coaguvel] Apixaban B duplicate"},
        // Risk level 6: no categories and no entries, whatever its entity says.
        {{"Saline", "Apixaban"}, "[Apixaban] none | [Saline] none"},
        // Partners in ascending item number; an unlettered rating is code 0.
        {{"Warfarin", "Fluconazole", "Ibuprofen", "Apixaban", "Saline", "Coaguvel"},
         "[Apixaban] Coaguvel B duplicate, Fluconazole 0 azole, Ibuprofen X antiplatelet, Ibuprofen D nsaid,"
         " Warfarin B duplicate"
         " | [Coaguvel] Apixaban B duplicate, Fluconazole 0 azole, Ibuprofen X antiplatelet, Ibuprofen D nsaid"
         " | [Fluconazole] Apixaban 0 azole, Coaguvel 0 azole, Warfarin 0 azole"
         " | [Ibuprofen] Apixaban X antiplatelet, Apixaban D nsaid, Coaguvel X antiplatelet, Coaguvel D nsaid,"
         " Warfarin X antiplatelet, Warfarin D nsaid"
         " | [Saline] none"
         " | [Warfarin] Apixaban B duplicate, Fluconazole 0 azole, Ibuprofen X antiplatelet, Ibuprofen D nsaid"},
    };
    for (const Case& c : cases) {
        std::vector<ResultRow> rows;
        ASSERT_TRUE(AnalyseSelection(view_, Selection(c.selection), rows));
        EXPECT_EQ(Results(rows), c.results);
    }
}

TEST_F(Analysis, GatherListsCategoriesAndEntriesInOrder)
{
    EntryList categories, entries;
    GatherItemInteractions(view_, view_.FindItemByName("Ibuprofen"), &categories, entries);
    EXPECT_EQ(Triples(categories), "(1,0,0)(2,0,0)");
    // By partner category, then risk, then monograph; the duplicate entry once.
    EXPECT_EQ(Triples(entries), "(0,1,1)(0,0,2)");

    EntryList celecoxib;
    GatherItemInteractions(view_, view_.FindItemByName("Celecoxib"), nullptr, celecoxib);
    EXPECT_EQ(celecoxib.Count(), 0u);  // its one entry's monograph excludes it
    EntryList saline;
    GatherItemInteractions(view_, view_.FindItemByName("Saline"), &categories, saline);
    EXPECT_EQ(saline.Count(), 0u);
    EXPECT_EQ(categories.Count(), 2u);  // nothing added for an item at risk level 6
}

TEST(DamagedAnalysis, RiskCodesBeyondARateNothing)
{
    // Every entry of the file given code 8, which is a header row's kind.
    std::vector<uint8_t> bytes = BuildTestDatabase(kSource);
    DatabaseHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (uint32_t entry = 0; entry < header.entryCount; ++entry) {
        const uint32_t eight = 8;
        std::memcpy(bytes.data() + header.entryTableOffset + entry * sizeof(InteractionEntry) +
                        offsetof(InteractionEntry, risk), &eight, sizeof eight);
    }
    GuardedDatabaseBytes image(bytes);
    SelectionSet selection;
    selection.Add(image.View().FindItemByName("Warfarin"));
    selection.Add(image.View().FindItemByName("Ibuprofen"));
    std::vector<ResultRow> rows;
    ASSERT_TRUE(AnalyseSelection(image.View(), selection, rows));
    std::vector<uint32_t> kinds;
    for (const ResultRow& row : rows)
        kinds.push_back(row.kind);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kRowHeader, kRowNoInteractions, kRowHeader, kRowNoInteractions}));
}

TEST_F(Analysis, ItemsOutsideTheDatabaseGetAnEmptySection)
{
    SelectionSet selection = Selection({"Warfarin"});
    selection.Add(view_.ItemCount() + 5);
    std::vector<ResultRow> rows;
    ASSERT_TRUE(AnalyseSelection(view_, selection, rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], (ResultRow{0, kRowNoInteractions, 0}));
}

// A small random database where every rule bites often: few categories, so
// that most selected items meet; many exclusions and excluded pairs; many
// items that share a generic code.
class SynthesizedAnalysis : public ::testing::Test {
protected:
    static std::vector<uint8_t> Synthesized()
    {
        SynthParameters parameters;
        parameters.items = 400;
        parameters.entities = 60;
        parameters.categories = 25;
        parameters.maxCategoriesPerEntity = 4;
        parameters.maxEntriesPerCategory = 12;
        parameters.monographs = 40;
        parameters.maxExclusions = 12;
        parameters.maxExcludedPairs = 12;
        parameters.textBytes = 8;
        parameters.genericPercent = 60;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(BuildDatabase(SynthesizeDatabase(parameters), bytes, error)) << error;
        return bytes;
    }

    // Every step-th item from first, count of them.
    static SelectionSet Every(uint32_t first, uint32_t step, uint32_t count)
    {
        SelectionSet selection;
        for (uint32_t i = 0; i < count; ++i)
            selection.Add(first + i * step);
        return selection;
    }

    GuardedDatabaseBytes image_{Synthesized()};
    const DatabaseView& view_ = image_.View();
};

TEST_F(SynthesizedAnalysis, RowsEqualTheLiteralAnalysis)
{
    struct Case {
        const char* name;
        SelectionSet selection;
    } cases[] = {
        {"two neighbours", Every(10, 1, 2)},
        {"a dozen spread out", Every(3, 31, 12)},
        {"sixty in a row", Every(100, 1, 60)},
        {"every item", Every(0, 1, 400)},
    };
    for (const Case& c : cases) {
        std::vector<ResultRow> literal;
        LiteralRunAnalysis(view_, c.selection, literal);
        std::vector<ResultRow> rows;
        ASSERT_TRUE(AnalyseSelection(view_, c.selection, rows)) << c.name;
        EXPECT_EQ(rows, literal) << c.name;
        EXPECT_GT(rows.size(), 2 * c.selection.Count()) << c.name << ": no interaction at all shows nothing";
    }
}

// Excluded pairs written high entity first or of one entity twice, and
// exclusion lists out of order, as a damaged file may hold them: the engine
// reads them as the literal analysis does.
TEST_F(SynthesizedAnalysis, DisorderedExclusionsGiveTheRowsOfTheLiteralAnalysis)
{
    std::vector<uint8_t> bytes = Synthesized();
    DatabaseHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ASSERT_GT(header.excludedPairCount, 3u);
    for (uint32_t p = 0; p < header.excludedPairCount; ++p) {
        uint8_t* const at = bytes.data() + header.excludedPairOffset + p * sizeof(ExcludedPair);
        ExcludedPair pair;
        std::memcpy(&pair, at, sizeof pair);
        if (p % 3 == 0)
            std::swap(pair.lowEntity, pair.highEntity);
        else if (p % 3 == 1)
            pair.highEntity = pair.lowEntity;
        std::memcpy(at, &pair, sizeof pair);
    }
    std::vector<uint32_t> exclusions(header.exclusionCount);
    std::memcpy(exclusions.data(), bytes.data() + header.exclusionOffset, exclusions.size() * sizeof(uint32_t));
    std::reverse(exclusions.begin(), exclusions.end());
    std::memcpy(bytes.data() + header.exclusionOffset, exclusions.data(), exclusions.size() * sizeof(uint32_t));
    GuardedDatabaseBytes image(bytes);

    struct Case {
        const char* name;
        SelectionSet selection;
    } cases[] = {
        {"a dozen spread out", Every(3, 31, 12)},
        {"sixty in a row", Every(100, 1, 60)},
        {"every item", Every(0, 1, 400)},
    };
    AnalysisWorkspace workspace;
    for (const Case& c : cases) {
        std::vector<ResultRow> literal;
        LiteralRunAnalysis(image.View(), c.selection, literal);
        std::vector<ResultRow> rows;
        ASSERT_TRUE(AnalyseSelection(image.View(), c.selection, rows, workspace)) << c.name;
        EXPECT_EQ(rows, literal) << c.name;
    }
}

TEST_F(SynthesizedAnalysis, ReusedWorkspaceGivesTheRowsOfAFreshOne)
{
    // Smaller and larger selections in turn, some sharing items, so that
    // whatever a run leaves in the workspace meets the next one.
    const SelectionSet selections[] = {Every(10, 1, 2), Every(0, 1, 400), Every(5, 7, 50), Every(10, 1, 2),
                                       Every(6, 7, 50), SelectionSet(), Every(3, 31, 12)};
    AnalysisWorkspace workspace;
    for (const SelectionSet& selection : selections) {
        std::vector<ResultRow> reused, fresh;
        ASSERT_TRUE(AnalyseSelection(view_, selection, reused, workspace));
        ASSERT_TRUE(AnalyseSelection(view_, selection, fresh));
        EXPECT_EQ(reused, fresh) << selection.Count() << " items";
    }
}

TEST_F(SynthesizedAnalysis, KeptWorkspaceGivesItsBuffersBackOnlyAfterALargeRun)
{
    struct Case {
        const char* name;
        SelectionSet selection;
        size_t keptBytes;
        bool kept;
    } cases[] = {
        {"a small run keeps them", Every(10, 1, 2), kKeptWorkspaceBytes, true},
        {"a run beyond the bound gives them back", Every(0, 1, 400), 4096, false},
        {"the next run starts afresh and keeps them", Every(3, 31, 12), kKeptWorkspaceBytes, true},
        {"every item, beyond the program's own bound", Every(0, 1, 400), kKeptWorkspaceBytes, false},
    };
    AnalysisWorkspace workspace;
    std::vector<ResultRow> rows{{1, kRowHeader, 0}};  // what an earlier analysis left
    for (const Case& c : cases) {
        ASSERT_TRUE(AnalyseInKeptWorkspace(view_, c.selection, rows, workspace, c.keptBytes)) << c.name;
        std::vector<ResultRow> fresh;
        ASSERT_TRUE(AnalyseSelection(view_, c.selection, fresh));
        EXPECT_EQ(rows, fresh) << c.name;
        EXPECT_EQ(workspace.HeldBytes() > 0, c.kept) << c.name;
        EXPECT_LE(workspace.HeldBytes(), c.keptBytes) << c.name;
    }
}

}  // namespace
