// Screening medication lists: reading them (CSV and JSON lines, in pieces of
// any size), and what one list gives.
#include "testing/TestDatabases.h"
#include "tools/interact-screen/ListReader.h"
#include "tools/interact-screen/Screening.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Coumadin is a brand of warfarin; the anticoagulant and the azole make an
// X pair; the azole and the salicylate an unlettered one; the second
// monograph has no heading.
const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [
    {"name": "Warfarin", "code": "W", "entity": "warfarin"},
    {"name": "Coumadin", "code": "COU", "entity": "warfarin", "generic": "W"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen"},
    {"name": "Fluconazole", "code": "FLU", "entity": "fluconazole"},
    {"name": "Aspirin", "code": "ASA", "entity": "aspirin"},
    {"name": "Paracetamol", "code": "PAR", "entity": "paracetamol"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "ibuprofen", "categories": ["NSAIDs"]},
    {"id": "fluconazole", "categories": ["Azoles"]},
    {"id": "aspirin", "categories": ["Salicylates"]},
    {"id": "paracetamol", "categories": ["Analgesics"]}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [
      {"with": "NSAIDs", "monograph": "bleeding", "risk": "D"},
      {"with": "Azoles", "monograph": "azoles", "risk": "X"}]},
    {"name": "NSAIDs", "interactions": []},
    {"name": "Azoles", "interactions": [{"with": "Salicylates", "monograph": "unlettered", "risk": "0"}]},
    {"name": "Salicylates", "interactions": []},
    {"name": "Analgesics", "interactions": []}
  ],
  "monographs": [
    {"id": "bleeding", "text": "<h3>Oral anticoagulants &amp; NSAIDs</h3><p>Bleeding.</p>"},
    {"id": "azoles", "text": "<p>No heading here.</p>"},
    {"id": "unlettered", "text": "<h2>\n  Azoles,\n  salicylates </h2>"}
  ]
})";

// Runs one medication list through the screener and hands back the text it writes. GoogleTest
// makes a new fixture object for each test, so the database is built afresh and no state passes
// between tests.
class Screening : public ::testing::Test {
protected:
    // minimumRisk is the largest risk code to keep: a smaller code is more severe, so kRiskX (1)
    // keeps codes 0 and 1. The text for names not found is dropped unless the caller passes a
    // string for it.
    std::string Screen(std::vector<std::string> names, ScreenFormat format = ScreenFormat::JsonLines,
                       uint32_t minimumRisk = kHighestRiskCode, std::string* notFound = nullptr)
    {
        const Screener screener(image_.View(), minimumRisk);
        ScreenWorkspace workspace(screener);
        // The id is held twice: as JSON text with its quotes, which goes into the JSON lines, and
        // as plain text, which starts the CSV rows.
        const MedicationList list{"\"p1\"", "p1", std::move(names), {}};
        std::string out;
        std::string notFoundOut;
        ScreenCounts counts;
        workspace.Screen(list, format, out, notFoundOut, counts);
        EXPECT_EQ(counts.lists, 1u);
        EXPECT_EQ(counts.pairs, workspace.Pairs().size());
        if (notFound)
            *notFound = notFoundOut;
        return out;
    }

    GuardedDatabaseBytes image_{BuildTestDatabase(kDatabase)};
};

