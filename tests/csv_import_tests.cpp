// Databases imported from plain CSV tables and exported back to them: the
// tables' syntax, their mapping to the file's tables, and analyses compared
// between databases built from different sources.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "protocol/Protocol.h"
#include "protocol/Windows1252.h"
#include "testing/DatabaseFixture.h"
#include "tools/WholeFile.h"
#include "tools/dbwriter/DatabaseWriter.h"
#include "tools/dbwriter/SourceCsv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The outcome of one import. When ok is false, error says why and file is not for use. A test can
// still look at warnings, and at source as a check of what the tables were turned into, beside the
// built bytes.
struct Imported {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    DatabaseSource source;
    std::vector<uint8_t> file;
};

// Imports the tables (items and monographs when not null) and builds the file.
Imported Import(const std::string& interactions, const char* items = nullptr, const char* monographs = nullptr)
{
    // The table names given here are the ones the importer's messages begin with, such as
    // "interactions.csv:2: column 3 (risk)", so changing a name changes the expected errors and
    // warnings of the cases below.
    CsvTables tables;
    tables.interactions = {"interactions.csv", interactions};
    // Null leaves the table out altogether, which differs from an empty string: that would be a
    // table that is present but has no header line. The same holds for the monographs, whose
    // absence makes the text column of the interactions required.
    if (items)
        tables.items = CsvTable{"items.csv", items};
    if (monographs)
        tables.monographs = CsvTable{"monographs.csv", monographs};
    Imported out;
    out.ok = ImportCsvTables(tables, "2026-05-01", out.source, out.warnings, out.error);
    // A refusal by the importer is an outcome that a case may expect, so it is only returned. A
    // source the importer accepted but the builder rejects fails the test at once. ADD_FAILURE
    // does not leave the function, so ok is cleared as well, and callers that assert on it stop
    // before they read the file.
    if (out.ok && !BuildDatabase(out.source, out.file, out.error)) {
        ADD_FAILURE() << "the imported source does not build: " << out.error;
        out.ok = false;
    }
    return out;
}

std::string Utf8Name(const char* bytes)
{
    // A std::string must not be built from a null pointer, so null becomes an empty name and
    // callers can pass on the view's lookups directly.
    return Windows1252ToUtf8(bytes ? bytes : "");
}

// A monograph as a reader knows it: the heading that opens it, else its whole text.
std::string MonographLabel(const std::string& html)
{
    // For "<h3>Bleeding</h3>\n<p>t</p>" the closing tag is found at 12, and the 8 characters from
    // position 4 give "Bleeding". Entities stay escaped, so a title with quotes is expected as
    // &quot; in the analyses. Both conditions are needed: a text that has a heading only further
    // down, or one never closed, is returned whole.
    const size_t end = html.find("</h3>");
    return html.compare(0, 4, "<h3>") == 0 && end != std::string::npos ? html.substr(4, end - 4) : html;
}

// The analysis of the named items, a line per row: the selected item, then
// "  PARTNER RATING MONOGRAPH" for each interaction or "  none".
std::string Analyse(const DatabaseView& view, const std::vector<uint32_t>& items, bool wholeTexts = false)
{
    SelectionSet selection;
    for (const uint32_t item : items)
        selection.Add(item);
    std::vector<ResultRow> rows;
    // A function that returns a value cannot use the ASSERT macros, so a failed analysis is
    // recorded here and whatever rows there are still become text.
    EXPECT_TRUE(AnalyseSelection(view, selection, rows));
    std::string text;
    for (const ResultRow& row : rows) {
        // The kind of a row has two uses: two values mark the header and the "no interactions"
        // row, and anything else is the rating of an interaction. Both marks must therefore be
        // tested before the kind is taken as a rating.
        if (row.kind == kRowHeader) {
            text += Utf8Name(view.ItemNameBytes(row.itemNumber)) + "\n";
        } else if (row.kind == kRowNoInteractions) {
            text += "  none\n";
        } else {
            // A rating without a letter gives a zero character, which would end up as an invisible
            // byte in the text. It is written as "0", the same sign the risk column uses, so a row
            // rated 0 reads "Warfarin 0 Levels".
            const char letter = RiskLetter(row.kind);
            const std::string monograph = Utf8Name(view.MonographTextBytes(row.monographNumber));
            text += "  " + Utf8Name(view.ItemNameBytes(row.itemNumber)) + " " +
                    (letter ? std::string(1, letter) : std::string("0")) + " " +
                    (wholeTexts ? monograph : MonographLabel(monograph)) + "\n";
        }
    }
    return text;
}

