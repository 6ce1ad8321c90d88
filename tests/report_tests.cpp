// The report of an analysis: what it gathers from the results and the
// database, its HTML with every outside text escaped and monographs reduced to
// what the viewer shows, and its JSON twin.
#include "protocol/Version.h"
#include "testing/DatabaseFixture.h"
#include "tools/WholeFile.h"
#include "tools/formats/Escaping.h"
#include "tools/interact-ask/Report.h"
#include "tools/interact-ask/ReportFiles.h"
#include "tools/interact-ask/ReportHtml.h"
#include "tools/interact-ask/ReportJson.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// Warfarin and its brand Coaguvel interact with the NSAID "Ibu<pro> & Co" (D);
// the NSAID with "Sérum salé" (X). The first monograph carries everything that
// must not reach a report: script, event attributes, links, outside images, frames.
const char kSource[] = R"({
  "updated": "2026-11-30",
  "items": [
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"},
    {"name": "Coaguvel", "code": "COAG", "generic": "WARF", "entity": "warfarin"},
    {"name": "Ibu<pro> & Co", "code": "IBU", "entity": "ibu"},
    {"name": "Sérum salé", "code": "SALE", "entity": "salt"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "ibu", "categories": ["NSAIDs"]},
    {"id": "salt", "categories": ["Salts"]}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [{"with": "NSAIDs", "monograph": "bleed", "risk": "D"}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "bleed", "risk": "D"},
                                        {"with": "Salts", "monograph": "salt", "risk": "X"}]},
    {"name": "Salts", "interactions": [{"with": "NSAIDs", "monograph": "salt", "risk": "X"}]}
  ],
  "monographs": [
    {"id": "bleed", "text": [
      "<h3>Bleeding</h3><p onclick=\"steal()\"><b>Effect:</b> more bleeding when 2 &lt; 3 &amp; so on.</p>",
      "<script>alert('owned')</script><p>Keep <a href=\"http://example.invalid/x\">the link's text</a>",
      "<img src=\"http://example.invalid/i.png\" alt=\"[picture]\">",
      "<iframe src=\"http://example.invalid/\">framed</iframe></p>"]},
    {"id": "salt", "text": "<p>Salt & \"pepper\" cause <i>retention</i>.</p>"}
  ]
})";

// Has to match the item name in kSource exactly: it is both a name asked and the spelling expected
// back. Its angle brackets and ampersand make an unescaped name show up in the HTML tests.
constexpr wchar_t kIbu[] = L"Ibu<pro> & Co";
// Written with escapes, while kSource holds the accented letters themselves; both have to give the
// same characters, or the lookups of this item fail.
constexpr wchar_t kSalt[] = L"S\u00e9rum sal\u00e9";

// No file is opened at this path: the database bytes come from the fixture's image. The path and
// the time are handed through, and the tests expect them back in the page, the JSON and the error
// messages.
const ReportOrigin kOrigin{L"D:\\cards\\QuendraInteractCEDatabase.orv", "2026-12-16T21:40:05Z"};

// The names asked and the program's answer for them, as the results file gives it:
// "Aspirin" is not in the database and the program gave "\u2603" no element.
const std::vector<std::wstring> kNames = {L"warfarin", kIbu, L"Aspirin", L"\u2603", L"Coaguvel", kSalt};
// Each interaction is partner, risk code and monograph number. Code 1 is X and 2 is D, so a
// smaller code is more severe; monographs are numbered from 0 in the order of kSource. Every pair
// stands under both of its items, as the tests of counting once rely on. The order matters too:
// the minimum rating test changes elements 3 and 4 by index.
const std::vector<DrugResult> kDrugs = {
    {L"warfarin", true, {{kIbu, 2, 0}}},
    {kIbu, true, {{kSalt, 1, 1}, {L"Warfarin", 2, 0}, {L"Coaguvel", 2, 0}}},
    {L"Aspirin", false, {}},
    {L"Coaguvel", true, {{kIbu, 2, 0}}},
    {kSalt, true, {{kIbu, 1, 1}}},
};

