// The database writer: the files it lays out, the sources it refuses, dump and check.
#include "database/InteractionDatabase.h"
#include "testing/DatabaseFixture.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two drugs and a class, a brand, an unlettered rating, an exclusion and an excluded pair.
const char kSource[] = R"({
  "updated": "2025-02-28",
  "items": [
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"},
    {"name": "Coumarol", "code": "COUM", "generic": "WARF", "entity": "warfarin"},
    {"name": "NSAIDs", "code": "NSAID", "entity": "nsaids"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen", "risk": "A"},
    {"name": "Dextrose", "code": "DEXT", "entity": "dextrose"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "nsaids", "categories": ["NSAIDs"]},
    {"id": "ibuprofen", "categories": ["NSAIDs"]},
    {"id": "dextrose", "categories": []}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [
      {"with": "NSAIDs", "monograph": "bleeding", "risk": "D"},
      {"with": "NSAIDs", "monograph": "caf\u00e9", "risk": 0}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "bleeding", "risk": "D"}]}
  ],
  "monographs": [
    {"id": "bleeding", "excludedEntities": ["nsaids", "ibuprofen"], "excludedPairs": [["ibuprofen", "warfarin"]],
     "text": ["<p>Bleeding risk.</p>", "<p>Caf\u00e9 \u20ac</p>"]},
    {"id": "caf\u00e9", "text": "<p>Unlettered.</p>"}
  ]
})";

// Parses and writes in one step for the tests of refused sources. An empty result means that
// either step refused, and error then holds the message of the one that did.
std::vector<uint8_t> Build(const std::string& json, std::string& error)
{
    DatabaseSource source;
    std::vector<uint8_t> file;
    // The writer isn't called when parsing fails, so it can't replace the parser's message.
    // Clearing the file keeps partly written bytes from looking like a success.
    if (!ParseDatabaseSource(json, source, error) || !BuildDatabase(source, file, error))
        file.clear();
    return file;
}

// Changes the first occurrence and no other, so a case that needs a later one must give enough of
// the text around it.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    // If kSource is edited and the text is no longer there, this names the text that was not
    // found; otherwise the case would run on an unchanged source.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(DatabaseWriter, LaysOutASoundFile)
{
    const std::vector<uint8_t> bytes = BuildTestDatabase(kSource);
    EXPECT_TRUE(CheckDatabase(bytes).empty());
    // Has to stay alive for the whole test, as the view and the records taken from it refer to the
    // image.
    GuardedDatabaseImage image(bytes);
    const DatabaseView& view = image.View();

    // Items are stored by name, not in source order: Warfarin comes first in the source and has
    // index 4 in the file.
    const wchar_t* names[] = {L"Coumarol", L"Dextrose", L"Ibuprofen", L"NSAIDs", L"Warfarin"};
    // ASSERT, since the loops below use the item count to index arrays of five.
    ASSERT_EQ(view.ItemCount(), std::size(names));
    for (uint32_t i = 0; i < view.ItemCount(); ++i)
        EXPECT_STREQ(ItemName(TestDatabase().view, i).get(), names[i]);

    // Risk levels unless given: the most severe of the interactions the
    // entity's categories take part in, on either side (anticoagulants name
    // NSAIDs unlettered).
    const uint32_t risks[] = {kRiskUnlettered, kRiskNone, kRiskA, kRiskUnlettered, kRiskUnlettered};
    // Warfarin and NSAIDs meet at D and at 0, and 0 counts as the more severe, so both sides are
    // unlettered. Ibuprofen would be too but for the "A" given in its source. Dextrose has no
    // category and gets kRiskNone.
    for (uint32_t i = 0; i < view.ItemCount(); ++i)
        EXPECT_EQ(view.ItemRecordAt(i)->riskLevel, risks[i]) << i;

    uint32_t generic = 0;
    // Item 0 is Coumarol, whose source names its generic by the code WARF; the file leads from
    // there to the index of Warfarin.
    ASSERT_TRUE(view.FindGenericEquivalent(0, &generic));
    EXPECT_STREQ(ItemName(TestDatabase().view, generic).get(), L"Warfarin");
    // The lines of a text given as an array are joined with \n, and the accent and the euro sign
    // must survive storage in the Windows-1252 code page.
    EXPECT_STREQ(MonographText(TestDatabase().view, 0).get(), L"<p>Bleeding risk.</p>\n<p>Caf\u00e9 \u20ac</p>");

    const MonographRecord* bleeding = view.MonographRecordAt(0);
    ASSERT_EQ(view.MonographExclusions(*bleeding).size(), 2u);
    // Exclusions are kept as entity numbers in source order: warfarin 0, nsaids 1, ibuprofen 2,
    // dextrose 3.
    EXPECT_EQ(view.MonographExclusions(*bleeding)[0], 1u);
    EXPECT_EQ(view.MonographExclusions(*bleeding)[1], 2u);
    ASSERT_EQ(view.MonographExcludedPairs(*bleeding).size(), 1u);  // stored smaller entity first
    // The source gives this pair as ibuprofen, warfarin, which is 2 and 0; the file holds 0 and 2.
    EXPECT_EQ(view.MonographExcludedPairs(*bleeding)[0].lowEntity, 0u);
    EXPECT_EQ(view.MonographExcludedPairs(*bleeding)[0].highEntity, 2u);
    // Entries keep their source order, so index 1 is the second one, with risk 0.
    EXPECT_EQ(view.CategoryEntries(*view.CategoryRecordAt(0))[1].risk, kRiskUnlettered);
}

