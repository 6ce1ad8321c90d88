// The health records' service without its HTTP: the cards a call gets, the
// errors, the Markdown of monographs, and bodies of every shape.
#include "htmlview/HtmlMarkdown.h"
#include "protocol/Utf8.h"
#include "testing/TestDatabases.h"
#include "tools/interact-serve/CdsService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Coumadin is a brand of warfarin. Ratings: warfarin and the azole X, the
// azole and aspirin the unlettered code, warfarin and the NSAID D,
// paracetamol and warfarin B, paracetamol and the NSAID A.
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
      {"with": "Azoles", "monograph": "azoles", "risk": "X"},
      {"with": "Analgesics", "monograph": "analgesics", "risk": "B"}]},
    {"name": "NSAIDs", "interactions": [{"with": "Analgesics", "monograph": "analgesics", "risk": "A"}]},
    {"name": "Azoles", "interactions": [{"with": "Salicylates", "monograph": "unlettered", "risk": "0"}]},
    {"name": "Salicylates", "interactions": []},
    {"name": "Analgesics", "interactions": []}
  ],
  "monographs": [
    {"id": "bleeding", "text": "<h3>Oral anticoagulants + NSAIDs</h3><p><b>Effect:</b> bleeding.</p>"},
    {"id": "azoles", "text": "<p>No heading here.</p>"},
    {"id": "unlettered", "text": "<h2>Azoles + salicylates</h2>"},
    {"id": "analgesics", "text": "<h3>Analgesics</h3><script>alert(1)</script><p>Mild.</p>"}
  ]
})";

// A MedicationRequest named by its CodeableConcept's text.
json Request(const std::string& id, const std::string& name)
{
    return {{"resourceType", "MedicationRequest"}, {"id", id}, {"medicationCodeableConcept", {{"text", name}}}};
}

json Bundle(const std::vector<json>& resources)
{
    // Starts as an array, so that no resources gives an empty entry list; a plain json value would
    // be null.
    json entries = json::array();
    for (const json& resource : resources)
        entries.push_back({{"resource", resource}});
    return {{"resourceType", "Bundle"}, {"entry", entries}};
}

// Numbers the ids from 1 after the prefix, so the second draft is d2 and a selection names it as
// MedicationRequest/d2.
std::vector<json> Requests(const std::vector<std::string>& names, const char* prefix)
{
    std::vector<json> requests;
    for (size_t i = 0; i < names.size(); ++i)
        requests.push_back(Request(std::string(prefix).append(std::to_string(i + 1)), names[i]));
    return requests;
}

// Builds the body of a hook call. Null actives leave prefetch out, which the service reports on a
// card, while an empty vector gives a Bundle without entries, meaning that there are none.
json Call(const char* hook, const std::vector<json>& drafts, const std::vector<json>* actives,
          const json* selections = nullptr)
{
    json call = {{"hook", hook},
                 {"hookInstance", "d1577c69-dfbe-44ad-ba6d-3e05e953b2ea"},
                 {"context", {{"userId", "Practitioner/7"}, {"patientId", "1288992"}, {"draftOrders", Bundle(drafts)}}}};
    if (selections)
        call["context"]["selections"] = *selections;
    if (actives)
        call["prefetch"] = {{"medications", Bundle(*actives)}};
    return call;
}