// Builds the database image afresh for each test, since googletest makes a new fixture object
// every time, so no test sees another's state.
class Report : public ::testing::Test {
protected:
    Report() : image_(BuildTestDatabase(kSource)) {}

    // Gathers with the shared results unless a test passes its own; drugs and names have to be
    // replaced together, because the results answer those names. A failure is reported with
    // EXPECT, as ASSERT cannot be used in a function that returns a value, so the test then goes
    // on with whatever the report holds.
    AnalysisReport Gather(const std::vector<DrugResult>& drugs = kDrugs,
                          const std::vector<std::wstring>& names = kNames)
    {
        AnalysisReport report;
        std::string error;
        EXPECT_TRUE(GatherReport(drugs, names, image_.View(), kOrigin, report, error)) << error;
        return report;
    }

    // Lives as long as the test, so a view taken from it stays valid while a TableNoteGatherer
    // works through the results.
    GuardedDatabaseBytes image_;
};

// JSON strings and test traces are UTF-8, while the report keeps names as wide text.
std::string Utf8(const std::wstring& text)
{
    return ToUtf8(text);
}

// Checks the gathered report itself, before any output is made from it, so that a failure here
// points to the gathering and not to the HTML or JSON.
TEST_F(Report, GathersEachNamesItemAndEachPairOnceTheMostSevereFirst)
{
    const AnalysisReport report = Gather();
    EXPECT_EQ(report.programVersion, kProgramVersion);
    EXPECT_EQ(report.databaseUpdated, "2026-11-30");
    EXPECT_EQ(report.origin.databasePath, kOrigin.databasePath);

    struct Expected {
        std::wstring asked;
        NameOutcome outcome;
        std::wstring item, generic;
    };
    // One row for each name asked, in the order asked, including those without a result. Coaguvel
    // has a generic because its entry in kSource refers to the code WARF, which is Warfarin's; an
    // item that is its own generic leaves the field empty.
    const Expected names[] = {
        {L"warfarin", NameOutcome::Matched, L"Warfarin", L""},  // the database's spelling
        {kIbu, NameOutcome::Matched, kIbu, L""},
        {L"Aspirin", NameOutcome::NotFound, L"", L""},
        {L"\u2603", NameOutcome::NotAnalysed, L"", L""},
        {L"Coaguvel", NameOutcome::Matched, L"Coaguvel", L"Warfarin"},
        {kSalt, NameOutcome::Matched, kSalt, L""},
    };
    // Stops the test on a wrong count, as the loop below would otherwise index past the end of the
    // gathered names.
    ASSERT_EQ(report.names.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(Utf8(names[i].asked));
        EXPECT_EQ(report.names[i].asked, names[i].asked);
        EXPECT_EQ(report.names[i].outcome, names[i].outcome);
        EXPECT_EQ(report.names[i].item, names[i].item);
        EXPECT_EQ(report.names[i].generic, names[i].generic);
    }

    // Each pair listed under both of its items counts once; X comes before D.
    struct Pair {
        std::wstring first, second;
        uint32_t risk, monograph;
    };
    // kDrugs lists six interactions, which are three pairs seen from both sides. Code 1 comes
    // before the two of code 2, and those two keep the order in which the results first mention
    // them. Within a pair the item answered earlier stands first: Warfarin before the NSAID, the
    // NSAID before Coaguvel.
    const Pair pairs[] = {{kIbu, kSalt, 1, 1}, {L"Warfarin", kIbu, 2, 0}, {kIbu, L"Coaguvel", 2, 0}};
    ASSERT_EQ(report.pairs.size(), std::size(pairs));
    for (size_t i = 0; i < std::size(pairs); ++i) {
        EXPECT_EQ(report.pairs[i].first, pairs[i].first) << i;
        EXPECT_EQ(report.pairs[i].second, pairs[i].second) << i;
        EXPECT_EQ(report.pairs[i].risk, pairs[i].risk) << i;
        EXPECT_EQ(report.pairs[i].monograph, pairs[i].monograph) << i;
    }
    // Monographs follow the order in which the sorted pairs first use them: the X pair uses number
    // 1, so that comes first, and the two D pairs share number 0, which is listed once.
    ASSERT_EQ(report.monographs.size(), 2u);
    EXPECT_EQ(report.monographs[0].number, 1u);
    // The text is still the database's own here, with its bare ampersand and quotes; it is made
    // safe when the HTML or JSON is produced.
    EXPECT_EQ(report.monographs[0].text, L"<p>Salt & \"pepper\" cause <i>retention</i>.</p>");
    EXPECT_EQ(report.monographs[1].number, 0u);
}