TEST(DatabaseWriter, DefaultRiskCountsInteractionsNamingTheItemsCategory)
{
    // NSAIDs list nothing of their own; anticoagulants name them with X.
    const std::vector<uint8_t> bytes = BuildTestDatabase(R"({"updated": "2026-01-01",
      "items": [{"name": "Ibuprofen", "code": "IBU", "entity": "i"}, {"name": "Warfarin", "code": "W", "entity": "w"}],
      "entities": [{"id": "i", "categories": ["NSAIDs"]}, {"id": "w", "categories": ["Anticoagulants"]}],
      "categories": [{"name": "Anticoagulants", "interactions": [{"with": "NSAIDs", "monograph": "m", "risk": "X"}]},
                     {"name": "NSAIDs"}],
      "monographs": [{"id": "m", "text": ""}]})");
    // The view is made straight from the vector, which must outlive it.
    const DatabaseView view(bytes);
    // The NSAIDs category has no "interactions" at all, so this X can come just from the list of
    // the other side.
    EXPECT_EQ(view.ItemRecordAt(0)->riskLevel, kRiskX);  // Ibuprofen
    EXPECT_EQ(view.ItemRecordAt(1)->riskLevel, kRiskX);  // Warfarin
}

TEST(DatabaseWriter, DumpThenBuildGivesTheSameBytes)
{
    const std::vector<uint8_t> first = BuildTestDatabase(kSource);
    // The dump goes the whole way round: bytes to source, source to JSON text, and the text
    // through the parser and the writer again. Anything lost or reordered on the way shows as a
    // difference in the bytes.
    DatabaseSource dumped;
    std::string error;
    ASSERT_TRUE(ReadDatabase(first, dumped, error)) << error;
    const std::vector<uint8_t> second = BuildTestDatabase(FormatDatabaseSource(dumped));
    EXPECT_EQ(first, second);
}

TEST(DatabaseWriter, SynthesisIsReproducible)
{
    // Sizes not set here keep their defaults, among them the seed that the first two builds share.
    SynthParameters p;
    p.items = 300;
    p.entities = 100;
    p.categories = 40;
    p.monographs = 60;
    p.maxEntriesPerCategory = 20;
    std::vector<uint8_t> first, second, other;
    std::string error;
    ASSERT_TRUE(BuildDatabase(SynthesizeDatabase(p), first, error)) << error;
    ASSERT_TRUE(BuildDatabase(SynthesizeDatabase(p), second, error)) << error;
    // The seed is all that changes, so the difference from the first file comes from it alone.
    p.seed = 2;
    ASSERT_TRUE(BuildDatabase(SynthesizeDatabase(p), other, error)) << error;
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    // Made-up data has to meet the same rules as a real source, not just be repeatable.
    EXPECT_TRUE(CheckDatabase(first).empty());
    EXPECT_EQ(DatabaseView(first).ItemCount(), 300u);
}