// Maps names in UTF-8, as the tests spell them, to item numbers. If two items had the same name,
// the one with the higher number would stay in the map.
std::map<std::string, uint32_t> ItemsByName(const DatabaseView& view)
{
    std::map<std::string, uint32_t> items;
    for (uint32_t i = 0; i < view.ItemCount(); ++i)
        items[Utf8Name(view.ItemNameBytes(i))] = i;
    return items;
}

// The same analysis for callers that know only names, since item numbers depend on the database
// built. It opens the file afresh on each call.
std::string Analyse(const std::vector<uint8_t>& file, const std::vector<std::string>& names)
{
    // The view comes from this object, so the object has to stay in scope until the analysis at
    // the end has been made.
    GuardedDatabaseBytes database(file);
    const std::map<std::string, uint32_t> items = ItemsByName(database.View());
    std::vector<uint32_t> selection;
    for (const std::string& name : names) {
        const auto found = items.find(name);
        if (found == items.end()) {
            // A misspelt or lost item is reported by name. The empty text returned would also
            // differ from any analysis a test expects, but that difference alone would not tell
            // which name was missing.
            ADD_FAILURE() << "no item " << name;
            return {};
        }
        selection.push_back(found->second);
    }
    return Analyse(database.View(), selection);
}

// Every item's name, code, generic equivalent and rating, and the analysis of
// every pair of items, monographs by their whole text: what a user of the
// database can see, whatever the numbers of entities, categories and monographs.
std::vector<std::string> EverythingShown(const std::vector<uint8_t>& file)
{
    // The entries are in item number order and are later compared by position, so two databases
    // only match if they number their items alike. The numbers themselves are not written, and
    // neither are those of monographs, whose text stands in for them.
    GuardedDatabaseBytes database(file);
    const DatabaseView& view = database.View();
    std::vector<std::string> shown;
    for (uint32_t i = 0; i < view.ItemCount(); ++i) {
        const ItemRecord* item = view.ItemRecordAt(i);
        // Starts as the item itself, so an item for which the lookup sets nothing is shown as its
        // own generic, as in "Diclofenac gel code DICLGEL generic Diclofenac gel rating 5".
        uint32_t generic = i;
        view.FindGenericEquivalent(i, &generic);
        // The code is a field of fixed size, and a code that fills it leaves no room for a
        // terminating zero. strnlen stops at kCodeSize, so such a code is read whole and not
        // beyond, while "WARF" is cut at its first zero byte.
        shown.push_back(Utf8Name(view.ItemNameBytes(i)) + " code " +
                        std::string(reinterpret_cast<const char*>(item->code), strnlen(reinterpret_cast<const char*>(item->code), kCodeSize)) +
                        " generic " + Utf8Name(view.ItemNameBytes(generic)) + " rating " +
                        std::to_string(item->riskLevel));
    }
    // Starting b after a takes each pair once, as one analysis already shows both directions: the
    // partner listed under a and the one listed under b. The work grows with the square of the
    // items: n items give n(n-1)/2 analyses.
    for (uint32_t a = 0; a < view.ItemCount(); ++a)
        for (uint32_t b = a + 1; b < view.ItemCount(); ++b)
            shown.push_back(Analyse(view, {a, b}, true));
    return shown;
}

// Where both lists differ first, or nothing.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Comparing only up to the shorter length keeps the indexes valid. If one list is the start of
    // the other, as with {x} and {x, y}, the loop finds nothing and the result is "lengths 1 and
    // 2". Reporting one difference keeps a failure readable where the lists have thousands of
    // entries.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "first:\n" + a[i] + "\nsecond:\n" + b[i];
    return a.size() == b.size() ? std::string() : "lengths " + std::to_string(a.size()) + " and " +
                                                      std::to_string(b.size());
}

// The way back and forth: file to source, source to tables, tables to a second file. Warnings of
// the export go to the parameter and those of the second import into the result, so a test can
// check them apart.
Imported ImportExported(const std::vector<uint8_t>& file, std::vector<std::string>& exportWarnings)
{
    DatabaseSource source;
    std::string error;
    EXPECT_TRUE(ReadDatabase(file, source, error)) << error;
    CsvTables tables;
    EXPECT_TRUE(ExportCsvTables(source, tables, exportWarnings, error)) << error;
    // Both optional tables are dereferenced, so this relies on the export setting them even if
    // they have no rows. Going through c_str() would cut a table at a zero byte. The exported
    // texts start with a byte-order mark, which the import has to skip for the header to be
    // recognised.
    return Import(tables.interactions.text, tables.items->text.c_str(), tables.monographs->text.c_str());
}