// Five of seven names match: lookup ignores the case of ASPIRIN, but a dotless i (bytes C4 B1) is
// not taken for an i. Pairs go by risk code, then by item numbers: at code 1, (1, 2) precedes (2,
// 5). Warfarin and Coumadin share an entity, so they form a duplicate under the generic's name and
// no pair. A title is the heading with entities decoded and white space reduced to single spaces,
// or the monograph's number if it has no heading.
TEST_F(Screening, ListsPairsOnceMostSevereFirstWithNamesInOrderAndDuplicates)
{
    // Items by name: Aspirin 0, Coumadin 1, Fluconazole 2, Ibuprofen 3, Paracetamol 4, Warfarin 5.
    // Monographs: bleeding 0, azoles 1, unlettered 2.
    EXPECT_EQ(Screen({"warfarin", "Ibuprofen", "Fluconazole", "Nothing", "Coumadin", "Asp\xC4\xB1rin", "ASPIRIN"}),
              "{\"id\":\"p1\","
              "\"matched\":[{\"name\":\"warfarin\",\"item\":\"Warfarin\"},{\"name\":\"Ibuprofen\",\"item\":\"Ibuprofen\"},"
              "{\"name\":\"Fluconazole\",\"item\":\"Fluconazole\"},{\"name\":\"Coumadin\",\"item\":\"Coumadin\"},"
              "{\"name\":\"ASPIRIN\",\"item\":\"Aspirin\"}],"
              "\"not_found\":[\"Nothing\",\"Asp\xC4\xB1rin\"],"
              "\"pairs\":["
              "{\"items\":[\"Aspirin\",\"Fluconazole\"],\"risk\":0,\"letter\":null,\"monograph\":2,"
              "\"title\":\"Azoles, salicylates\"},"
              "{\"items\":[\"Coumadin\",\"Fluconazole\"],\"risk\":1,\"letter\":\"X\",\"monograph\":1,"
              "\"title\":\"Monograph 1\"},"
              "{\"items\":[\"Fluconazole\",\"Warfarin\"],\"risk\":1,\"letter\":\"X\",\"monograph\":1,"
              "\"title\":\"Monograph 1\"},"
              "{\"items\":[\"Coumadin\",\"Ibuprofen\"],\"risk\":2,\"letter\":\"D\",\"monograph\":0,"
              "\"title\":\"Oral anticoagulants & NSAIDs\"},"
              "{\"items\":[\"Ibuprofen\",\"Warfarin\"],\"risk\":2,\"letter\":\"D\",\"monograph\":0,"
              "\"title\":\"Oral anticoagulants & NSAIDs\"}],"
              "\"duplicates\":[{\"names\":[\"warfarin\",\"Coumadin\"],\"item\":\"Warfarin\"}]}\n");
}

// An item is not paired with itself, so one drug named twice gives no pair; both spellings stay in
// matched and are grouped as one duplicate.
TEST_F(Screening, FewerThanTwoItemsGiveNoPairsAndOneNameTwiceIsADuplicate)
{
    EXPECT_EQ(Screen({}), "{\"id\":\"p1\",\"matched\":[],\"not_found\":[],\"pairs\":[],\"duplicates\":[]}\n");
    EXPECT_EQ(Screen({"Warfarin", "WARFARIN"}),
              "{\"id\":\"p1\",\"matched\":[{\"name\":\"Warfarin\",\"item\":\"Warfarin\"},"
              "{\"name\":\"WARFARIN\",\"item\":\"Warfarin\"}],\"not_found\":[],\"pairs\":[],"
              "\"duplicates\":[{\"names\":[\"Warfarin\",\"WARFARIN\"],\"item\":\"Warfarin\"}]}\n");
    // Items without interactions, and a name with a quote in it.
    EXPECT_EQ(Screen({"Paracetamol", "Ibuprofen", "a \"b\""}),
              "{\"id\":\"p1\",\"matched\":[{\"name\":\"Paracetamol\",\"item\":\"Paracetamol\"},"
              "{\"name\":\"Ibuprofen\",\"item\":\"Ibuprofen\"}],\"not_found\":[\"a \\\"b\\\"\"],\"pairs\":[],"
              "\"duplicates\":[]}\n");
}

TEST_F(Screening, AMinimumRatingKeepsTheMoreSevereAndTheUnlettered)
{
    // Three pairs interact here: fluconazole with aspirin (0), fluconazole with warfarin (1) and
    // ibuprofen with warfarin (2). A limit of 1 drops the last; code 0 has no letter but is below
    // the limit, so it stays.
    const std::string out = Screen({"Warfarin", "Ibuprofen", "Fluconazole", "Aspirin"}, ScreenFormat::JsonLines, kRiskX);
    EXPECT_NE(out.find("\"risk\":0"), std::string::npos) << out;
    EXPECT_NE(out.find("\"risk\":1"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"risk\":2"), std::string::npos) << out;
}

// CSV gives one row per pair, without a header row or the matched names. Names not found go to a
// string of their own, after the list's id.
TEST_F(Screening, CsvRowsPerPairAndNamesNotFound)
{
    std::string notFound;
    EXPECT_EQ(Screen({"Warfarin", "Ibuprofen", "Fluconazole", "Nothing, really"}, ScreenFormat::Csv, kHighestRiskCode,
                     &notFound),
              "p1,Fluconazole,Warfarin,1,X,1,Monograph 1\r\n"
              "p1,Ibuprofen,Warfarin,2,D,0,Oral anticoagulants & NSAIDs\r\n");
    // The comma inside the name makes the quotes necessary, or the row would read as three fields.
    EXPECT_EQ(notFound, "p1,\"Nothing, really\"\r\n");
}