TEST(DatabaseWriter, RefusesInconsistentSources)
{
    // Each case but the last three makes one change to this good source, so the refusal can be put
    // down to that change.
    const std::string source = kSource;
    struct Case {
        std::string json;
        // Positions in these messages count from 0 in the source: Dextrose is items[4] here,
        // though it is item 1 in the finished file. Limits are tried just past the edge:
        // "IBUPROFEN" has nine bytes where eight are allowed, and 2025 has no 29 February.
        const char* message;  // part of the error
    } cases[] = {
        {Replace(source, R"(["Anticoagulants"])", R"(["Anticoagulant"])"),
         R"(entities[0] ("warfarin"): unknown category "Anticoagulant")"},
        {Replace(source, R"("with": "Anticoagulants")", R"("with": "Beta blockers")"),
         R"(categories[1] ("NSAIDs"): unknown category "Beta blockers")"},
        {Replace(source, R"("monograph": "bleeding")", R"("monograph": "bleed")"), R"(unknown monograph "bleed")"},
        {Replace(source, R"("entity": "dextrose")", R"("entity": "glucose")"),
         R"(items[4] ("Dextrose"): unknown entity "glucose")"},
        {Replace(source, R"("code": "IBU")", R"("code": "IBUPROFEN")"),
         R"(items[3] ("Ibuprofen"): code "IBUPROFEN" must be 1 to 8 bytes long)"},
        {Replace(source, R"("code": "IBU")", R"("code": "")"), "code \"\" must be 1 to 8 bytes long"},
        {Replace(source, R"("code": "IBU")", R"("code": "WARF")"), R"(items[3] ("Ibuprofen"): code "WARF" is used by another item)"},
        {Replace(source, R"("generic": "WARF")", R"("generic": "WARX")"), R"(generic code "WARX" is the code of no item)"},
        {Replace(source, R"(["nsaids", "ibuprofen"])", R"(["ibuprofen", "nsaids"])"),
         R"(monographs[0] ("bleeding"): excluded entities must be listed in ascending entity order)"},
        {Replace(source, R"(["nsaids", "ibuprofen"])", R"(["nsaids", "nsaids"])"), "without repeats"},
        {Replace(source, R"("name": "Dextrose")", R"("name": "Dextrose \u2192 glucose")"),
         R"(items[4] ("Dextrose → glucose"): character U+2192 '→' is not in the Windows-1252 code page)"},
        {Replace(source, R"("text": "<p>Unlettered.</p>")", R"("text": "<p>\u0000</p>")"), "U+0000"},
        {Replace(source, R"("name": "NSAIDs", "interactions")", R"("name": "Anticoagulants", "interactions")"),
         R"(categories[1]: "Anticoagulants" is given twice)"},
        {Replace(source, R"("2025-02-28")", R"("2025-02-29")"), R"("updated" must be a date YYYY-MM-DD)"},
        {Replace(source, R"("risk": "A")", R"("risk": "Q")"), R"(items[3]: "risk" must be one of X, D, C, B, A)"},
        {Replace(source, R"("monograph": "bleeding", "risk": "D"}]})", R"("monograph": "bleeding", "risk": 8}]})"),
         R"(categories[1] ("NSAIDs"): the risk of an interaction is X, D, C, B, A or 0, not 8)"},
        {Replace(source, R"({"name": "Warfarin", "code": "WARF", "entity": "warfarin"},)", R"({"name": "Warfarin", "entity": "warfarin"},)"),
         R"(items[0]: missing "code")"},
        {R"({"updated": "2025-01-01", "items": [], "entities": [], "categories": [], "monographs": []})",
         "at least one item"},
        {"{\"updated\": ", "not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that a message from an earlier case can't satisfy this one.
        std::string error;
        EXPECT_TRUE(Build(c.json, error).empty()) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "expected: " << c.message << "\n     got: " << error;
    }
}

TEST(DatabaseCheck, NamesEachFault)
{
    const std::vector<uint8_t> sound = BuildTestDatabase(kSource);
    DatabaseHeader h;
    // The damage below is aimed with the offsets from this header, so the cases still hit their
    // tables if the writer moves them. Copying avoids reading the struct through a byte pointer.
    std::memcpy(&h, sound.data(), sizeof h);
    // Overwrites four bytes at an offset without needing the place to be aligned. It changes
    // values in place and never the length of the file.
    auto word = [](std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    };
    struct Case {
        // Part of the expected message. Positions here are those in the file, so item 0 is
        // Coumarol.
        const char* fault;
        // The steps are record sizes: 28 bytes for an item, 8 for an entity, 12 for an entry and
        // 20 for a monograph. Category 0 has two entries, so 2 * 12 reaches the first one of
        // category 1. Writing 3 over the low entity of the pair 0, 2 makes it the larger; the 'x'
        // lands two bytes after the end of "COUM".
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"shorter than a header", [](auto& b) { b.resize(40); }},
        {"the item table (offset", [&](auto& b) { b.resize(h.itemTableOffset + 30); }},
        {"item 1: \"Coumarol\" sorts before the item above it",
         [&](auto& b) { std::swap_ranges(b.begin() + h.itemTableOffset, b.begin() + h.itemTableOffset + 28,
                                          b.begin() + h.itemTableOffset + 28); }},
        {"item 2: name offset 4000 is not a text", [&](auto& b) { word(b, h.itemTableOffset + 2 * 28 + 24, 4000); }},
        {"item 0: entity 9 does not exist", [&](auto& b) { word(b, h.itemTableOffset + 16, 9); }},
        {"item 0: a code is empty or has bytes after its first NUL", [&](auto& b) { b[h.itemTableOffset + 8 + 6] = 'x'; }},
        {"code index entry 1: code", [&](auto& b) { std::swap_ranges(b.begin() + h.codeIndexOffset, b.begin() + h.codeIndexOffset + 8,
                                                                     b.begin() + h.codeIndexOffset + 12); }},
        {"entity 3: its categories lie outside", [&](auto& b) { word(b, h.entityTableOffset + 3 * 8 + 4, 100); }},
        {"category 1: partner category 7 does not exist", [&](auto& b) { word(b, h.entryTableOffset + 2 * 12, 7); }},
        {"category 0: monograph 5 does not exist", [&](auto& b) { word(b, h.entryTableOffset + 4, 5); }},
        {"monograph 0: excluded entities are not in ascending order", [&](auto& b) { word(b, h.exclusionOffset, 3); }},
        {"monograph 0: an excluded pair has its larger entity first", [&](auto& b) { word(b, h.excludedPairOffset, 3); }},
        {"monograph 1: text offset", [&](auto& b) { word(b, h.monographTableOffset + 20 + 16, h.monographTextAreaSize); }},
        {"category 0: risk code 8 is not a rating", [&](auto& b) { word(b, h.entryTableOffset + 8, 8); }},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so the damage doesn't add up.
        std::vector<uint8_t> bytes = sound;
        c.damage(bytes);
        const std::vector<std::string> faults = CheckDatabase(bytes);
        // One damaged value can break several rules, so the expected fault is looked for among all
        // those reported, not just in the first.
        std::string all;
        for (const std::string& fault : faults)
            all += fault + "\n";
        EXPECT_NE(all.find(c.fault), std::string::npos) << "expected: " << c.fault << "\n     got: " << all;
        DatabaseSource source;
        std::string error;
        // Reading must refuse what the check reports, so a damaged file can't be dumped into a
        // source.
        EXPECT_FALSE(ReadDatabase(bytes, source, error)) << c.fault;
    }
}

}  // namespace