// Looks for fragments of the finished page, then for things that must be absent from it. Each
// fragment is searched for by itself, so the order of the sections is not checked.
TEST_F(Report, HtmlShowsNamesLettersTextsAndOriginWithEveryTextEscaped)
{
    const std::string html = ReportHtml(Gather());
    const std::string shown[] = {
        "<td>warfarin</td><td>matched</td><td>Warfarin</td><td></td>",
        "<td>Coaguvel</td><td>matched</td><td>Coaguvel</td><td>Warfarin</td>",
        "<td>Aspirin</td><td>not found</td>",
        "<td>\xE2\x98\x83</td><td>not analysed",
        // Names from outside and from the database, escaped; non-ASCII as UTF-8.
        "<td>Ibu&lt;pro&gt; &amp; Co</td><td>matched</td><td>Ibu&lt;pro&gt; &amp; Co</td>",
        "<td>S\xC3\xA9rum sal\xC3\xA9</td>",
        // The pairs with their letters and words, X in red besides.
        "<tr><td><span class=\"risk severe\">X</span> <span class=\"word\">contraindicated</span></td>"
        "<td>Ibu&lt;pro&gt; &amp; Co</td><td>S\xC3\xA9rum sal\xC3\xA9</td><td>1</td></tr>",
        "<tr><td><span class=\"risk\">D</span> <span class=\"word\">major</span></td><td>Warfarin</td>"
        "<td>Ibu&lt;pro&gt; &amp; Co</td><td>0</td></tr>",
        // Each monograph once, under the pairs it describes.
        "<h3><span class=\"risk\">D</span> <span class=\"word\">major</span> Warfarin + Ibu&lt;pro&gt; &amp; Co; "
        "<span class=\"risk\">D</span> <span class=\"word\">major</span> Ibu&lt;pro&gt; &amp; Co + Coaguvel "
        "<small>(monograph 0)</small></h3>",
        // A brand and its generic: one drug named twice.
        "<h2>Duplicate therapy</h2><table class=\"list\"><tr><th>Names asked</th><th>One drug: the generic</th></tr>"
        "<tr><td>warfarin; Coaguvel</td><td>Warfarin</td></tr></table>",
        "<p>Salt &amp; &quot;pepper&quot; cause <i>retention</i>.</p>",
        "<h3>Bleeding</h3><p><b>Effect:</b> more bleeding when 2 &lt; 3 &amp; so on.</p>\n<p>Keep the link's text\n"
        "[picture]\nframed</p>",
        // Where it came from.
        std::string("<th>Program</th><td>interact ") + kProgramVersion + "</td>",
        "<th>Database</th><td>D:\\cards\\QuendraInteractCEDatabase.orv</td>",
        "<th>Database updated</th><td>2026-11-30</td>",
        "<th>Made</th><td>2026-12-16T21:40:05Z</td>",
    };
    // Several fragments span neighbouring cells or elements, so a change in the page's markup
    // breaks them even when the content is right.
    for (const std::string& text : shown)
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // Nothing runs, nothing is fetched, nothing links out.
    for (const char* absent : {"<script", "alert", "onclick", "steal", "http:", "src=", "href", "<iframe", "<img",
                               "Ibu<pro>", "<a "})
        EXPECT_EQ(html.find(absent), std::string::npos) << absent;
    // A link stripped of its attributes but left as an element would slip past the search for the
    // tag followed by a space.
    EXPECT_EQ(html.find("<a>"), std::string::npos);
    EXPECT_NE(html.find("<style>"), std::string::npos);
    // The page's looks come from its style element; an attribute on an element would also be a
    // sign that a monograph's own styling got through.
    EXPECT_EQ(html.find(" style="), std::string::npos);
}