// Loads the test database through a real file and sends call bodies straight to AnswerCall. Cards
// reduces a reply to its summaries for comparison and leaves the parsed body in last_, where a
// test can look up the other fields.
class CdsCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unnamed stream is closed at the end of the statement, so the file is whole before
        // Load opens it. Binary mode prevents line-end conversion on Windows.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()),
                                                     static_cast<std::streamsize>(bytes_.size()));
        std::string error;
        database_ = ServiceDatabase::Load(path_, error);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use
        // database_ without a check.
        ASSERT_NE(database_, nullptr) << error;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // The cards for the call, each as "indicator: summary".
    std::vector<std::string> Cards(const json& call, uint32_t minimumRisk = 5, const char* service = nullptr)
    {
        const std::string id = service ? service
                               : call["hook"] == "order-select" ? kOrderSelectService
                                                                : kOrderSignService;
        const CdsReply reply = AnswerCall(*database_, names_, id, call.dump(), minimumRisk);
        // EXPECT and not ASSERT, as ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(reply.status, 200) << reply.body;
        last_ = json::parse(reply.body);
        std::vector<std::string> cards;
        for (const json& card : last_["cards"])
            cards.push_back(card["indicator"].get<std::string>() + ": " + card["summary"].get<std::string>());
        return cards;
    }

    // The file name turns up in the cards' source label, so a new name here also changes the label
    // expected below.
    std::string path_ = "serve-tests-database.orv";
    std::vector<uint8_t> bytes_ = BuildTestDatabase(kDatabase);
    std::shared_ptr<const ServiceDatabase> database_;
    NameTable names_;
    json last_;
};

using Summaries = std::vector<std::string>;
const std::vector<json> kNoActives;

TEST_F(CdsCalls, EachRatingItsIndicatorTheNewOrderFirst)
{
    // X and the unlettered code give critical, D gives warning, B and A give info. A summary names
    // the draft first, whatever the alphabet: Warfarin stands before Fluconazole in the first row.
    // The names are the items' own, so ibuprofen comes out as Ibuprofen.
    const struct {
        std::vector<std::string> drafts;
        std::vector<std::string> actives;
        std::string card;
    } cases[] = {
        {{"Warfarin"}, {"Fluconazole"}, "critical: Warfarin + Fluconazole: risk X \xE2\x80\x93 Monograph 1"},
        {{"Fluconazole"}, {"Aspirin"}, "critical: Fluconazole + Aspirin: risk 0 \xE2\x80\x93 Azoles + salicylates"},
        {{"ibuprofen"}, {"Warfarin"}, "warning: Ibuprofen + Warfarin: risk D \xE2\x80\x93 Oral anticoagulants + NSAIDs"},
        {{"Warfarin"}, {"Paracetamol"}, "info: Warfarin + Paracetamol: risk B \xE2\x80\x93 Analgesics"},
        {{"Paracetamol"}, {"Ibuprofen"}, "info: Paracetamol + Ibuprofen: risk A \xE2\x80\x93 Analgesics"},
    };
    for (const auto& c : cases) {
        const std::vector<json> actives = Requests(c.actives, "a");
        EXPECT_EQ(Cards(Call("order-sign", Requests(c.drafts, "d"), &actives)), Summaries{c.card});
        const json& card = last_["cards"][0];
        EXPECT_EQ(card["source"]["label"], "interact, serve-tests-database.orv, updated 2026-01-01");
        EXPECT_EQ(card["overrideReasons"].size(), 4u);
        EXPECT_EQ(card["overrideReasons"][0]["system"], kOverrideReasonSystem);
        EXPECT_FALSE(card.contains("suggestions"));
    }
}

TEST_F(CdsCalls, MostSevereFirstAndOnlyPairsThatANewOrderBrings)
{
    // The drafts make five pairs, one with each other and four with the actives; three of them
    // interact and come out by severity, X, B, A. The limit passed further down is a risk code, so
    // 2 keeps D (2) and X (1).
    const std::vector<json> actives = Requests({"Warfarin", "Ibuprofen"}, "a");
    // Warfarin and ibuprofen (D) are both active: not alerted again.
    EXPECT_EQ(Cards(Call("order-sign", Requests({"Paracetamol", "Fluconazole"}, "d"), &actives)),
              (Summaries{"critical: Fluconazole + Warfarin: risk X \xE2\x80\x93 Monograph 1",
                     "info: Paracetamol + Warfarin: risk B \xE2\x80\x93 Analgesics",
                     "info: Paracetamol + Ibuprofen: risk A \xE2\x80\x93 Analgesics"}));
    // With a minimum rating of D, the B and A pairs give no card.
    EXPECT_EQ(Cards(Call("order-sign", Requests({"Paracetamol", "Fluconazole"}, "d"), &actives), 2),
              Summaries{"critical: Fluconazole + Warfarin: risk X \xE2\x80\x93 Monograph 1"});
    // order-select: only the selected draft orders are new.
    const json selected = json::array({"MedicationRequest/d2"});
    // Only d2, the ibuprofen, is selected. The warfarin, though a draft too, then counts as
    // already there, so the pair is still reported and ibuprofen is named first.
    EXPECT_EQ(Cards(Call("order-select", Requests({"Warfarin", "Ibuprofen"}, "d"), &kNoActives, &selected)),
              Summaries{"warning: Ibuprofen + Warfarin: risk D \xE2\x80\x93 Oral anticoagulants + NSAIDs"});
    // A selection that names no draft leaves nothing new, so even the D pair gives no card.
    const json none = json::array({"MedicationRequest/elsewhere"});
    EXPECT_EQ(Cards(Call("order-select", Requests({"Warfarin", "Ibuprofen"}, "d"), &kNoActives, &none)), Summaries{});
    EXPECT_EQ(last_.dump(), "{\"cards\":[]}");
}

