// What changed from one database file to another: how items and rules are
// matched, ordered and written. Natively and under Wine alike;
// db_diff_tool_tests.cpp runs the command itself.
#include "testing/TestDatabases.h"
#include "tools/dbdiff/DatabaseDiff.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One entry of a category's interaction list: the categories, the
// monograph's id and the rating as a source writes it.
struct Entry {
    // The entry goes into this category's list alone; nothing is added in the partner's list, so
    // one entry makes one rule in the diff.
    const char* category;
    const char* partner;
    // Must be the id of a monograph handed to Database() in the same call, since a source that
    // names an unknown monograph is refused.
    const char* monograph;
    // Text that ParseRisk() takes: a letter such as "D", or "0" for the unlettered rating.
    const char* risk;
};

// The id ties entries to the text while the source is built. The diff goes by the heading in the
// text instead, so "<h2>Azoles</h2>" is known as "Azoles" whatever its id.
struct Monograph {
    const char* id;
    const char* text;
};

// Warfarin is an anticoagulant, Ibuprofen an NSAID, Fluconazole an azole;
// other categories named by the entries hold no item. Categories are
// numbered in the order the entries name them.
std::vector<uint8_t> Database(const std::vector<Entry>& entries, const std::vector<Monograph>& monographs)
{
    DatabaseSource source;
    // The same date in each file, so that it can't be a difference between two of them.
    source.updated = "2026-01-01";
    // No item names a generic, so each is its own. The items are the same in each file built here,
    // which is why the cases below expect zeros in the items half of the summary.
    source.items = {{"Warfarin", "W", "", "warfarin", {}},
                    {"Ibuprofen", "I", "", "ibuprofen", {}},
                    {"Fluconazole", "F", "", "fluconazole", {}}};
    // The entity links an item to its category. With one item in each of the three categories, a
    // side of a rule shows a count of 1, or 0 for a category that just an entry names.
    source.entities = {{"warfarin", {"Anticoagulants"}}, {"ibuprofen", {"NSAIDs"}}, {"fluconazole", {"Azoles"}}};
    // Finds a category by name or appends an empty one, so the first mention fixes its number. The
    // reference it returns is used up within the calling statement, before another call can make
    // the list grow.
    const auto category = [&](const std::string& name) -> SourceCategory& {
        // The comparison is exact: "azoles" and "Azoles" become two categories, which the ordering
        // case below depends on.
        for (SourceCategory& known : source.categories)
            if (known.name == name)
                return known;
        return source.categories.emplace_back(SourceCategory{name, {}});
    };
    for (const Entry& entry : entries) {
        uint32_t risk = 0;
        EXPECT_TRUE(ParseRisk(entry.risk, risk)) << entry.risk;
        // The entry is stored before its partner is looked up, so the category gets the lower
        // number if both are new. Entries Azoles-NSAIDs, then Anticoagulants-NSAIDs number them
        // Azoles 0, NSAIDs 1, Anticoagulants 2; the second entry alone gives Anticoagulants 0,
        // NSAIDs 1, Azoles 2.
        category(entry.category).interactions.push_back({entry.partner, entry.monograph, risk});
        // Called for its effect alone: the partner has to exist as a category even if it lists
        // nothing, or the source would name an unknown one.
        category(entry.partner);
    }
    // The entities above refer to these three, so they must exist even when no entry names them,
    // as with an empty entry list. Those already added keep their numbers.
    for (const char* name : {"Anticoagulants", "NSAIDs", "Azoles"})
        category(name);
    // Monographs are numbered in the order given. That number shows in the diff when a text has no
    // heading, as in "Monograph 1".
    for (const Monograph& monograph : monographs)
        source.monographs.push_back({monograph.id, monograph.text, {}, {}});
    std::vector<uint8_t> file;
    std::string error;
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value. A refused source is recorded as a failure and the test goes on with whatever the file
    // holds.
    EXPECT_TRUE(BuildDatabase(source, file, error)) << error;
    return file;
}