// Reads the output back with an independent parser, so both the syntax and the values are checked.
TEST_F(Report, JsonTwinParsesBackToTheSameContent)
{
    const AnalysisReport report = Gather();
    const nlohmann::json json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["made"], "2026-12-16T21:40:05Z");
    EXPECT_EQ(json["program"]["version"], kProgramVersion);
    EXPECT_EQ(json["database"]["path"], "D:\\cards\\QuendraInteractCEDatabase.orv");
    EXPECT_EQ(json["database"]["updated"], "2026-11-30");
    ASSERT_EQ(json["names"].size(), report.names.size());
    // Names are plain text in the JSON and are not HTML-escaped; the monographs further down are
    // HTML and so are.
    EXPECT_EQ(json["names"][1]["asked"], "Ibu<pro> & Co");
    EXPECT_EQ(json["names"][3]["asked"], "\xE2\x98\x83");
    EXPECT_EQ(json["names"][3]["outcome"], "not analysed");
    // What the report holds as an empty string becomes null here, so a reader can tell that there
    // is no item from an item with an empty name.
    EXPECT_TRUE(json["names"][3]["item"].is_null());
    EXPECT_EQ(json["names"][0]["item"], "Warfarin");
    EXPECT_EQ(json["names"][4]["generic"], "Warfarin");
    EXPECT_TRUE(json["names"][0]["generic"].is_null());
    EXPECT_EQ(json["names"][2]["outcome"], "not found");
    ASSERT_EQ(json["pairs"].size(), report.pairs.size());
    // Compared with the gathered report and not with literals: the gathering has its own test, and
    // this one shows that nothing changes on the way out.
    for (size_t i = 0; i < report.pairs.size(); ++i) {
        const nlohmann::json& pair = json["pairs"][i];
        EXPECT_EQ(pair["items"][0], Utf8(report.pairs[i].first));
        EXPECT_EQ(pair["items"][1], Utf8(report.pairs[i].second));
        EXPECT_EQ(pair["risk"], report.pairs[i].risk);
        EXPECT_EQ(pair["monograph"], report.pairs[i].monograph);
    }
    // The letter is given beside the numeric code: code 1 gives X and code 2 gives D.
    EXPECT_EQ(json["pairs"][0]["letter"], "X");
    EXPECT_EQ(json["pairs"][1]["letter"], "D");
    // Compared as parsed values, so spacing and the order of the keys do not matter. The names are
    // spelt as asked, the generic as in the database.
    EXPECT_EQ(json["duplicates"], nlohmann::json::parse(R"([{"names": ["warfarin", "Coaguvel"], "generic": "Warfarin"}])"));
    // Gather passes no minimum rating, so there is no letter to give and nothing was left out.
    EXPECT_TRUE(json["minimum_rating"].is_null());
    EXPECT_EQ(json["pairs_not_shown"], 0);
    ASSERT_EQ(json["monographs"].size(), 2u);
    EXPECT_EQ(json["monographs"][0]["number"], 1);
    EXPECT_EQ(json["monographs"][0]["html"], "<p>Salt &amp; &quot;pepper&quot; cause <i>retention</i>.</p>");
    // The text has to be taken out as a string first: find on a JSON value looks for a key, not
    // for characters.
    EXPECT_EQ(json["monographs"][1]["html"].get<std::string>().find("script"), std::string::npos);
}