TEST_F(CdsCalls, DuplicatesNamesNotFoundAndMissingActiveMedicationsAreSaid)
{
    // Coumadin and Warfarin share an entity, so they are a duplicate therapy, with the generic's
    // name in brackets. Vitamin Q is no item, and it is reported as unchecked although it is an
    // active medication and not a draft.
    const std::vector<json> actives = Requests({"Warfarin", "Vitamin Q"}, "a");
    EXPECT_EQ(Cards(Call("order-sign", Requests({"Coumadin"}, "d"), &actives)),
              (Summaries{"warning: Duplicate therapy: Coumadin, Warfarin (all Warfarin)",
                     "info: Not checked for interactions: Vitamin Q"}));
    EXPECT_EQ(Cards(Call("order-sign", Requests({"Warfarin"}, "d"), nullptr)),
              Summaries{"info: Active medications were not supplied: only the draft orders were checked"});
    // Two active medications of one drug are not this order's business.
    const std::vector<json> twice = Requests({"Warfarin", "Coumadin"}, "a");
    // Aspirin has no interaction with warfarin in this database, so a card could come only from
    // the duplicate among the actives.
    EXPECT_EQ(Cards(Call("order-sign", Requests({"Aspirin"}, "d"), &twice)), Summaries{});
}

TEST_F(CdsCalls, NamesFromDisplaysContainedMedicationsAndTheTable)
{
    const std::string tablePath = "serve-tests-names.csv";
    // The first row is to be found by system and code, the second by its text; each leaves the
    // other cells blank.
    std::ofstream(tablePath) << "system,code,text,item\n"
                                "http://www.nlm.nih.gov/research/umls/rxnorm,855332,,Warfarin\n"
                                ",,Advil 200 MG Oral Tablet,Ibuprofen\n";
    std::string error;
    ASSERT_TRUE(names_.Load(tablePath, error)) << error;
    std::remove(tablePath.c_str());

    // The text is neither an item's name nor in the table, so the warfarin has to be found by its
    // code.
    const json coded = {{"resourceType", "MedicationRequest"},
                        {"id", "d1"},
                        {"medicationCodeableConcept",
                         {{"text", "Warfarin Sodium 5 MG Oral Tablet"},
                          {"coding", {{{"system", "http://www.nlm.nih.gov/research/umls/rxnorm"}, {"code", "855332"}}}}}}};
    const json displayed = {{"resourceType", "MedicationRequest"},
                            {"id", "a1"},
                            {"medicationCodeableConcept", {{"coding", {{{"code", "x"}, {"display", "Fluconazole"}}}}}}};
    // The reference #m points to the contained Medication with the id m. Its text is in lower case
    // and the table's is not, so the match must ignore case to reach Ibuprofen.
    const json contained = {{"resourceType", "MedicationRequest"},
                            {"id", "a2"},
                            {"contained", {{{"resourceType", "Medication"}, {"id", "m"}, {"code", {{"text", "advil 200 mg oral tablet"}}}}}},
                            {"medicationReference", {{"reference", "#m"}}}};
    const std::vector<json> actives = {displayed, contained};
    EXPECT_EQ(Cards(Call("order-sign", {coded}, &actives)),
              (Summaries{"critical: Warfarin + Fluconazole: risk X \xE2\x80\x93 Monograph 1",
                     "warning: Warfarin + Ibuprofen: risk D \xE2\x80\x93 Oral anticoagulants + NSAIDs"}));
    // The detail is the monograph in Markdown, without its script.
    EXPECT_EQ(last_["cards"][1]["detail"], "### Oral anticoagulants + NSAIDs\n\n**Effect:** bleeding.");
}