// One input and what it must split into. ids and lines run in parallel, one entry per record, and
// a CSV header counts as a record. An id must not be empty, since its first character is looked
// at.
struct RecordCase {
    const char* name;
    std::string input;
    std::vector<std::string> ids;  // as JSON; "!" + reason for a malformed record
    std::vector<uint64_t> lines;
};

// Reads the input in pieces of the given size, as interact-screen reads its batches.
std::vector<RawRecord> SplitInPieces(const std::string& input, size_t piece, std::string& held)
{
    ListSplitter splitter(DetectListFormat(input), 1);
    std::vector<RawRecord> records;
    // The records only view the text in held, so the caller owns that string and must keep it
    // unchanged while it uses the records.
    held.clear();
    held.reserve(input.size());  // the views stay valid while held grows
    size_t from = 0;
    // The test for at == 0 lets an empty input through once, so Split is still told of the end.
    // The piece must not be 0, or at would never advance.
    for (size_t at = 0; at < input.size() || at == 0;) {
        const size_t take = std::min(piece, input.size() - at);
        held.append(input, at, take);
        at += take;
        // Split gets the whole buffer and the place where the last call stopped, so a record cut
        // by a piece is taken up again when more text has come. The end flag lets out a last
        // record without a line end.
        from = splitter.Split(held, from, at >= input.size(), records);
        if (at >= input.size())
            break;
    }
    return records;
}

TEST(ListReading, RecordsAndLineNumbersWhateverThePieces)
{
    const RecordCase cases[] = {
        {"CSV with a byte-order mark, CR LF, a blank line and a line break in quotes",
         "\xEF\xBB\xBFid,drugs\r\n7,Warfarin;Ibuprofen\r\n\r\n\"8\",\"Aspirin;\nWarfarin\"\r\n9,\r\n",
         {"!header", "\"7\"", "\"8\"", "\"9\""}, {1, 2, 4, 6}},
        {"CSV whose last line has no line end, columns in another order",
         "drugs,extra,ID\n\"a \"\"quoted\"\" name\",x,p\"1\n", {"!header", "!a quote inside unquoted field 3"}, {1, 2}},
        {"CSV: a quote inside a field opens nothing, two quotes in a quoted field stand for one",
         "id,drugs\n3,bad\"quote\n\"4\"\"\",\"a \"\"b\"\"\nc\"\n5,x\n",
         {"!header", "!a quote inside unquoted field 2", "\"4\\\"\"", "\"5\""}, {1, 2, 3, 5}},
        {"JSON lines with ids of every kind",
         "{\"id\": 12.50, \"drugs\": [\"Warfarin\"]}\n\n{\"drugs\": [], \"id\": {\"a\": [1, \"x\"]}, \"more\": null}\n"
         "{\"id\": \"s\\u00e9\", \"drugs\": [\"\\ud83d\\ude00\"]}",
         {"12.50", "{\"a\": [1, \"x\"]}", "\"s\\u00e9\""}, {1, 3, 4}},
    };
    for (const RecordCase& c : cases) {
        // Pieces of one byte put a break in every possible place: inside the byte-order mark,
        // between CR and LF, between doubled quotes. 1000 is longer than each input and gives it
        // whole.
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{1000}}) {
            std::string held;
            const std::vector<RawRecord> records = SplitInPieces(c.input, piece, held);
            ASSERT_EQ(records.size(), c.ids.size()) << c.name << ", pieces of " << piece;
            const ListFormat format = DetectListFormat(c.input);
            CsvColumns columns;
            std::string error;
            for (size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(records[i].line, c.lines[i]) << c.name << ", record " << i << ", pieces of " << piece;
                if (c.ids[i] == "!header") {
                    EXPECT_TRUE(ReadCsvHeader(records[i].text, columns, error)) << c.name << ": " << error;
                    continue;
                }
                MedicationList list;
                const bool parsed = ParseListRecord(format, columns, records[i].text, list, error);
                if (c.ids[i][0] == '!') {
                    EXPECT_FALSE(parsed) << c.name;
                    EXPECT_EQ("!" + error, c.ids[i]) << c.name;
                } else {
                    EXPECT_TRUE(parsed) << c.name << ": " << error;
                    EXPECT_EQ(list.id, c.ids[i]) << c.name;
                }
            }
        }
    }
}