TEST_F(Report, UnletteredRatingShowsAsZeroAndAsNoLetter)
{
    const std::vector<std::wstring> names = {L"Warfarin", kIbu};
    // The database rates this pair D, but the results say 0, and 0 is what the report has to show:
    // ratings are taken from the results.
    const std::vector<DrugResult> drugs = {{L"Warfarin", true, {{kIbu, 0, 0}}}, {kIbu, true, {{L"Warfarin", 0, 0}}}};
    const AnalysisReport report = Gather(drugs, names);
    ASSERT_EQ(report.pairs.size(), 1u);
    // Code 0 is marked severe like X, so a pair without a letter does not look harmless on the
    // page.
    EXPECT_NE(ReportHtml(report).find("<span class=\"risk severe\">0</span> <span class=\"word\">unlettered</span>"),
              std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(ReportJson(report))["pairs"][0]["letter"].is_null());
}

TEST_F(Report, NoPairsSaysSo)
{
    const std::vector<std::wstring> names = {L"Warfarin", L"Aspirin"};
    const std::vector<DrugResult> drugs = {{L"Warfarin", true, {}}, {L"Aspirin", false, {}}};
    const AnalysisReport report = Gather(drugs, names);
    EXPECT_TRUE(report.pairs.empty());
    const std::string html = ReportHtml(report);
    EXPECT_NE(html.find("No interactions between the items matched."), std::string::npos);
    // With no pairs there is nothing to describe, so the heading is left out as well.
    EXPECT_EQ(html.find("<h2>Monographs</h2>"), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(ReportJson(report));
    EXPECT_TRUE(json["pairs"].empty());
    EXPECT_TRUE(json["monographs"].empty());
}

// A minimum rating keeps the pairs rated at it or more severely, and code 0
// always; the report, its JSON and the table's notes count the rest alike.
TEST_F(Report, MinimumRatingLeavesOutLowerRatedPairsAndSaysHowMany)
{
    // Coaguvel's pair with Sérum salé is unlettered (code 0): never left out.
    std::vector<DrugResult> drugs = kDrugs;
    // Added under both items, like the pairs already in kDrugs, so that it too has to be counted
    // once. The results now hold four pairs with the codes 0, 1, 2 and 2.
    drugs[3].interactions.push_back({kSalt, 0, 1});
    drugs[4].interactions.push_back({L"Coaguvel", 0, 1});
    // The limit is the largest code still shown. With X, code 1, the pairs of code 0 and 1 stay
    // and the two of code 2 go. With D, code 2, nothing goes, yet the JSON still names the minimum
    // that was asked for.
    const struct {
        uint32_t leastSevereShown;
        size_t shown, leftOut;
        const char* letter;  // in the JSON; null when every rating is shown
        const char* said;    // in the page; null: nothing said
    } cases[] = {
        {kRiskA, 4, 0, nullptr, nullptr},
        {kRiskD, 4, 0, "D", nullptr},
        {kRiskX, 2, 2, "X", "<p>2 lower-rated pairs not shown.</p>"},
    };
    const std::wstring text = FormatResults(drugs);
    // Refers to the characters of text without copying them, so text has to outlive it. The length
    // is in bytes, two for each wchar_t on Windows.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(wchar_t));
    std::string error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leastSevereShown);
        AnalysisReport report;
        ASSERT_TRUE(GatherReport(drugs, kNames, image_.View(), kOrigin, report, error, c.leastSevereShown)) << error;
        // Also guards the call to front below, which must not be made on an empty list.
        ASSERT_EQ(report.pairs.size(), c.shown);
        for (const ReportPair& pair : report.pairs)
            EXPECT_LE(pair.risk, c.leastSevereShown);
        // The unlettered pair sorts ahead of X, as its code is the smallest.
        EXPECT_EQ(report.pairs.front().risk, 0u);
        EXPECT_EQ(report.pairsLeftOut, c.leftOut);
        const nlohmann::json json = nlohmann::json::parse(ReportJson(report));
        EXPECT_EQ(json["pairs_not_shown"], c.leftOut);
        EXPECT_EQ(json["minimum_rating"], c.letter ? nlohmann::json(c.letter) : nlohmann::json());
        const std::string html = ReportHtml(report);
        // The sentence appears exactly when something was left out; a page saying that 0 pairs are
        // missing would fail here.
        EXPECT_EQ(html.find("lower-rated") != std::string::npos, c.said != nullptr);
        if (c.said) {
            EXPECT_NE(html.find(c.said), std::string::npos);
        }

        // The table's notes, gathered as its elements are read.
        TableNoteGatherer gatherer(image_.View(), kOrigin.databasePath, c.leastSevereShown);
        ResultsReader results = ResultsReaderOf(bytes);
        // Finds which name asked an element answers. Counting elements would not do: the fourth
        // element is Coaguvel, but it answers the fifth name, because the name before it got no
        // element.
        AnsweredNames answered(kNames);
        DrugElement drug;
        while (results.Next(drug)) {
            size_t place = 0;
            ASSERT_TRUE(answered.Answer(drug.name, place, error)) << error;
            ASSERT_TRUE(gatherer.Add(kNames[place], drug, error)) << error;
        }
        // The loop also ends when reading fails, so this tells a complete read from one that broke
        // off.
        ASSERT_TRUE(results.Finished()) << results.Error();
        const TableNotes notes = gatherer.Notes();
        // The elements list the two D pairs four times in all, twice each; the notes have to
        // arrive at 2, as the report does.
        EXPECT_EQ(notes.pairsLeftOut, c.leftOut);
        ASSERT_EQ(notes.duplicates.size(), 1u);
        EXPECT_EQ(notes.duplicates[0].names, report.duplicates[0].names);
        EXPECT_EQ(notes.duplicates[0].generic, L"Warfarin");
    }
}