// Shared by the cases on classes, brands and exclusions. Coumadin has no class of its own and
// names Warfarin by its code, so whatever it shows for Anticoagulants reaches it through its
// generic. Three items share NSAIDs, so that excluding one or a pair leaves others to show the
// interaction. Adding an item or a class here changes the expected analyses of those cases.
const char kClassItems[] =
    "name,code,generic,classes\n"
    "Warfarin,WARF,,Anticoagulants\n"
    "Coumadin,COUM,WARF,\n"
    "Ibuprofen,IBU,,NSAIDs\n"
    "Naproxen,NAPR,,NSAIDs\n"
    "Diclofenac gel,DICLGEL,,NSAIDs\n";

// A case is of one of two sorts. With an error it must be refused, and its last three fields are
// left out; without one it must import, give exactly the listed number of warnings, and show the
// given analysis for its selection. Leaving warnings empty is therefore itself a check that there
// are none.
TEST(CsvImport, TablesAndWhatTheirAnalysesShow)
{
    struct Case {
        const char* name;
        std::string interactions;
        const char* items;
        const char* monographs;
        std::string error;                  // the message when refused; empty: imported
        std::vector<std::string> warnings = {};  // the start of each warning
        // Names of the items to analyse, in any order. Each must exist in the built database, also
        // when it comes only from the interactions table.
        std::vector<std::string> selection = {};
        std::string analysis = {};
    } cases[] = {
        {"quoted fields hold commas, doubled quotes and line breaks",
         "a,b,risk,title,text\n"
         "Warfarin,\"Ibuprofen, oral\",D,\"The \"\"NSAID\"\" effect\",\"Bleeding,\nwatch.\"\n",
         nullptr, nullptr, "", {}, {"Warfarin", "Ibuprofen, oral"},
         "Ibuprofen, oral\n  Warfarin D The &quot;NSAID&quot; effect\nWarfarin\n  Ibuprofen, oral D The &quot;NSAID&quot; effect\n"},
        {"byte-order mark, CR LF and a last line without its end",
         "\xEF\xBB\xBF" "a,b,risk,title,text\r\nWarfarin,Aspirin,X,Bleeding,t\r\n\r\nWarfarin,Fluconazole,0,Levels,t",
         nullptr, nullptr, "", {}, {"Warfarin", "Aspirin", "Fluconazole"},
         "Aspirin\n  Warfarin X Bleeding\nFluconazole\n  Warfarin 0 Levels\n"
         "Warfarin\n  Aspirin X Bleeding\n  Fluconazole 0 Levels\n"},
        {"columns in any order, names in any case, blanks around cells",
         "Title, RISK ,b,a,Text,direction\n Bleeding , Major ,Aspirin , Warfarin,t,\n", nullptr, nullptr, "", {},
         {"Warfarin", "Aspirin"}, "Aspirin\n  Warfarin D Bleeding\nWarfarin\n  Aspirin D Bleeding\n"},
        {"rating words and letters, case ignored",
         "a,b,risk,title,text\nA1,B1,contraindicated,T1,t\nA2,B2,None Known,T2,t\nA3,B3,c,T3,t\n", nullptr,
         nullptr, "", {}, {"A1", "A2", "A3", "B1", "B2", "B3"},
         "A1\n  B1 X T1\nA2\n  B2 A T2\nA3\n  B3 C T3\nB1\n  A1 X T1\nB2\n  A2 A T2\nB3\n  A3 C T3\n"},
        {"missing column", "a,b,title,text\nWarfarin,Aspirin,T,t\n", nullptr, nullptr,
         "interactions.csv:1: missing column \"risk\""},
        {"text required without a monographs table", "a,b,risk,title\nWarfarin,Aspirin,X,T\n", nullptr, nullptr,
         "interactions.csv:1: missing column \"text\""},
        {"unknown column refused by name", "a,b,risk,title,text,severity\nWarfarin,Aspirin,X,T,t,high\n", nullptr,
         nullptr, "interactions.csv:1: column 6: unknown column \"severity\" (the columns are a, b, risk, title, text, direction)"},
        {"unknown rating word", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\nWarfarin,Heparin,severe,U,t\n",
         nullptr, nullptr, "interactions.csv:3: column 3 (risk): unknown rating \"severe\""},
        {"an item's rating is no interaction's", "a,b,risk,title,text\nWarfarin,Aspirin,6,T,t\n", nullptr, nullptr,
         "interactions.csv:2: column 3 (risk): unknown rating \"6\""},
        {"unknown direction", "a,b,risk,title,text,direction\nWarfarin,Aspirin,X,T,t,one-way\n", nullptr, nullptr,
         "interactions.csv:2: column 6 (direction): the direction is \"both\" or \"a-to-b\", not \"one-way\""},
        {"quote never closed, named at the line it opens",
         "a,b,risk,title,text\nWarfarin,Aspirin,X,T,\"t\n\nmore\n", nullptr, nullptr,
         "interactions.csv:2: column 5: the quote that opens this field is never closed"},
        {"quote inside an unquoted field", "a,b,risk,title,text\nWarfarin,As\"pirin,X,T,t\n", nullptr, nullptr,
         "interactions.csv:2: column 2: a quote inside a field that does not start with one"},
        {"a record with a field too many", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t,extra\n", nullptr, nullptr,
         "interactions.csv:2: 6 fields where the header names 5"},
        {"line numbers count the lines inside quoted fields",
         "a,b,risk,title,text\nWarfarin,Aspirin,X,T,\"one\ntwo\"\nWarfarin,Aspirin,X,T,\"t\"x\n", nullptr, nullptr,
         "interactions.csv:4: column 5: text follows the closing quote"},
        {"a character Windows-1252 cannot hold", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\nWarfarin\xE2\x86\x92,Aspirin,X,T,t\n",
         nullptr, nullptr, "interactions.csv:3: column 1 (a): character U+2192 '\xE2\x86\x92' is not in the Windows-1252 code page"},
        {"a table saved in Windows-1252 rather than UTF-8", "a,b,risk,title,text\nCr\xE8me,Aspirin,X,T,t\n", nullptr,
         nullptr, "interactions.csv:2: column 1 (a): malformed UTF-8 (save the table as CSV in UTF-8)"},
        {"Windows-1252 text outside ASCII is kept",
         "a,b,risk,title,text\nCr\xC3\xA8me Dou\xC3\xA7" "alis,Aspirin,B,\xE2\x82\xAC T,t\n", nullptr, nullptr, "",
         {}, {"Aspirin", "Cr\xC3\xA8me Dou\xC3\xA7" "alis"},
         "Aspirin\n  Cr\xC3\xA8me Dou\xC3\xA7" "alis B \xE2\x82\xAC T\nCr\xC3\xA8me Dou\xC3\xA7" "alis\n  Aspirin B \xE2\x82\xAC T\n"},
        {"same pair under the same title with two ratings",
         "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\nAspirin,Warfarin,D,T,\n", nullptr, nullptr,
         "interactions.csv:3: column 3 (risk): \"Aspirin\" and \"Warfarin\" under \"T\" are rated D here and X at interactions.csv:2"},
        {"same pair stated twice alike",
         "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\nAspirin,Warfarin,X,T,\n", nullptr, nullptr, "",
         {"interactions.csv:3: \"Aspirin\" and \"Warfarin\" under \"T\" are stated again as at interactions.csv:2"},
         {"Warfarin", "Aspirin"}, "Aspirin\n  Warfarin X T\nWarfarin\n  Aspirin X T\n"},
        {"same pair under two titles with two ratings",
         "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\nAspirin,Warfarin,D,U,u\n", nullptr, nullptr, "",
         {"interactions.csv:3: \"Aspirin\" and \"Warfarin\" are rated D here and X at interactions.csv:2"},
         {"Warfarin", "Aspirin"}, "Aspirin\n  Warfarin X T\n  Warfarin D U\nWarfarin\n  Aspirin X T\n  Aspirin D U\n"},
        {"one-sided entry: listed in b's results only",
         "a,b,risk,title,text,direction\nAntacid,Ciprofloxacin,C,Absorption,t,a-to-b\n", nullptr, nullptr, "", {},
         {"Antacid", "Ciprofloxacin"}, "Antacid\n  none\nCiprofloxacin\n  Antacid C Absorption\n"},
        {"a class reaches every item in it, a brand its generic's interactions",
         "a,b,risk,title,text\nAnticoagulants,NSAIDs,D,Bleeding,t\n", kClassItems, nullptr, "", {},
         {"Coumadin", "Ibuprofen", "Naproxen", "Warfarin"},
         "Coumadin\n  Ibuprofen D Bleeding\n  Naproxen D Bleeding\nIbuprofen\n  Coumadin D Bleeding\n"
         "  Warfarin D Bleeding\nNaproxen\n  Coumadin D Bleeding\n  Warfarin D Bleeding\n"
         "Warfarin\n  Ibuprofen D Bleeding\n  Naproxen D Bleeding\n"},
        {"an item named in an interaction is the item, not its classes",
         "a,b,risk,title,text\nWarfarin,Naproxen,C,Levels,t\n", kClassItems, nullptr, "", {},
         {"Ibuprofen", "Naproxen", "Warfarin"},
         "Ibuprofen\n  none\nNaproxen\n  Warfarin C Levels\nWarfarin\n  Naproxen C Levels\n"},
        {"generic named by its name", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\n",
         "name,generic\nWarfarin,\nCoumadin,Warfarin\nAspirin,\n", nullptr, "", {}, {"Aspirin", "Coumadin", "Warfarin"},
         "Aspirin\n  Coumadin X T\n  Warfarin X T\nCoumadin\n  Aspirin X T\nWarfarin\n  Aspirin X T\n"},
        {"generic of no item", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\n", "name,code,generic\nCoumadin,COUM,WARX\n",
         nullptr, "items.csv:2: column 3 (generic): \"WARX\" is the code or name of no item"},
        {"unknown class: a name neither item nor class is warned and taken as an item",
         "a,b,risk,title,text\nAnticoagulants,NSAIDS,D,Bleeding,t\n", kClassItems, nullptr, "",
         {"interactions.csv:2: column 2 (b): \"NSAIDS\" is neither an item nor a class of the items table; it is taken as an item"},
         {"NSAIDS", "Ibuprofen", "Warfarin"},
         "Ibuprofen\n  none\nNSAIDS\n  Warfarin D Bleeding\nWarfarin\n  NSAIDS D Bleeding\n"},
        {"excluded items", "a,b,risk,title\nNSAIDs,Anticoagulants,D,Bleeding\n", kClassItems,
         "title,text,excluded_items\nBleeding,t,Diclofenac gel; Coumadin\n", "", {},
         {"Coumadin", "Diclofenac gel", "Ibuprofen", "Warfarin"},
         "Coumadin\n  none\nDiclofenac gel\n  none\nIbuprofen\n  Warfarin D Bleeding\nWarfarin\n  Ibuprofen D Bleeding\n"},
        {"an excluded generic takes its brand with it", "a,b,risk,title\nNSAIDs,Anticoagulants,D,Bleeding\n",
         kClassItems, "title,text,excluded_items\nBleeding,t,Warfarin\n", "", {}, {"Coumadin", "Ibuprofen"},
         "Coumadin\n  none\nIbuprofen\n  none\n"},
        {"excluded pair, and the pairs of its brands",
         "a,b,risk,title\nNSAIDs,Anticoagulants,D,Bleeding\n", kClassItems,
         "title,text,excluded_pairs\nBleeding,t,Ibuprofen + Warfarin\n", "", {},
         {"Coumadin", "Ibuprofen", "Naproxen"},
         "Coumadin\n  Naproxen D Bleeding\nIbuprofen\n  none\nNaproxen\n  Coumadin D Bleeding\n"},
        {"excluded pair naming no item", "a,b,risk,title\nNSAIDs,Anticoagulants,D,Bleeding\n", kClassItems,
         "title,text,excluded_pairs\nBleeding,t,Ibuprofen+NSAIDs\n",
         "monographs.csv:2: column 3 (excluded_pairs): \"Ibuprofen+NSAIDs\" is not two item names joined by '+'"},
        {"an item rated 6 takes part in nothing", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\n",
         "name,risk\nAspirin,6\nWarfarin,\n", nullptr, "", {}, {"Aspirin", "Warfarin"}, "Aspirin\n  none\nWarfarin\n  none\n"},
        {"two items given one code", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\n",
         "name,code\nWarfarin,WARF\nCoumadin,WARF\n", nullptr,
         "items.csv:3: column 2 (code): the code \"WARF\", is also the code of \"Warfarin\" (items.csv:2); give one of them a code of its own in the items table"},
        {"a code longer than 8 bytes", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\n",
         "name,code\nWarfarin,WARFARIN1\n", nullptr, "items.csv:2: column 2 (code): the code \"WARFARIN1\" is longer than 8 bytes"},
        {"an item named twice", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\n", "name\nWarfarin\nAspirin\nWarfarin\n",
         nullptr, "items.csv:4: column 1 (name): \"Warfarin\" is also named at items.csv:2"},
        {"a title given two texts", "a,b,risk,title,text\nWarfarin,Aspirin,X,T,one\nWarfarin,Heparin,X,T,two\n",
         nullptr, nullptr, "interactions.csv:3: column 5 (text): the text of \"T\" differs from the one at interactions.csv:2: column 5 (text)"},
        {"a title without a text", "a,b,risk,title\nWarfarin,Aspirin,X,T\n", nullptr, "title,text\nU,u\n",
         "interactions.csv:2: \"T\" has no text: give it in the text column or the monographs table"},
        {"a monograph no interaction names", "a,b,risk,title\nWarfarin,Aspirin,X,T\n", nullptr,
         "title,text\nT,t\nU,u\n", "", {"monographs.csv:3: no interaction names \"U\""}, {"Warfarin", "Aspirin"},
         "Aspirin\n  Warfarin X T\nWarfarin\n  Aspirin X T\n"},
        {"an empty table", "", nullptr, nullptr, "interactions.csv: the table is empty; its first line must name the columns"},
        {"a header and no rows", "a,b,risk,title,text\n", nullptr, nullptr, "interactions.csv: the tables name no item"},
    };
    for (const Case& c : cases) {
        // All cases share the same checks, so the name has to be attached to each failure to tell
        // which case it belongs to.
        SCOPED_TRACE(c.name);
        const Imported imported = Import(c.interactions, c.items, c.monographs);
        if (!c.error.empty()) {
            EXPECT_FALSE(imported.ok);
            // Only the start is compared, so a case can leave out the tail of a message, as those
            // for unknown ratings may. An actual message shorter than the expected one is returned
            // whole by substr and so still differs.
            EXPECT_EQ(imported.error.substr(0, c.error.size()), c.error);
            // A refused import has no built file to analyse, so the checks below must not be
            // reached.
            continue;
        }
        // Ends the whole test, not just this case, because the analysis below would otherwise open
        // an unusable file. Cases after it are then not run.
        ASSERT_TRUE(imported.ok) << imported.error;
        std::vector<std::string> warningStarts = imported.warnings;
        // Each warning is cut to the length of the expected start. The minimum matters: resize
        // would otherwise pad a shorter warning with zero characters. Warnings beyond the expected
        // ones stay uncut, and a missing one leaves the vector shorter, so either still fails the
        // comparison.
        for (size_t i = 0; i < warningStarts.size() && i < c.warnings.size(); ++i)
            warningStarts[i].resize(std::min(warningStarts[i].size(), c.warnings[i].size()));
        EXPECT_EQ(warningStarts, c.warnings);
        EXPECT_EQ(Analyse(imported.file, c.selection), c.analysis);
    }
}