// Compares two files and writes the result in one go. Both buffers stay in scope until the text is
// made, so the views remain valid for the comparison and the formatting.
std::string Diff(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer, DiffFormat format)
{
    const GuardedDatabaseBytes olderFile(older);
    const GuardedDatabaseBytes newerFile(newer);
    return FormatDiff(DiffDatabases(olderFile.View(), newerFile.View()), format);
}

constexpr char kNoRuleChanged[] = "rules: 0 added, 0 removed, 0 re-rated, 0 with a changed monograph\n";
// The first half of the summary line; it ends in "; " so that a rules half can follow. The test of
// items writes its own first half and joins it to kNoRuleChanged.
constexpr char kNoItemChanged[] = "items: 0 added, 0 removed, 0 renamed, 0 with another generic; ";
// The heading gives the title "Bleeding". A case that changes just the paragraph keeps the title,
// so the rule is still matched and its monograph counts as changed.
const Monograph kBleeding = {"bleeding", "<h3>Bleeding</h3><p>Bleeding risk rises.</p>"};

// Rules are matched by the names of their categories and their monograph's
// title, whatever the numbers of either in the file; ratings at one title are
// matched alike first.
TEST(DatabaseDiff, MatchesRulesByNamesAndTitle)
{
    const struct {
        const char* name;
        // With ratings X and D here and C and D in the newer file, D is paired with D first, which
        // leaves X -> C. Pairing them in rating order would give X -> D and D -> C, two re-ratings
        // in place of one.
        std::vector<Entry> olderEntries;
        // The order counts when there is no heading: "first" is number 0 here and number 1 in the
        // newer list, so its rule appears as removed under "Monograph 0" and added under
        // "Monograph 1".
        std::vector<Monograph> olderMonographs;
        // The ordering case lists its entries out of order. The diff puts "azoles" right after
        // "Azoles" and before "NSAIDs", where a plain byte comparison would put it last; at equal
        // names the unlettered 0 comes before C.
        std::vector<Entry> newerEntries;
        std::vector<Monograph> newerMonographs;
        std::string text;  // what the text form shows
    } cases[] = {
        {"the same rule at other numbers is no change; a new one is added",
         {{"Anticoagulants", "NSAIDs", "bleeding", "D"}},
         {kBleeding},
         {{"Azoles", "NSAIDs", "other", "C"}, {"Anticoagulants", "NSAIDs", "bleeding", "D"}},
         {{"other", "<h3>Azoles + NSAIDs</h3>"}, kBleeding},
         "Rules added: 1\n"
         "  Azoles -> NSAIDs: \"Azoles + NSAIDs\", C\n"
         "    Azoles (1): Fluconazole\n"
         "    NSAIDs (1): Ibuprofen\n"
         "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
         "rules: 1 added, 0 removed, 0 re-rated, 0 with a changed monograph\n"},
        {"one title at two ratings: the one that stays is matched, the other re-rated",
         {{"Anticoagulants", "NSAIDs", "bleeding", "X"}, {"Anticoagulants", "NSAIDs", "bleeding", "D"}},
         {kBleeding},
         {{"Anticoagulants", "NSAIDs", "bleeding", "C"}, {"Anticoagulants", "NSAIDs", "bleeding", "D"}},
         {kBleeding},
         "Rules re-rated: 1\n"
         "  Anticoagulants -> NSAIDs: \"Bleeding\", X -> C\n"
         "    Anticoagulants (1): Warfarin\n"
         "    NSAIDs (1): Ibuprofen\n"
         "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
         "rules: 0 added, 0 removed, 1 re-rated, 0 with a changed monograph\n"},
        {"re-rated with a new text: in both lists",
         {{"Anticoagulants", "NSAIDs", "bleeding", "D"}},
         {kBleeding},
         {{"Anticoagulants", "NSAIDs", "bleeding", "0"}},
         {{"bleeding", "<h3>Bleeding</h3><p>Bleeding risk rises sharply.</p>"}},
         "Rules re-rated: 1\n"
         "  Anticoagulants -> NSAIDs: \"Bleeding\", D -> 0\n"
         "    Anticoagulants (1): Warfarin\n"
         "    NSAIDs (1): Ibuprofen\n"
         "Rules whose monograph changed: 1\n"
         "  Anticoagulants -> NSAIDs: \"Bleeding\", D -> 0\n"
         "    Anticoagulants (1): Warfarin\n"
         "    NSAIDs (1): Ibuprofen\n"
         "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
         "rules: 0 added, 0 removed, 1 re-rated, 1 with a changed monograph\n"},
        {"a partner renamed: removed and added, not re-rated",
         {{"Anticoagulants", "Azoles", "azoles", "X"}},
         {{"azoles", "<h2>Azoles</h2>"}},
         {{"Anticoagulants", "Azole antifungals", "azoles", "D"}},
         {{"azoles", "<h2>Azoles</h2>"}},
         "Rules added: 1\n"
         "  Anticoagulants -> Azole antifungals: \"Azoles\", D\n"
         "    Anticoagulants (1): Warfarin\n"
         "    Azole antifungals (0)\n"
         "Rules removed: 1\n"
         "  Anticoagulants -> Azoles: \"Azoles\", X\n"
         "    Anticoagulants (1): Warfarin\n"
         "    Azoles (1): Fluconazole\n"
         "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
         "rules: 1 added, 1 removed, 0 re-rated, 0 with a changed monograph\n"},
        {"a monograph without a heading is known by its number",
         {{"Anticoagulants", "NSAIDs", "first", "D"}},
         {{"first", "<p>One.</p>"}, {"second", "<p>Two.</p>"}},
         {{"Anticoagulants", "NSAIDs", "first", "D"}},
         {{"second", "<p>Two.</p>"}, {"first", "<p>One.</p>"}},
         "Rules added: 1\n"
         "  Anticoagulants -> NSAIDs: \"Monograph 1\", D\n"
         "    Anticoagulants (1): Warfarin\n"
         "    NSAIDs (1): Ibuprofen\n"
         "Rules removed: 1\n"
         "  Anticoagulants -> NSAIDs: \"Monograph 0\", D\n"
         "    Anticoagulants (1): Warfarin\n"
         "    NSAIDs (1): Ibuprofen\n"
         "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
         "rules: 1 added, 1 removed, 0 re-rated, 0 with a changed monograph\n"},
        {"ordered by names as the index orders them, then by rating",
         {},
         {kBleeding},
         {{"NSAIDs", "Azoles", "bleeding", "B"},
          {"azoles", "NSAIDs", "bleeding", "A"},
          {"Azoles", "NSAIDs", "bleeding", "C"},
          {"Azoles", "NSAIDs", "bleeding", "0"},
          {"Anticoagulants", "NSAIDs", "bleeding", "X"}},
         {kBleeding},
         "Rules added: 5\n"
         "  Anticoagulants -> NSAIDs: \"Bleeding\", X\n"
         "    Anticoagulants (1): Warfarin\n"
         "    NSAIDs (1): Ibuprofen\n"
         "  Azoles -> NSAIDs: \"Bleeding\", 0\n"
         "    Azoles (1): Fluconazole\n"
         "    NSAIDs (1): Ibuprofen\n"
         "  Azoles -> NSAIDs: \"Bleeding\", C\n"
         "    Azoles (1): Fluconazole\n"
         "    NSAIDs (1): Ibuprofen\n"
         "  azoles -> NSAIDs: \"Bleeding\", A\n"
         "    azoles (0)\n"
         "    NSAIDs (1): Ibuprofen\n"
         "  NSAIDs -> Azoles: \"Bleeding\", B\n"
         "    NSAIDs (1): Ibuprofen\n"
         "    Azoles (1): Fluconazole\n"
         "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
         "rules: 5 added, 0 removed, 0 re-rated, 0 with a changed monograph\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are built afresh for each case, and a mismatch doesn't stop the cases after
        // it.
        EXPECT_EQ(Diff(Database(c.olderEntries, c.olderMonographs), Database(c.newerEntries, c.newerMonographs),
                       DiffFormat::Text),
                  c.text);
    }
}

// A file compared with itself, or with another build of the same source, differs in nothing.
TEST(DatabaseDiff, TheSameDatabaseDiffersInNothing)
{
    const std::vector<uint8_t> file = Database({{"Anticoagulants", "NSAIDs", "bleeding", "D"}}, {kBleeding});
    // Built a second time rather than copied, so the comparison also covers whatever the writer
    // does on each build.
    const std::vector<uint8_t> again = Database({{"Anticoagulants", "NSAIDs", "bleeding", "D"}}, {kBleeding});
    for (const std::vector<uint8_t>* other : {&file, &again}) {
        const GuardedDatabaseBytes older(file);
        const GuardedDatabaseBytes newer(*other);
        EXPECT_TRUE(DiffDatabases(older.View(), newer.View()).Empty());
        // A list with nothing in it gets no heading in the text form; just the summary line is
        // left.
        EXPECT_EQ(Diff(file, *other, DiffFormat::Text), std::string(kNoItemChanged) + kNoRuleChanged);
        // The JSON form keeps all eight lists when they are empty, so a reader can rely on the
        // keys, and it carries no summary.
        EXPECT_EQ(Diff(file, *other, DiffFormat::Json),
                  "{\"items\":{\"added\":[],\"removed\":[],\"renamed\":[],\"generic_changed\":[]},"
                  "\"rules\":{\"added\":[],\"removed\":[],\"rerated\":[],\"monograph_changed\":[]}}\n");
        // The CSV form still writes its header row. The formatter ends rows with \r\n.
        EXPECT_EQ(Diff(file, *other, DiffFormat::Csv),
                  "kind,change,code,name,old,new,category,partner,monograph,risk,letter,items,partner_items,"
                  "item_count,partner_item_count\r\n");
    }
}

// Two categories of one name, which the check lets through, are matched in the
// order of their numbers; nothing is read outside the file.
TEST(DatabaseDiff, CategoriesOfOneNameAreMatchedInTheOrderOfTheirNumbers)
{
    // The categories are numbered Anticoagulants 0, Azoles 1, Azolez 2. Azoles holds Fluconazole
    // and Azolez holds nothing, which tells the two apart once they share a name.
    const std::vector<uint8_t> older =
        Database({{"Anticoagulants", "Azoles", "bleeding", "X"}, {"Anticoagulants", "Azolez", "bleeding", "X"}},
                 {kBleeding});
    // Database() keeps one category for each name, so a second one of the same name has to be made
    // by editing the bytes of a finished file.
    std::vector<uint8_t> newer = older;
    const std::string renamed = "Azolez";
    const auto at = std::search(newer.begin(), newer.end(), renamed.begin(), renamed.end());
    ASSERT_NE(at, newer.end());
    // Turns "Azolez" into "Azoles". The length stays at six bytes, so no offset in the file has to
    // move.
    at[5] = 's';
    std::string error;
    // The edited file must still pass the check, or the test would be about a damaged file and not
    // about two categories of one name.
    ASSERT_TRUE(IsSoundDatabase(newer, error)) << error;

    // The older Azoles is paired with the newer category 1, which holds Fluconazole, and that rule
    // is unchanged. Category 2, now also Azoles, finds no partner and is added with 0 items; the
    // older Azolez is left over and removed.
    const std::string expected =
        "Rules added: 1\n"
        "  Anticoagulants -> Azoles: \"Bleeding\", X\n"
        "    Anticoagulants (1): Warfarin\n"
        "    Azoles (0)\n"
        "Rules removed: 1\n"
        "  Anticoagulants -> Azolez: \"Bleeding\", X\n"
        "    Anticoagulants (1): Warfarin\n"
        "    Azolez (0)\n"
        "items: 0 added, 0 removed, 0 renamed, 0 with another generic; "
        "rules: 1 added, 1 removed, 0 re-rated, 0 with a changed monograph\n";
    EXPECT_EQ(Diff(older, newer, DiffFormat::Text), expected);
    // The same comparison again must give the same text, so the pairing can't depend on anything
    // left from the first run.
    EXPECT_EQ(Diff(older, newer, DiffFormat::Text), expected);
    // With the double name on both sides, the first is paired with the first and the second with
    // the second, and nothing is left over.
    EXPECT_EQ(Diff(newer, newer, DiffFormat::Text), std::string(kNoItemChanged) + kNoRuleChanged);
}

// A side of many items names the first twenty in index order and counts them all.
TEST(DatabaseDiff, ARuleNamesAtMostTwentyItemsOfASideAndCountsThemAll)
{
    DatabaseSource older;
    older.updated = "2026-01-01";
    // Warfarin's entity lists its category twice, yet the expected count for that side is 1: a
    // repeat doesn't count an item again.
    older.entities = {{"nsaid", {"NSAIDs"}}, {"warfarin", {"Anticoagulants", "Anticoagulants"}}};
    older.items.push_back({"Warfarin", "W", "", "warfarin", {}});
    // Added from the last letter to the first: i = 25 gives "NSAID y" with code N25, i = 1 gives
    // "NSAID a" with code N1. The expected order therefore comes from the index, not from the
    // source.
    for (int i = 25; i > 0; --i)
        older.items.push_back({"NSAID " + std::string(1, static_cast<char>('a' + i - 1)), "N" + std::to_string(i), "",
                               "nsaid", {}});
    older.categories = {{"Anticoagulants", {}}, {"NSAIDs", {}}};
    older.monographs = {{"bleeding", kBleeding.text, {}, {}}};
    // Copied once the source is complete, so the rule added next is the one difference between the
    // files.
    DatabaseSource newer = older;
    // Category 0 is Anticoagulants, and 2 is the code of rating D.
    newer.categories[0].interactions.push_back({"NSAIDs", "bleeding", 2});
    std::vector<uint8_t> olderFile, newerFile;
    std::string error;
    ASSERT_TRUE(BuildDatabase(older, olderFile, error)) << error;
    ASSERT_TRUE(BuildDatabase(newer, newerFile, error)) << error;

    std::string names;
    // Runs from 'a' to 't', the first twenty of the twenty-five names, each in quotes and with a
    // comma before all but the first.
    for (char letter = 'a'; letter < 'a' + 20; ++letter)
        names.append(letter == 'a' ? "" : ",").append("\"NSAID ").append(1, letter).append("\"");
    // The array of names stops at twenty while item_counts gives the full 25, so a reader can tell
    // that names were left out.
    EXPECT_EQ(Diff(olderFile, newerFile, DiffFormat::Json),
              "{\"items\":{\"added\":[],\"removed\":[],\"renamed\":[],\"generic_changed\":[]},"
              "\"rules\":{\"added\":[{\"categories\":[\"Anticoagulants\",\"NSAIDs\"],\"monograph\":\"Bleeding\","
              "\"risk\":2,\"letter\":\"D\",\"items\":[[\"Warfarin\"],[" + names + "]],\"item_counts\":[1,25]}],"
              "\"removed\":[],\"rerated\":[],\"monograph_changed\":[]}}\n");
    const std::string text = Diff(olderFile, newerFile, DiffFormat::Text);
    EXPECT_NE(text.find("    NSAIDs (25): NSAID a, NSAID b, "), std::string::npos) << text;
    // "NSAID t" is the twentieth name; 25 less 20 leaves the "5 more".
    EXPECT_NE(text.find(", NSAID t and 5 more\n"), std::string::npos) << text;
}

// Items are matched by code: a new name is a rename, a new code an item removed
// and one added. Each list is in index order, which is not the codes' order.
TEST(DatabaseDiff, MatchesItemsByCode)
{
    DatabaseSource older;
    older.updated = "2026-01-01";
    older.entities = {{"e", {"Anticoagulants"}}};
    older.categories = {{"Anticoagulants", {}}};
    older.monographs = {{"m", "<p>m</p>", {}, {}}};
    // Copied before the items are set, so both files share the rest and no rule can differ.
    DatabaseSource newer = older;
    // The third field is the code of the generic, not its name; empty means the item is its own
    // generic.
    older.items = {{"Warfarin", "W", "", "e", {}},
                   {"Coumadin", "C", "W", "e", {}},
                   {"Jantoven", "J", "", "e", {}},
                   {"Marevan", "D", "W", "e", {}},
                   {"aspirin", "A", "", "e", {}}};
    // Coumadin keeps generic W and is not listed, although W now has another name: generics are
    // compared by code. Aspirin differs from aspirin in one letter's case, but its code is new, so
    // it counts as one item removed and one added. By code the added items would run Zyflo (AA),
    // Aspirin (ASA), Bisoprolol (B).
    newer.items = {{"Warfarin sodium", "W", "", "e", {}},
                   {"Coumadin", "C", "W", "e", {}},
                   {"Jantoven", "J", "W", "e", {}},
                   {"Marevan", "D", "", "e", {}},
                   {"Aspirin", "ASA", "", "e", {}},
                   {"Zyflo", "AA", "", "e", {}},
                   {"Bisoprolol", "B", "", "e", {}}};
    std::vector<uint8_t> olderFile, newerFile;
    std::string error;
    ASSERT_TRUE(BuildDatabase(older, olderFile, error)) << error;
    ASSERT_TRUE(BuildDatabase(newer, newerFile, error)) << error;
    // Each generic is named as in its own file: Jantoven's new one is "Warfarin sodium", Marevan's
    // old one "Warfarin". An item that is its own generic shows as "itself".
    EXPECT_EQ(Diff(olderFile, newerFile, DiffFormat::Text),
              "Items added: 3\n"
              "  Aspirin\n"
              "  Bisoprolol\n"
              "  Zyflo\n"
              "Items removed: 1\n"
              "  aspirin\n"
              "Items renamed: 1\n"
              "  W: Warfarin -> Warfarin sodium\n"
              "Items with another generic: 2\n"
              "  Jantoven: itself -> Warfarin sodium\n"
              "  Marevan: Warfarin -> itself\n"
              "items: 3 added, 1 removed, 1 renamed, 2 with another generic; " + std::string(kNoRuleChanged));
    // What the text form writes as "itself" is null here, so it can't be confused with an item's
    // name.
    EXPECT_EQ(Diff(olderFile, newerFile, DiffFormat::Json),
              "{\"items\":{\"added\":[\"Aspirin\",\"Bisoprolol\",\"Zyflo\"],\"removed\":[\"aspirin\"],"
              "\"renamed\":[{\"code\":\"W\",\"old\":\"Warfarin\",\"new\":\"Warfarin sodium\"}],"
              "\"generic_changed\":[{\"name\":\"Jantoven\",\"old\":null,\"new\":\"Warfarin sodium\"},"
              "{\"name\":\"Marevan\",\"old\":\"Warfarin\",\"new\":null}]},"
              "\"rules\":{\"added\":[],\"removed\":[],\"rerated\":[],\"monograph_changed\":[]}}\n");
    // The code column also gives the codes of added and removed items, which the other two forms
    // leave out. A renamed item stands under its newer name, and an item's own generic is an empty
    // field.
    EXPECT_EQ(Diff(olderFile, newerFile, DiffFormat::Csv),
              "kind,change,code,name,old,new,category,partner,monograph,risk,letter,items,partner_items,"
              "item_count,partner_item_count\r\n"
              "item,added,ASA,Aspirin,,,,,,,,,,,\r\n"
              "item,added,B,Bisoprolol,,,,,,,,,,,\r\n"
              "item,added,AA,Zyflo,,,,,,,,,,,\r\n"
              "item,removed,A,aspirin,,,,,,,,,,,\r\n"
              "item,renamed,W,Warfarin sodium,Warfarin,Warfarin sodium,,,,,,,,,\r\n"
              "item,generic_changed,J,Jantoven,,Warfarin sodium,,,,,,,,,\r\n"
              "item,generic_changed,D,Marevan,Warfarin,,,,,,,,,,\r\n");
}

}  // namespace
