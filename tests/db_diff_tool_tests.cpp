// interact-db diff run as a user runs it: two databases imported from CSV
// tables with known differences, in each output format; identical files;
// files and command lines it cannot use.
#include "testing/DatabaseFixture.h"
#include "testing/ToolRun.h"
#include "tools/dbwriter/DatabaseWriter.h"
#include "tools/dbwriter/SourceCsv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// The empty wide literal in front makes the joined literal wide when the macro expands to a plain
// one.
const std::wstring kInteractDb = HostPath(L"" INTERACT_DB_EXE_PATH);

// A formulary's tables before and after a release: Ketoconazole added with a
// rule of its own, Aspirin and its rule gone, Ibuprofen renamed, Jantoven made
// a brand of Warfarin, Warfarin + fluconazole re-rated to the unlettered
// code, the bleeding monograph rewritten; Simvastatin + fluconazole stays.
const char kOlderItems[] =
    "name,code,generic,classes\n"
    "Warfarin,WARF,,Anticoagulants\n"
    "Coumadin,COUM,WARF,\n"
    "Jantoven,JANT,,Anticoagulants\n"
    "Ibuprofen,IBU,,NSAIDs\n"
    "Naproxen,NAPR,,NSAIDs\n"
    "Aspirin,ASA,,Salicylates\n"
    "Fluconazole,FLUC,,\n"
    "Simvastatin,SIMV,,\n";
// Columns a and b take a class or a single item: "Warfarin" stands for the item and its brands,
// and becomes a category of that name. Each row gives two rules, one in each direction, so one row
// gone counts as 2 removed.
const char kOlderInteractions[] =
    "a,b,risk,title,text\n"
    "Anticoagulants,NSAIDs,D,Oral anticoagulants + NSAIDs,Bleeding risk rises.\n"
    "Warfarin,Fluconazole,D,Warfarin + fluconazole,Warfarin levels rise.\n"
    "Anticoagulants,Salicylates,C,Anticoagulants + salicylates,Watch for bruising.\n"
    "Simvastatin,Fluconazole,C,Simvastatin + fluconazole,Muscle pain.\n";
// Ibuprofen 400 keeps the code IBU, which makes it a rename. Jantoven has no class of its own any
// more but stays among the Anticoagulants through its generic WARF, as Coumadin does in both
// tables.
const char kNewerItems[] =
    "name,code,generic,classes\n"
    "Warfarin,WARF,,Anticoagulants\n"
    "Coumadin,COUM,WARF,\n"
    "Jantoven,JANT,WARF,\n"
    "Ibuprofen 400,IBU,,NSAIDs\n"
    "Naproxen,NAPR,,NSAIDs\n"
    "Fluconazole,FLUC,,\n"
    "Ketoconazole,KETO,,\n"
    "Simvastatin,SIMV,,\n";
// "major" is read as the rating D. The first row is therefore not re-rated against the older
// table, and just its monograph, with a new text under the same title, counts as changed.
const char kNewerInteractions[] =
    "a,b,risk,title,text\n"
    "Anticoagulants,NSAIDs,major,Oral anticoagulants + NSAIDs,Bleeding risk rises sharply.\n"
    "Warfarin,Fluconazole,0,Warfarin + fluconazole,Warfarin levels rise.\n"
    "Simvastatin,Fluconazole,C,Simvastatin + fluconazole,Muscle pain.\n"
    "Simvastatin,Ketoconazole,X,Simvastatin + ketoconazole,Muscle damage.\n";

// Takes CSV text through the same two steps for both files: the import into a source, then the
// writing of the database. Mind the order of the parameters: both are plain strings, so swapped
// arguments would still compile.
std::vector<uint8_t> Imported(const char* interactions, const char* items)
{
    CsvTables tables;
    tables.interactions = {kInteractionsTable, interactions};
    tables.items = CsvTable{kItemsTable, items};
    DatabaseSource source;
    std::vector<std::string> warnings;
    std::string error;
    std::vector<uint8_t> file;
    // The fixed date makes two imports of the same tables comparable; the test of identical
    // databases imports the older tables twice.
    EXPECT_TRUE(ImportCsvTables(tables, "2026-05-01", source, warnings, error)) << error;
    // A warning fails the test too, since the expected differences hold just for tables that were
    // taken over without remarks.
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(BuildDatabase(source, file, error)) << error;
    return file;
}