TEST_F(CdsCalls, ASummaryIsCutToCharacters)
{
    // This is 135 characters in 140 bytes, as the last five letters take two bytes each. Doubled
    // it is well past the limit of a summary, and being no item it lands on the card for names not
    // checked.
    const std::string longName = std::string(130, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    Cards(Call("order-sign", Requests({longName + longName}, "d"), &kNoActives));
    const std::string summary = last_["cards"][0]["summary"];
    char32_t last = 0;
    size_t characters = 0;
    // Counts characters, not bytes: the ellipsis alone takes three bytes. A length of 0 has to
    // stop the test, or the loop would not advance.
    for (size_t at = 0; at < summary.size(); ++characters) {
        const size_t length = DecodeUtf8(summary, at, last);
        ASSERT_GT(length, 0u);
        at += length;
    }
    EXPECT_EQ(characters, 139u);
    EXPECT_EQ(last, U'\u2026');
    // The ellipsis counts towards the limit: two characters are one letter and the ellipsis. Text
    // exactly as long as the limit stays whole.
    EXPECT_EQ(CutToCharacters("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xE2\x80\xA6");
    EXPECT_EQ(CutToCharacters("abc", 3), "abc");
}

TEST_F(CdsCalls, BodiesThatAreNoCallSayWhy)
{
    const std::vector<json> actives;
    json noHook = Call("order-sign", {}, &actives);
    noHook.erase("hook");
    json noInstance = Call("order-sign", {}, &actives);
    noInstance.erase("hookInstance");
    json noContext = Call("order-sign", {}, &actives);
    noContext.erase("context");
    json noDrafts = Call("order-sign", {}, &actives);
    noDrafts["context"].erase("draftOrders");
    // The four edited calls each lack one member, so the reason can be traced to it. The hook must
    // also match the service, and an unknown service gives 404 even with a complete body.
    const struct {
        const char* service;
        std::string body;
        int status;
        const char* error;
    } cases[] = {
        {kOrderSignService, "{\"hook\": ", 400, "the body is not a JSON object"},
        {kOrderSignService, "[1, 2]", 400, "the body is not a JSON object"},
        {kOrderSignService, noHook.dump(), 400, "no \"hook\""},
        {kOrderSelectService, Call("order-sign", {}, &actives).dump(), 400,
         "\"hook\" is not \"order-select\", the hook of interact-order-select"},
        {kOrderSignService, noInstance.dump(), 400, "no \"hookInstance\""},
        {kOrderSignService, noContext.dump(), 400, "no \"context\""},
        {kOrderSignService, noDrafts.dump(), 400, "no \"context.draftOrders\" Bundle"},
        {"interact-elsewhere", Call("order-sign", {}, &actives).dump(), 404,
         "no service \"interact-elsewhere\": there are interact-order-select and interact-order-sign"},
    };
    for (const auto& c : cases) {
        const CdsReply reply = AnswerCall(*database_, names_, c.service, c.body, 5);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(json::parse(reply.body), json({{"error", c.error}})) << c.body;
    }
}

TEST_F(CdsCalls, NoBodyBreaksIt)
{
    const std::vector<json> actives = Requests({"Warfarin", "Coumadin", "Nothing"}, "a");
    const json selections = json::array({"MedicationRequest/d1"});
    const std::string valid =
        Call("order-select", Requests({"Ibuprofen", "Fluconazole"}, "d"), &actives, &selections).dump();
    // The seed is fixed and the numbers are used without a distribution, so every platform makes
    // the same bodies and a failure can be repeated.
    std::mt19937 random(20261217);
    const std::string tokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "1e999", "-0", "\"\\u0000\"",
                                  "\"\\ud800\"", "\xFF", "\xC3", "true", std::string(3000, '[')};
    for (int round = 0; round < 3000; ++round) {
        std::string body = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Erasing or cutting at 0 can empty the body, and a remainder by a size of 0 is undefined,
        // so the edits end there.
        for (int e = 0; e < edits && !body.empty(); ++e) {
            const size_t at = random() % body.size();
            switch (random() % 4) {
            case 0: body[at] = static_cast<char>(random()); break;
            case 1: body.erase(at, random() % 40); break;
            case 2: body.insert(at, tokens[random() % std::size(tokens)]); break;
            default: body.resize(at); break;
            }
        }
        const CdsReply reply = AnswerCall(*database_, names_, kOrderSelectService, body, 5);
        // Some edits leave a usable call, for example one letter changed in a name, so 200 and 400
        // are both right. 404 would be wrong, as the service is a known one.
        ASSERT_TRUE(reply.status == 200 || reply.status == 400) << reply.status << " for " << body;
        // Parsed without exceptions: a broken reply gives a discarded value, and the test can then
        // show the body that caused it.
        const json answer = json::parse(reply.body, nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << body;
        ASSERT_TRUE(answer.contains(reply.status == 200 ? "cards" : "error")) << body;
    }
}

TEST(NameTable, RefusesWhatItCannotUse)
{
    // Errors start with the file's name, and those about a row add its line number. A system
    // without a code is not enough to find a row by. The last case gives just the start of its
    // message, so the comparison cuts the error to the expected length.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"system,code,item\n", "names.csv: the header has no column \"text\""},
        {"system,code,text,item\nhttp://x,1,,\n", "names.csv:2: no item"},
        {"system,code,text,item\nhttp://x,,,Warfarin\n", "names.csv:2: neither a system and code nor a text"},
        {"system,code,text,item\n\"open,1,,Warfarin\n", "names.csv:2: "},
    };
    for (const auto& c : cases) {
        // Opening for writing empties the file, and the stream is closed at the end of the
        // statement, so Load sees just this case's text.
        std::ofstream("names.csv") << c.text;
        NameTable table;
        std::string error;
        EXPECT_FALSE(table.Load("names.csv", error)) << c.text;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
    }
    std::remove("names.csv");
    NameTable table;
    std::string error;
    EXPECT_FALSE(table.Load("no-such-names.csv", error));
    EXPECT_EQ(error, "cannot open no-such-names.csv");
}

TEST(HtmlMarkdown, KeepsWhatTheViewerShowsAndEscapesTheRest)
{
    // Characters that Markdown would act on are escaped: a bare | would split the cell A|B in two.
    // The space after slanted moves out of the emphasis, because Markdown does not close * after a
    // space. The script goes with its contents, the link keeps its text alone and the image leaves
    // nothing. The ordered item comes out as plain text, with the point after its number escaped.
    const struct {
        const wchar_t* html;
        const char* markdown;
    } cases[] = {
        {L"<h3>A &amp; B</h3><p>Text <b>bold</b> and <i>slanted </i>words.</p>",
         "### A \\& B\n\nText **bold** and *slanted* words."},
        {L"<p>one<br>two</p><hr><ul><li>first</li><li>second</li></ul><ol><li>x</li></ol>",
         "one\ntwo\n\n---\n\n- first\n- second\n\n1\\. x"},
        {L"<table><tr><th>Drug</th><th>Dose</th></tr><tr><td>A|B</td><td>1</td></tr></table>",
         "| Drug | Dose |\n| --- | --- |\n| A\\|B | 1 |"},
        {L"<script>alert(1)</script><p onclick=\"x\"><a href=\"http://example.org\">link</a> <img src=x></p>",
         "link"},
        {L"<p>&lt;script&gt; [a](b) `c` *d* _e_ #f</p>", "\\<script\\> \\[a\\](b) \\`c\\` \\*d\\* \\_e\\_ \\#f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToMarkdown(c.html), c.markdown) << HtmlToMarkdown(c.html);
}

}  // namespace