// Names of one drug: the same item twice, brands of one generic, a brand and
// its generic; each group once, at its first name.
TEST_F(Report, DuplicateTherapyGroupsNamesOfOneDrug)
{
    // Groups keep the spelling and order of the names asked, and unrelated names between them are
    // skipped. The second case also needs letter case to be ignored for accented letters, or its
    // upper-case name would match no item.
    const struct {
        const char* name;
        std::vector<std::wstring> names;
        std::vector<std::vector<std::wstring>> groups;
    } cases[] = {
        {"a brand and its generic", {L"Coaguvel", kIbu, L"warfarin"}, {{L"Coaguvel", L"warfarin"}}},
        {"one item twice", {kSalt, L"S\u00c9RUM SAL\u00c9"}, {{kSalt, L"S\u00c9RUM SAL\u00c9"}}},
        {"nothing named twice", {L"Warfarin", kIbu, kSalt}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DrugResult> drugs;
        // Found but without interactions: the grouping has to come from the names and the database
        // alone.
        for (const std::wstring& name : c.names)
            drugs.push_back({name, true, {}});
        const AnalysisReport report = Gather(drugs, c.names);
        ASSERT_EQ(report.duplicates.size(), c.groups.size());
        for (size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_EQ(report.duplicates[i].names, c.groups[i]);
        // The sentence stands on the page exactly when there are no groups.
        EXPECT_EQ(ReportHtml(report).find("No drug is named twice") == std::string::npos, !c.groups.empty());
    }
}

// The page's size for the printer: A4, Letter, or the printer's own.
TEST_F(Report, PaperSizeSetsThePagesSize)
{
    const AnalysisReport report = Gather();
    // Matched up to the semicolon after the size, so the rest of the rule may change freely.
    const std::pair<PaperSize, const char*> cases[] = {
        {PaperSize::Any, "@page{size:auto;"}, {PaperSize::A4, "@page{size:A4;"}, {PaperSize::Letter, "@page{size:letter;"}};
    for (const auto& [paper, rule] : cases)
        EXPECT_NE(ReportHtml(report, paper).find(rule), std::string::npos) << rule;
}

TEST_F(Report, DatabaseThatDisagreesWithTheResultsIsRefused)
{
    struct Case {
        const char* name;
        std::vector<DrugResult> drugs;
        const char* error;
    };
    // Each case needs exactly two drugs, because the names asked are built from the first two.
    // Names and results thus agree with each other, and the database is the one thing left to
    // refuse. The last case asks for monograph 9 where the database has 0 and 1.
    const Case cases[] = {
        {"a name found that the database lacks", {{L"Warfarin", true, {}}, {L"Aspirin", true, {}}},
         "holds no item named \"Aspirin\""},
        {"a prefix of an item's name", {{L"Warf", true, {}}, {L"Aspirin", false, {}}}, "holds no item named \"Warf\""},
        {"a monograph beyond the last", {{L"Warfarin", true, {{kIbu, 2, 9}}}, {L"Aspirin", false, {}}},
         "holds no monograph 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::wstring> names = {c.drugs[0].name, c.drugs[1].name};
        AnalysisReport report;
        std::string error;
        EXPECT_FALSE(GatherReport(c.drugs, names, image_.View(), kOrigin, report, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The message has to name the database as well, so the user knows which file does not fit
        // the results.
        EXPECT_NE(error.find("D:\\cards\\QuendraInteractCEDatabase.orv"), std::string::npos) << error;
    }
    // The results and names are the ones that succeed in the other tests, so the refusal can come
    // only from these 16 bytes.
    const std::vector<uint8_t> shortFile(16, 0);
    GuardedDatabaseBytes truncated(shortFile);
    AnalysisReport report;
    std::string error;
    EXPECT_FALSE(GatherReport(kDrugs, kNames, truncated.View(), kOrigin, report, error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

// Feeds fragments straight to the cleaning function, without a database, so each rule can be seen
// by itself.
TEST(SafeMonographHtml, KeepsWhatTheViewerShowsAndEscapesTheRest)
{
    struct Case {
        const wchar_t* source;
        const char* safe;
    };
    // Known elements come out in lower case, some under another name, such as strong as b and tt
    // as code, and unclosed ones are closed. Attributes go, except a list's start and a table's
    // border, which becomes a class. Script and style lose their content too, while other dropped
    // elements keep their text. References are decoded once and escaped again: the source &amp;lt;
    // becomes the text &lt; and is written as &amp;lt;, so it never turns into a bare bracket.
    const Case cases[] = {
        {L"plain 1 < 2 & 3 > 2", "plain 1 &lt; 2 &amp; 3 &gt; 2"},
        {L"<P>One<BR>two</P><hr><pre> a\n  b</pre>", "<p>One<br>two</p><hr><pre> a\n  b</pre>"},
        {L"<b>b</b><strong>s</strong><em>e</em><u>u</u><sup>2</sup><sub>i</sub><tt>t</tt>",
         "<b>b</b><b>s</b><i>e</i><u>u</u><sup>2</sup><sub>i</sub><code>t</code>"},
        {L"<ol start=\"3\"><li>c<li>d</ol><ul><li>x</ul><dl><dt>t<dd>d</dl>",
         "<ol start=\"3\"><li>c</li><li>d</li></ol><ul><li>x</li></ul><dl><dt>t</dt><dd>d</dd></dl>"},
        {L"<table border=1 cellpadding=4 width=\"900\"><tr><th>R<td>D</table>",
         "<table class=\"border\"><tr><th>R</th><td>D</td></tr></table>"},
        {L"<h2 id=\"top\" style=\"color:red\">T</h2>", "<h2>T</h2>"},
        // Decoded as the viewer decodes them; a reference it does not know stays as typed.
        {L"&micro;&#233;&amp;lt;&eacute;", "\xC2\xB5\xC3\xA9&amp;lt;&amp;eacute;"},
        {L"<script>alert(1)</script><style>p{}</style>x", "x"},
        {L"<SCRIPT src=\"http://example.invalid/a.js\"></SCRIPT>y", "y"},
        {L"<p onmouseover=\"go()\" class=\"x\">p</p>", "<p>p</p>"},
        {L"<a href=\"javascript:go()\">j</a><a name=\"n\"></a><a href=\"#n\">k</a>", "jk"},
        {L"<img src=\"http://example.invalid/i.png\" onerror=\"go()\">", ""},
        {L"<iframe src=\"http://example.invalid\"></iframe><object data=\"x\">o</object>", "o"},
        {L"<link rel=\"stylesheet\" href=\"http://example.invalid/s.css\"><meta http-equiv=\"refresh\" content=\"0\">",
         ""},
        {L"<svg onload=\"go()\"><text>s</text></svg>", "s"},
        {L"<p title=\"\"><b>\">unclosed", "<p><b>&quot;&gt;unclosed</b></p>"},
        {L"x<!-- <script>go()</script> -->y", "xy"},
        {L"a\x01" L"b\tc", "ab\tc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeMonographHtml(c.source), c.safe) << ToUtf8(c.source);
}

TEST(JsonQuoted, EscapesQuotesBackslashesAndControlCharacters)
{
    struct Case {
        // A string and not a pointer, because one case holds a NUL in the middle and needs its
        // length given.
        std::string text;
        const char* json;
    };
    // Characters below 0x20 are escaped, with the short forms for newline, carriage return and
    // tab; 0x7F stays as it is, which JSON allows.
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"S\xC3\xA9rum \xE2\x98\x83", "\"S\xC3\xA9rum \xE2\x98\x83\""},  // non-ASCII stays UTF-8
        {"</script>", "\"</script>\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonQuoted(c.text), c.json);
        // The exact text alone could be wrong in the same way as the expectation; parsing it back
        // shows that it means the original string.
        EXPECT_EQ(nlohmann::json::parse(JsonQuoted(c.text)).get<std::string>(), c.text);
    }
}

TEST(ReportFiles, DatabaseBesideResultsAndWholeFiles)
{
    // Everything up to the last backslash or colon is kept and the file name replaced. For a drive
    // without a backslash none may be added: D: followed by a name means the current folder of
    // that drive, not its root.
    const std::pair<std::wstring, std::wstring> beside[] = {
        {L"D:\\cards\\results.xml", L"D:\\cards\\QuendraInteractCEDatabase.orv"},
        {L"\\results.xml", L"\\QuendraInteractCEDatabase.orv"},
        {L"D:results.xml", L"D:QuendraInteractCEDatabase.orv"},
        {L"results.xml", L"QuendraInteractCEDatabase.orv"},
    };
    for (const auto& [results, database] : beside)
        EXPECT_EQ(DatabaseBeside(results), database);

    // Made before any file is written, since the paths below start with a backslash and so depend
    // on the current drive.
    TestDevice device;
    std::string error;
    ASSERT_TRUE(WriteWholeFile(L"\\report.html", "<p>\xC3\xA9</p>", error)) << error;
    std::string page;
    ASSERT_TRUE(ReadWholeFile(L"\\report.html", page));
    EXPECT_EQ(page, "<p>\xC3\xA9</p>");
    // A missing folder is an error and is not created on the way.
    EXPECT_FALSE(WriteWholeFile(L"\\no such folder\\report.html", "x", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    // The database is mapped: its bytes as they are in the file, or why they cannot be.
    MappedFile database;
    // Mapping does not look at the content, so any file will do here; whether the bytes are a
    // database is judged when a report is gathered.
    ASSERT_TRUE(MapDatabaseFile(L"\\report.html", database, error)) << error;
    EXPECT_EQ(std::string(database.Bytes().begin(), database.Bytes().end()), "<p>\xC3\xA9</p>");
    EXPECT_FALSE(MapDatabaseFile(L"\\missing.orv", database, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // The same object still held the previous file before this call; after a failure it must not
    // go on offering those bytes.
    EXPECT_TRUE(database.Bytes().empty());
    // Windows refuses to map a file of zero length, so this needs handling of its own: it counts
    // as success with no bytes.
    ASSERT_TRUE(WriteWholeFile(L"\\empty.orv", "", error)) << error;
    ASSERT_TRUE(MapDatabaseFile(L"\\empty.orv", database, error)) << error;
    EXPECT_TRUE(database.Bytes().empty());
}

}  // namespace