// Makes a command line printable in a failure message. Each wide character is cut to one byte,
// which is enough for the ASCII arguments used here; the text must end in a NUL.
std::string Narrow(const wchar_t* text)
{
    return std::string(text, text + wcslen(text));
}

// Gives each test its own pair of databases. GoogleTest creates a new fixture object for every
// test, so files that one test adds, such as again.orv, don't belong to the next test's fixture.
class DiffCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // old.orv and new.orv are the names in the command lines below; a change here has to be
        // made there as well.
        device_.WriteFile(L"old.orv", Imported(kOlderInteractions, kOlderItems));
        device_.WriteFile(L"new.orv", Imported(kNewerInteractions, kNewerItems));
    }

    // A member, not a local of SetUp(), so that it lives as long as the test that runs the tool on
    // its files.
    TestDevice device_;
};

// Written without a line end, which the comparisons add. The rules come in pairs: Ketoconazole's
// one new row is 2 added, the one row of Aspirin's class is 2 removed.
constexpr char kSummary[] =
    "items: 1 added, 1 removed, 1 renamed, 1 with another generic; "
    "rules: 2 added, 2 removed, 2 re-rated, 2 with a changed monograph";

// Runs the same comparison in JSON, text and CSV, then once more with the files swapped. The three
// forms must agree on the differences but not on where the summary goes.
TEST_F(DiffCommand, GivesTheKnownDifferencesInEachFormat)
{
    // Compared as parsed values, so the spacing and the order of keys don't matter, while the
    // order within each list does. Re-rated and rewritten rules show the newer file's items
    // ("Ibuprofen 400"), and a re-rated rule's own risk is the newer one, 0, with the older in
    // "old".
    const nlohmann::json expected = nlohmann::json::parse(R"({
      "items": {
        "added": ["Ketoconazole"],
        "removed": ["Aspirin"],
        "renamed": [{"code": "IBU", "old": "Ibuprofen", "new": "Ibuprofen 400"}],
        "generic_changed": [{"name": "Jantoven", "old": null, "new": "Warfarin"}]
      },
      "rules": {
        "added": [
          {"categories": ["Ketoconazole", "Simvastatin"], "monograph": "Simvastatin + ketoconazole",
           "risk": 1, "letter": "X", "items": [["Ketoconazole"], ["Simvastatin"]], "item_counts": [1, 1]},
          {"categories": ["Simvastatin", "Ketoconazole"], "monograph": "Simvastatin + ketoconazole",
           "risk": 1, "letter": "X", "items": [["Simvastatin"], ["Ketoconazole"]], "item_counts": [1, 1]}
        ],
        "removed": [
          {"categories": ["Anticoagulants", "Salicylates"], "monograph": "Anticoagulants + salicylates",
           "risk": 3, "letter": "C", "items": [["Coumadin", "Jantoven", "Warfarin"], ["Aspirin"]],
           "item_counts": [3, 1]},
          {"categories": ["Salicylates", "Anticoagulants"], "monograph": "Anticoagulants + salicylates",
           "risk": 3, "letter": "C", "items": [["Aspirin"], ["Coumadin", "Jantoven", "Warfarin"]],
           "item_counts": [1, 3]}
        ],
        "rerated": [
          {"categories": ["Fluconazole", "Warfarin"], "monograph": "Warfarin + fluconazole",
           "risk": 0, "letter": null, "items": [["Fluconazole"], ["Coumadin", "Jantoven", "Warfarin"]],
           "item_counts": [1, 3], "old": {"risk": 2, "letter": "D"}, "new": {"risk": 0, "letter": null}},
          {"categories": ["Warfarin", "Fluconazole"], "monograph": "Warfarin + fluconazole",
           "risk": 0, "letter": null, "items": [["Coumadin", "Jantoven", "Warfarin"], ["Fluconazole"]],
           "item_counts": [3, 1], "old": {"risk": 2, "letter": "D"}, "new": {"risk": 0, "letter": null}}
        ],
        "monograph_changed": [
          {"categories": ["Anticoagulants", "NSAIDs"], "monograph": "Oral anticoagulants + NSAIDs",
           "risk": 2, "letter": "D", "items": [["Coumadin", "Jantoven", "Warfarin"], ["Ibuprofen 400", "Naproxen"]],
           "item_counts": [3, 2]},
          {"categories": ["NSAIDs", "Anticoagulants"], "monograph": "Oral anticoagulants + NSAIDs",
           "risk": 2, "letter": "D", "items": [["Ibuprofen 400", "Naproxen"], ["Coumadin", "Jantoven", "Warfarin"]],
           "item_counts": [2, 3]}
        ]
      }})");
    // One object serves all four runs. The exact comparisons below depend on each run replacing
    // the results of the one before.
    ToolRun run;
    // ASSERT, because without a finished run there is no output to look at.
    ASSERT_TRUE(RunTool(kInteractDb, L"diff old.orv new.orv --format json", run));
    // Exit code 1 means that the databases differ; 0 is for no difference and 2 for a run that
    // failed.
    EXPECT_EQ(run.exitCode, 1u) << run.errors;
    // With exceptions turned off, output that isn't JSON parses to a discarded value, which is
    // unequal to the expected object. The test then fails with the output shown instead of ending
    // in an exception.
    EXPECT_EQ(nlohmann::json::parse(run.output, nullptr, false), expected) << run.output;
    // For JSON the summary goes to standard error, so that standard output holds nothing but the
    // document.
    EXPECT_EQ(run.errors, std::string(kSummary) + "\n");

    ASSERT_TRUE(RunTool(kInteractDb, L"diff old.orv new.orv", run));
    EXPECT_EQ(run.exitCode, 1u) << run.errors;
    // Text is the form used without --format. Its summary is the last line of the output itself,
    // so standard error stays empty.
    EXPECT_EQ(run.errors, "");
    // Warfarin + fluconazole has a new rating but the same text, so it is in the re-rated list
    // alone; the NSAID rule has a new text but the same rating, so it is in the monograph list
    // alone. Each rule is shown once from either side, with the item lists swapped.
    EXPECT_EQ(run.output,
              "Items added: 1\n"
              "  Ketoconazole\n"
              "Items removed: 1\n"
              "  Aspirin\n"
              "Items renamed: 1\n"
              "  IBU: Ibuprofen -> Ibuprofen 400\n"
              "Items with another generic: 1\n"
              "  Jantoven: itself -> Warfarin\n"
              "Rules added: 2\n"
              "  Ketoconazole -> Simvastatin: \"Simvastatin + ketoconazole\", X\n"
              "    Ketoconazole (1): Ketoconazole\n"
              "    Simvastatin (1): Simvastatin\n"
              "  Simvastatin -> Ketoconazole: \"Simvastatin + ketoconazole\", X\n"
              "    Simvastatin (1): Simvastatin\n"
              "    Ketoconazole (1): Ketoconazole\n"
              "Rules removed: 2\n"
              "  Anticoagulants -> Salicylates: \"Anticoagulants + salicylates\", C\n"
              "    Anticoagulants (3): Coumadin, Jantoven, Warfarin\n"
              "    Salicylates (1): Aspirin\n"
              "  Salicylates -> Anticoagulants: \"Anticoagulants + salicylates\", C\n"
              "    Salicylates (1): Aspirin\n"
              "    Anticoagulants (3): Coumadin, Jantoven, Warfarin\n"
              "Rules re-rated: 2\n"
              "  Fluconazole -> Warfarin: \"Warfarin + fluconazole\", D -> 0\n"
              "    Fluconazole (1): Fluconazole\n"
              "    Warfarin (3): Coumadin, Jantoven, Warfarin\n"
              "  Warfarin -> Fluconazole: \"Warfarin + fluconazole\", D -> 0\n"
              "    Warfarin (3): Coumadin, Jantoven, Warfarin\n"
              "    Fluconazole (1): Fluconazole\n"
              "Rules whose monograph changed: 2\n"
              "  Anticoagulants -> NSAIDs: \"Oral anticoagulants + NSAIDs\", D\n"
              "    Anticoagulants (3): Coumadin, Jantoven, Warfarin\n"
              "    NSAIDs (2): Ibuprofen 400, Naproxen\n"
              "  NSAIDs -> Anticoagulants: \"Oral anticoagulants + NSAIDs\", D\n"
              "    NSAIDs (2): Ibuprofen 400, Naproxen\n"
              "    Anticoagulants (3): Coumadin, Jantoven, Warfarin\n" +
                  std::string(kSummary) + "\n");

    ASSERT_TRUE(RunTool(kInteractDb, L"diff old.orv new.orv --format csv", run));
    EXPECT_EQ(run.exitCode, 1u) << run.errors;
    // As with JSON, the summary is kept out of the table.
    EXPECT_EQ(run.errors, std::string(kSummary) + "\n");
    // Rows are expected here with a bare \n. Names on one side are joined with "; ", which keeps
    // them in one field without quotes. A re-rated row has D and 0 under old and new, risk 0 and
    // an empty letter, since the unlettered rating has none.
    EXPECT_EQ(run.output,
              "kind,change,code,name,old,new,category,partner,monograph,risk,letter,items,partner_items,item_count,"
              "partner_item_count\n"
              "item,added,KETO,Ketoconazole,,,,,,,,,,,\n"
              "item,removed,ASA,Aspirin,,,,,,,,,,,\n"
              "item,renamed,IBU,Ibuprofen 400,Ibuprofen,Ibuprofen 400,,,,,,,,,\n"
              "item,generic_changed,JANT,Jantoven,,Warfarin,,,,,,,,,\n"
              "rule,added,,,,,Ketoconazole,Simvastatin,Simvastatin + ketoconazole,1,X,Ketoconazole,Simvastatin,1,1\n"
              "rule,added,,,,,Simvastatin,Ketoconazole,Simvastatin + ketoconazole,1,X,Simvastatin,Ketoconazole,1,1\n"
              "rule,removed,,,,,Anticoagulants,Salicylates,Anticoagulants + salicylates,3,C,"
              "Coumadin; Jantoven; Warfarin,Aspirin,3,1\n"
              "rule,removed,,,,,Salicylates,Anticoagulants,Anticoagulants + salicylates,3,C,"
              "Aspirin,Coumadin; Jantoven; Warfarin,1,3\n"
              "rule,rerated,,,D,0,Fluconazole,Warfarin,Warfarin + fluconazole,0,,"
              "Fluconazole,Coumadin; Jantoven; Warfarin,1,3\n"
              "rule,rerated,,,D,0,Warfarin,Fluconazole,Warfarin + fluconazole,0,,"
              "Coumadin; Jantoven; Warfarin,Fluconazole,3,1\n"
              "rule,monograph_changed,,,,,Anticoagulants,NSAIDs,Oral anticoagulants + NSAIDs,2,D,"
              "Coumadin; Jantoven; Warfarin,Ibuprofen 400; Naproxen,3,2\n"
              "rule,monograph_changed,,,,,NSAIDs,Anticoagulants,Oral anticoagulants + NSAIDs,2,D,"
              "Ibuprofen 400; Naproxen,Coumadin; Jantoven; Warfarin,2,3\n");

    // The other way round, what was added is removed.
    ASSERT_TRUE(RunTool(kInteractDb, L"diff --format json new.orv old.orv", run));
    // Swapping the files doesn't change the exit code: a difference counts in either direction.
    // This run also puts --format before the file names, which must work as well as after them.
    EXPECT_EQ(run.exitCode, 1u) << run.errors;
    const nlohmann::json backwards = nlohmann::json::parse(run.output, nullptr, false);
    // Added and removed entries are described from the one file that holds them, so they come out
    // the same in both directions and can be compared whole. Renamed and re-rated entries swap old
    // and new, so they are covered by the counts in the summary.
    EXPECT_EQ(backwards["items"]["added"], expected["items"]["removed"]);
    EXPECT_EQ(backwards["items"]["removed"], expected["items"]["added"]);
    EXPECT_EQ(backwards["rules"]["removed"], expected["rules"]["added"]);
    // The counts read the same backwards because each kind of addition has as many removals: 1 and
    // 1 for items, 2 and 2 for rules.
    EXPECT_EQ(run.errors, "items: 1 added, 1 removed, 1 renamed, 1 with another generic; "
                          "rules: 2 added, 2 removed, 2 re-rated, 2 with a changed monograph\n");
}