// The first character of the text decides. With '<' the text is taken as HTML, unchanged and
// without the title. Otherwise the title becomes an <h3> heading, a single line break becomes
// <br>, and blank lines, one or several, separate paragraphs. A leading space is enough to make a
// text plain, so its tags are then escaped.
TEST(CsvImport, MonographTextsAreHtmlUnderTheirTitle)
{
    const struct {
        const char* title;
        const char* text;
        const char* html;
    } cases[] = {
        {"A & B", "Effect: <more>.\nSecond line.\n\n\nManagement.",
         "<h3>A &amp; B</h3>\n<p>Effect: &lt;more&gt;.<br>\nSecond line.</p>\n<p>Management.</p>"},
        {"T", "<p>Given as <b>HTML</b>.</p>", "<p>Given as <b>HTML</b>.</p>"},
        {"T", " <p>not HTML: it does not start with a tag", "<h3>T</h3>\n<p> &lt;p&gt;not HTML: it does not start with a tag</p>"},
        // Escaped as the report escapes: control characters but tab, which HTML has no place for, left out.
        {"\"T\"\x01", "a\x02\tb \"q\"", "<h3>&quot;T&quot;</h3>\n<p>a\tb &quot;q&quot;</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonographHtml(c.title, c.text), c.html) << c.text;
}

TEST(CsvImport, DerivedCodesStayAcrossImports)
{
    // No items table here, so all three codes are derived. The second import names Warfarin and
    // Aspirin in another order, among other items and beside an items table: none of this may
    // change their codes.
    const Imported first = Import("a,b,risk,title,text\nWarfarin,Aspirin,X,T,t\nWarfarin,Heparin,D,U,u\n");
    const Imported second = Import("a,b,risk,title,text\nAlteplase,Heparin,D,V,v\nAspirin,Warfarin,X,T,t\n",
                                   "name,code\nHeparin,HEP\nAlteplase,\n");
    ASSERT_TRUE(first.ok && second.ok) << first.error << second.error;
    std::map<std::string, std::string> firstCodes, secondCodes;
    for (const SourceItem& item : first.source.items)
        firstCodes[item.name] = item.code;
    for (const SourceItem& item : second.source.items)
        secondCodes[item.name] = item.code;
    // Has to come before the lookups with [], which add an empty entry for a name that is missing
    // and would so change the count.
    EXPECT_EQ(firstCodes.size(), 3u);
    for (const char* name : {"Warfarin", "Aspirin"}) {
        EXPECT_EQ(firstCodes[name], secondCodes[name]) << name;
        // The code follows from the name alone, without the rest of the tables. At 8 bytes it uses
        // the full length allowed for a code.
        EXPECT_EQ(firstCodes[name], DerivedItemCode(name));
        EXPECT_EQ(firstCodes[name].size(), 8u);
    }
    // A code given in the items table takes precedence over the derived one.
    EXPECT_EQ(secondCodes["Heparin"], "HEP");
    EXPECT_NE(firstCodes["Warfarin"], firstCodes["Aspirin"]);
    // Case counts in a name, so two items that differ only in case do not share a code, which the
    // import would refuse.
    EXPECT_NE(DerivedItemCode("Warfarin"), DerivedItemCode("warfarin"));
}

// Import, export, import again: the second database shows what the first shows.
TEST(CsvImport, ExportedTablesImportToTheSameAnalyses)
{
    // Has no text column, so every title needs its row in the monographs table. The rows cover a
    // class against a class, an item against an item, a one-sided entry, and a class against
    // itself, which pairs its own members.
    const char interactions[] =
        "a,b,risk,title,direction\n"
        "Anticoagulants,NSAIDs,D,Bleeding,\n"
        "Warfarin,Fluconazole,0,Levels,both\n"
        "Antacid,Ciprofloxacin,C,Absorption,a-to-b\n"
        "QT drugs,QT drugs,X,QT,\n";
    // Holds what an export could lose: a name with a comma, which needs quotes; items without a
    // code, whose derived codes must come back the same; an item with two classes; one with a
    // rating of its own; and Simeticone, which no interaction reaches.
    const char items[] =
        "name,code,generic,classes,risk\n"
        "Warfarin,WARF,,Anticoagulants,\n"
        "Coumadin,COUM,WARF,,\n"
        "Ibuprofen,IBU,,NSAIDs,\n"
        "Naproxen,,,NSAIDs,\n"
        "Diclofenac gel,DICLGEL,,NSAIDs,A\n"
        "\"Fluconazole, oral\",FLUC,,QT drugs; Azoles,\n"
        "Fluconazole,,FLUC,,\n"
        "Sotalol,SOTA,,QT drugs,\n"
        "Simeticone,SIMET,,,\n"
        "Antacid,ANTAC,,,\n"
        "Ciprofloxacin,CIPRO,,,\n";
    // One text is HTML already and the others are plain, which the first import turns into HTML;
    // the export then writes that HTML, and the second import has to leave it as it is. The
    // excluded pairs are written with and without blanks around the '+'.
    const char monographs[] =
        "title,text,excluded_items,excluded_pairs\n"
        "Bleeding,\"<h3>Bleeding</h3>\n<p>Watch &amp; wait.</p>\",Diclofenac gel,Naproxen + Coumadin\n"
        "Levels,\"Levels rise.\n\nCheck INR.\",,\n"
        "Absorption,Take apart.,,\n"
        "QT,Prolonged QT.,,\"Sotalol+Fluconazole, oral\"\n";
    const Imported first = Import(interactions, items, monographs);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_TRUE(first.warnings.empty());
    std::vector<std::string> exportWarnings;
    const Imported second = ImportExported(first.file, exportWarnings);
    ASSERT_TRUE(second.ok) << second.error;
    // The message is evaluated only when the check fails, that is when the list is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(exportWarnings.empty()) << exportWarnings.front();
    EXPECT_TRUE(second.warnings.empty()) << second.warnings.front();
    const std::vector<std::string> shown = EverythingShown(first.file);
    EXPECT_EQ(FirstDifference(shown, EverythingShown(second.file)), "");
    // The tables themselves hold what was imported.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Diclofenac gel code DICLGEL generic Diclofenac gel rating 5"),
              shown.end());
    // Comparing both databases cannot notice a rule that is lost in both, so the first is also
    // checked against fixed text. Coumadin and Naproxen are an excluded pair, as are Sotalol and
    // "Fluconazole, oral". Warfarin's interaction names the brand Fluconazole and does not pass to
    // its generic, so Coumadin shows none with "Fluconazole, oral".
    EXPECT_EQ(Analyse(first.file, {"Antacid", "Ciprofloxacin", "Coumadin", "Naproxen", "Sotalol", "Fluconazole, oral"}),
              "Antacid\n  none\nCiprofloxacin\n  Antacid C Absorption\nCoumadin\n  none\n"
              "Fluconazole, oral\n  none\nNaproxen\n  none\nSotalol\n  none\n");
}

// What the tables cannot say of a file is named, and the rest written as it reads.
TEST(CsvExport, WritesTheTablesAndWarnsOfWhatTheyCannotSay)
{
    // Coumadin's entity lacks its generic's category; Nobody holds no item;
    // the monograph's text is not HTML; Warfarin's rating comes from the entry with Nobody.
    const std::vector<uint8_t> file = BuildTestDatabase(R"({"updated": "2026-01-01",
      "items": [{"name": "Warfarin", "code": "WARF", "entity": "w"},
                {"name": "Coumadin", "code": "COUM", "generic": "WARF", "entity": "c"},
                {"name": "Aspirin", "code": "ASA", "entity": "a"}],
      "entities": [{"id": "w", "categories": ["Anticoagulants"]}, {"id": "c", "categories": []},
                   {"id": "a", "categories": ["Salicylates"]}],
      "categories": [
        {"name": "Anticoagulants", "interactions": [{"with": "Salicylates", "monograph": "m", "risk": "D"},
                                                   {"with": "Nobody", "monograph": "m", "risk": "X"}]},
        {"name": "Salicylates", "interactions": [{"with": "Anticoagulants", "monograph": "m", "risk": "D"}]},
        {"name": "Nobody", "interactions": []}],
      "monographs": [{"id": "m", "text": "plain, \"quoted\"\nsecond line", "excludedEntities": ["c"]}]})");
    DatabaseSource source;
    std::string error;
    ASSERT_TRUE(ReadDatabase(file, source, error)) << error;
    CsvTables tables;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ExportCsvTables(source, tables, warnings, error)) << error;
    // The entry stands in both categories of the file but gives one row, with the direction
    // "both". The category without items gets no row. The monograph has no heading to take a title
    // from, so it is given a numbered one, which the monographs table repeats to join the two.
    EXPECT_EQ(tables.interactions.text,
              "\xEF\xBB\xBF" "a,b,risk,title,direction\r\nAnticoagulants,Salicylates,D,Monograph 1,both\r\n");
    // Rows are sorted by name, not in the order of the source. Aspirin's rating is left blank
    // because it follows from its interaction rated D; Warfarin's X does not follow from the rows
    // written, so it has to be stated.
    EXPECT_EQ(tables.items->text, "\xEF\xBB\xBF" "name,code,generic,classes,risk\r\nAspirin,ASA,,Salicylates,\r\n"
                                  "Coumadin,COUM,WARF,,\r\nWarfarin,WARF,,Anticoagulants,X\r\n");
    // Quotes are doubled and the line break inside the text is written as CR LF like the ends of
    // the rows. The excluded entity is written as the item it holds, Coumadin.
    EXPECT_EQ(tables.monographs->text, "\xEF\xBB\xBF" "title,text,excluded_items,excluded_pairs\r\n"
                                       "Monograph 1,\"plain, \"\"quoted\"\"\r\nsecond line\",Coumadin,\r\n");
    // Compared in full and in order, so a further warning, for instance on the category left out,
    // would fail here.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "monographs.csv: the text of \"Monograph 1\" does not start with '<'; imported again, it "
                            "reads as plain text",
                            "items.csv: \"Coumadin\" lacks classes or exclusions of its generic \"Warfarin\"; "
                            "imported again, it takes them"}));
}