TEST(ListReading, NamesAndIdsAsGiven)
{
    CsvColumns columns;
    std::string error;
    ASSERT_TRUE(ReadCsvHeader(" Drugs , id", columns, error)) << error;
    MedicationList list;
    // The drugs field splits at semicolons into four parts, two of them empty; the parts are
    // trimmed and the empty ones dropped, which leaves two names.
    ASSERT_TRUE(ParseListRecord(ListFormat::Csv, columns, "\" Warfarin ;; ibuprofen;\",\"a,\"\"b\"\"\"", list, error))
        << error;
    EXPECT_EQ(list.names, (std::vector<std::string>{"Warfarin", "ibuprofen"}));
    // The CSV id is written anew as a JSON string in id, with its quotes escaped, while idText has
    // the plain text.
    EXPECT_EQ(list.id, "\"a,\\\"b\\\"\"");
    EXPECT_EQ(list.idText, "a,\"b\"");

    // In JSON each string is one name as it stands, so the single space is kept. The list still
    // holds the CSV names before this call, and the parse has to replace them.
    ASSERT_TRUE(ParseListRecord(ListFormat::JsonLines, columns,
                                "{\"id\":\"x\\ty\",\"drugs\":[\"S\\u00e9rapine\",\" \",\"\\ud83d\\ude00\"]}", list, error))
        << error;
    EXPECT_EQ(list.names, (std::vector<std::string>{"S\xC3\xA9rapine", " ", "\xF0\x9F\x98\x80"}));
    EXPECT_EQ(list.idText, "x\ty");
}

TEST(ListReading, MalformedRecordsSayWhy)
{
    CsvColumns columns;
    std::string error;
    ASSERT_TRUE(ReadCsvHeader("id,drugs", columns, error));
    // Each row gives a record and the exact reason expected. 01 fails after the 0, which is a
    // whole number in JSON, so the 1 stands where a comma or brace should be. The byte E9 alone is
    // a Latin-1 letter but an unfinished sequence in UTF-8.
    const struct {
        ListFormat format;
        const char* record;
        const char* reason;
    } cases[] = {
        {ListFormat::Csv, "1", "1 field where the header needs 2"},
        {ListFormat::Csv, "1,\"Warfarin", "a quoted field is never closed"},
        {ListFormat::Csv, "1,\"Warfarin\"x", "text after the closing quote of field 2"},
        {ListFormat::Csv, "1,Warf\xE9rin", "text that is not UTF-8"},
        {ListFormat::JsonLines, "[1, 2]", "not a JSON object"},
        {ListFormat::JsonLines, "{\"drugs\": []}", "no \"id\""},
        {ListFormat::JsonLines, "{\"id\": 1}", "no \"drugs\""},
        {ListFormat::JsonLines, "{\"id\": 1, \"drugs\": \"Warfarin\"}", "\"drugs\" is not a list of strings"},
        {ListFormat::JsonLines, "{\"id\": 1, \"drugs\": [\"Warfarin\", 2]}", "\"drugs\" is not a list of strings"},
        {ListFormat::JsonLines, "{\"id\": 1, \"id\": 2, \"drugs\": []}", "\"id\" is given twice"},
        {ListFormat::JsonLines, "{\"id\": 1, \"drugs\": []} x", "text after the object"},
        {ListFormat::JsonLines, "{\"id\": 01, \"drugs\": []}", "no ',' or '}' after a member"},
        {ListFormat::JsonLines, "{\"id\": tru, \"drugs\": []}", "not a JSON value"},
        {ListFormat::JsonLines, "{\"id\": \"a\xFF\", \"drugs\": []}", "text that is not UTF-8"},
        {ListFormat::JsonLines, "{\"id\": \"\\ud800\", \"drugs\": []}", "a lone surrogate escape in a string"},
        {ListFormat::JsonLines, "{\"id\": \"\\q\", \"drugs\": []}", "a bad escape in a string"},
        {ListFormat::JsonLines, "{\"id\": \"a", "a string is never closed"},
        {ListFormat::JsonLines, (std::string(100, '[') + std::string(100, ']')).c_str(), "not a JSON object"},
    };
    for (const auto& c : cases) {
        MedicationList list;
        EXPECT_FALSE(ParseListRecord(c.format, columns, c.record, list, error)) << c.record;
        EXPECT_EQ(error, c.reason) << c.record;
    }
    // The brackets are balanced, so it is their depth of 100 inside a member's value that is
    // refused.
    const std::string deep = "{\"id\": " + std::string(100, '[') + std::string(100, ']') + ", \"drugs\": []}";
    MedicationList list;
    EXPECT_FALSE(ParseListRecord(ListFormat::JsonLines, columns, deep, list, error));
    EXPECT_EQ(error, "values nested too deeply");

    EXPECT_FALSE(ReadCsvHeader("id,medications", columns, error));
    EXPECT_EQ(error, "the header has no column \"drugs\"");
}

}  // namespace