// A file against itself, or two imports of the same tables: nothing differs, exit code 0.
TEST_F(DiffCommand, IdenticalDatabasesGiveExitCodeZero)
{
    // A second import written under another name, so the second command compares two separate
    // files and not one file with itself.
    device_.WriteFile(L"again.orv", Imported(kOlderInteractions, kOlderItems));
    // The whole output in the text form, line end included, as lists without entries print
    // nothing.
    const std::string none = "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
                             "rules: 0 added, 0 removed, 0 re-rated, 0 with a changed monograph\n";
    for (const wchar_t* arguments : {L"diff old.orv old.orv", L"diff old.orv again.orv"}) {
        SCOPED_TRACE(Narrow(arguments));
        ToolRun run;
        ASSERT_TRUE(RunTool(kInteractDb, arguments, run));
        // Zero tells a script that nothing differs, without its having to read the output.
        EXPECT_EQ(run.exitCode, 0u) << run.errors;
        EXPECT_EQ(run.output, none);
        EXPECT_EQ(run.errors, "");
    }
}

// Whatever it cannot use ends it with exit code 2 and a message naming the file
// or the fault, with nothing on standard output.
TEST_F(DiffCommand, FilesAndCommandLinesItCannotUseGiveExitCodeTwo)
{
    // Starts from a good database, so that the cut is the one thing wrong with it.
    std::vector<uint8_t> cut = Imported(kOlderInteractions, kOlderItems);
    cut.resize(cut.size() / 2);
    device_.WriteFile(L"cut.orv", cut);
    // The first 20 bytes, fewer than the 108 of a header. The check then has just one fault to
    // report, which is why this message can be expected in full while the other unsound files are
    // matched up to the bracket.
    device_.WriteFile(L"short.orv", std::vector<uint8_t>(cut.begin(), cut.begin() + 20));
    // Longer than a header, so this file gets past the length check and is refused for what it
    // contains.
    device_.WriteFile(L"notes.orv", std::vector<uint8_t>(200, 'x'));
    // Exists but can't be read as a file, so the message must differ from the one for a missing
    // file.
    device_.MakeDirectory(L"folder.orv");
    const struct {
        // The cases put the bad file first and second in turn. After them come too few and too
        // many files, a wrong value, a missing value and an unknown option.
        const wchar_t* arguments;
        // Where it ends in "usage:", the usage text follows and is not compared. A wrong value for
        // --format gets a message of its own without the usage.
        std::string errors;  // the start of standard error
    } cases[] = {
        {L"diff missing.orv new.orv", "interact-db: cannot read missing.orv: there is no such file\n"},
        {L"diff old.orv missing.orv", "interact-db: cannot read missing.orv: there is no such file\n"},
        {L"diff old.orv folder.orv", "interact-db: cannot read folder.orv: it cannot be opened"},
        {L"diff cut.orv new.orv", "interact-db: cut.orv: the file is not sound ("},
        {L"diff old.orv short.orv",
         "interact-db: short.orv: the file is not sound (1 faults; the first: header: the file of 20 bytes is "
         "shorter than a header (108 bytes))\n"},
        {L"diff notes.orv old.orv", "interact-db: notes.orv: the file is not sound ("},
        {L"diff old.orv", "interact-db: diff needs OLD and NEW\nusage:"},
        {L"diff old.orv new.orv new.orv", "interact-db: diff needs OLD and NEW\nusage:"},
        {L"diff old.orv new.orv --format xml", "interact-db: --format is text, csv or json, not xml\n"},
        {L"diff old.orv new.orv --format", "interact-db: option --format needs a value\nusage:"},
        {L"diff old.orv new.orv --brief yes", "interact-db: unknown option --brief\nusage:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        ToolRun run;
        ASSERT_TRUE(RunTool(kInteractDb, c.arguments, run));
        // Kept apart from 1, so that a failed run can't be taken for databases that differ.
        EXPECT_EQ(run.exitCode, 2u);
        EXPECT_EQ(run.output, "");
        // Compares as many characters as the expected start has. Output shorter than that is
        // unequal too, so an empty message can't pass.
        EXPECT_EQ(run.errors.compare(0, c.errors.size(), c.errors), 0) << run.errors;
    }
}

}  // namespace