std::string ReadHostFile(const std::string& path)
{
    std::string bytes;
    // The path is an absolute one of the host, whose root Wine shows as drive Z:. Widening it
    // character by character is right for ASCII paths only. A failed read is recorded, and the
    // test goes on with what was read.
    if (!ReadWholeFile(L"Z:" + std::wstring(path.begin(), path.end()), bytes))
        ADD_FAILURE() << "cannot read " << path;
    return bytes;
}

// The demonstration database's two sources, the JSON one and the CSV tables, show the same.
TEST(CsvImport, DemonstrationTablesShowWhatTheJsonSourceShows)
{
    // Set by the build. It must be absolute, since it is put directly after the drive letter.
    const std::string directory = DEMO_SOURCE_DIR;
    const std::vector<uint8_t> fromJson = BuildTestDatabase(ReadHostFile(directory + "/interactions.json"));
    const std::string items = ReadHostFile(directory + "/items.csv");
    const std::string monographs = ReadHostFile(directory + "/monographs.csv");
    const Imported fromCsv = Import(ReadHostFile(directory + "/interactions.csv"), items.c_str(), monographs.c_str());
    ASSERT_TRUE(fromCsv.ok) << fromCsv.error;
    EXPECT_TRUE(fromCsv.warnings.empty()) << fromCsv.warnings.front();
    // Codes and ratings are part of what is compared, as are whole monograph texts. A change to
    // one of the two sources that shows in any of these has to be made in the other too.
    const std::vector<std::string> shown = EverythingShown(fromJson);
    // Guards against two empty or nearly empty databases passing as equal. The list has one entry
    // per item and one per pair: 142 + 142 * 141 / 2 = 10,153.
    EXPECT_GT(shown.size(), 10000u);  // 142 items and their 10,011 pairs
    EXPECT_EQ(FirstDifference(shown, EverythingShown(fromCsv.file)), "");
}

}  // namespace
