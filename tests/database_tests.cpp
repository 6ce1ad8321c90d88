// The database view and the program's open database, the search for the file, opening and closing, and damaged files.
#include "database/DatabaseFile.h"
#include "database/DatabaseView.h"
#include "database/InteractionDatabase.h"
#include "protocol/Protocol.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {

// Seven items whose order shows the name comparison: case is folded for ASCII
// letters only, and É (0xC9) and Ö (0xD6) sort after every ASCII letter.
const char kIndexSource[] = R"({
  "updated": "2026-06-30",
  "items": [
    {"name": "Zafirlukast", "code": "ZAFI", "entity": "zafirlukast"},
    {"name": "Aspirin", "code": "ASA", "entity": "aspirin"},
    {"name": "\u00d6mega", "code": "OMEG", "entity": "omega", "risk": 6},
    {"name": "Bayerin", "code": "BAYR", "generic": "ASA", "entity": "aspirin"},
    {"name": "Acetaminophen", "code": "APAP", "entity": "acetaminophen"},
    {"name": "zolpidem", "code": "ZOLP", "entity": "zolpidem"},
    {"name": "\u00c9moxine", "code": "EMOX", "entity": "emoxine"},
    {"name": "Atenolol", "code": "ATEN", "entity": "atenolol"}
  ],
  "entities": [
    {"id": "acetaminophen", "categories": []},
    {"id": "aspirin", "categories": ["Salicylates"]},
    {"id": "atenolol", "categories": ["Beta blockers"]},
    {"id": "emoxine", "categories": []},
    {"id": "omega", "categories": []},
    {"id": "zafirlukast", "categories": []},
    {"id": "zolpidem", "categories": []}
  ],
  "categories": [
    {"name": "Salicylates", "interactions": [{"with": "Beta blockers", "monograph": "m0", "risk": "C"}]},
    {"name": "Beta blockers", "interactions": [{"with": "Salicylates", "monograph": "m0", "risk": "C"}]}
  ],
  "monographs": [
    {"id": "m0", "excludedEntities": ["atenolol"], "excludedPairs": [["aspirin", "emoxine"]],
     "text": "<p>Salicylates may blunt the effect of beta blockers.</p>"}
  ]
})";

// Item numbers follow the sorted order of the names, not the order in kIndexSource: Zafirlukast is
// written first there but becomes item 4. An item added to the source shifts the numbers of those
// sorted after it, so this list and the expected arrays must change with it.
enum IndexItem : uint32_t { kAcetaminophen, kAspirin, kAtenolol, kBayerin, kZafirlukast, kZolpidem, kEmoxine, kOmega };

// A std::wstring must not be built from a null pointer, so a missing text becomes "(none)" and a
// comparison with it fails with a readable message instead of a crash.
std::wstring Text(const WideString& text)
{
    return text ? std::wstring(text.get()) : std::wstring(L"(none)");
}

TEST(NameOrder, FoldsAsciiLettersOnly)
{
    struct Case {
        const char* left;
        const char* right;
        int sign;
    } cases[] = {
        {"aspirin", "ASPIRIN", 0},
        {"Asp", "aspirin", -1},          // a prefix sorts first
        {"aspirin", "asp", 1},
        {"Zebra", "apple", 1},           // folded: z after a
        {"Z_", "z1", 1},                 // '_' (0x5F) and '1' (0x31) by value
        {"abc_", "ABCa", -1},            // '_' sorts before the folded 'a' (0x61)
        {"\xC9mo", "\xE9mo", -1},        // É and é are not folded
        {"zz", "\xC9", -1},              // bytes above 127 sort after ASCII
        {"", "a", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const int order = CompareItemNames(c.left, c.right);
        // The size of a nonzero result is left open and its sign alone is compared: a result of 32
        // becomes 1 - 0 = 1, a result of -5 becomes 0 - 1 = -1.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.left << " vs " << c.right;
    }
}

// The index as the program's open database, and the view it is read through.
class IndexDatabase : public ::testing::Test {
protected:
    IndexDatabase() : image_(BuildTestDatabase(kIndexSource)) {}
    GuardedDatabaseImage image_;
    // Bound to the view held by image_, so image_ has to be declared first: members are
    // initialized in the order of their declaration.
    const DatabaseView& view_ = image_.View();
};

TEST_F(IndexDatabase, ItemsAreInNameOrder)
{
    const wchar_t* expected[] = {L"Acetaminophen", L"Aspirin", L"Atenolol", L"Bayerin",
                                 L"Zafirlukast",   L"zolpidem", L"\u00c9moxine", L"\u00d6mega"};
    // Both counts are asserted before the loop, because expected[i] would run past the array if
    // the open database reported more items than are listed.
    ASSERT_EQ(view_.ItemCount(), std::size(expected));
    ASSERT_EQ(TestDatabase().view.ItemCount(), std::size(expected));
    for (uint32_t i = 0; i < TestDatabase().view.ItemCount(); ++i)
        EXPECT_EQ(Text(ItemName(TestDatabase().view, i)), expected[i]);
}

TEST_F(IndexDatabase, FindItemByNameYieldsTheItemOrTheNextOne)
{
    struct Case {
        const char* text;
        uint32_t item;
    } cases[] = {
        {nullptr, kAcetaminophen},
        {"", kAcetaminophen},
        {"A", kAcetaminophen},             // before every name
        {"asp", kAspirin},
        {"ASPIRIN", kAspirin},
        {"Aspirin", kAspirin},
        {"Aspirinx", kAtenolol},           // between two names: the later one
        {"Az", kBayerin},
        {"ZOLPIDEM", kZolpidem},
        {"zz", kEmoxine},                  // after all ASCII names, before É
        {"\xC9MOXINE", kEmoxine},          // ASCII after É is folded
        {"\xE9moxine", kOmega},            // é (0xE9) is not É: after every name, so the last item
        {"\xFF", kOmega},
    };
    // The search gives the first item whose name does not sort before the text. "Aspirinx" sorts
    // after Aspirin (1) and before Atenolol (2), so it yields 2. A text after every name yields
    // the last item, 7, and not the item count, so the result can be used as an item number.
    for (const Case& c : cases) {
        // The message replaces a null text, since a null const char* must not be streamed.
        EXPECT_EQ(view_.FindItemByName(c.text), c.item) << (c.text ? c.text : "(null)");
        EXPECT_EQ(TestDatabase().view.FindItemByName(c.text), c.item) << (c.text ? c.text : "(null)");
    }
}

TEST_F(IndexDatabase, FindItemByCodeFindsFirstLastAndMiddle)
{
    struct Case {
        const char* code;
        bool found;
        uint32_t item;
    } cases[] = {
        {"APAP", true, kAcetaminophen},  // first entry of the code index
        {"ZOLP", true, kZolpidem},       // last entry
        {"BAYR", true, kBayerin},
        {"ASA", true, kAspirin},
        {"AS", false, 0},                // a prefix of a code is not that code
        {"ASAB", false, 0},
        {"AAAA", false, 0},              // before every code
        {"ZZZZ", false, 0},              // after every code
    };
    for (const Case& c : cases) {
        // A code fills a fixed-width field and is padded with zeros. The copy below takes just the
        // letters, so the array must start out zeroed: "ASA" leaves zeros from the fourth byte on,
        // which is what sets it apart from "ASAB".
        uint8_t code[kCodeSize] = {};
        std::memcpy(code, c.code, std::strlen(c.code));
        // 99 is not an item number here, so a search that reports success without storing its
        // result is noticed. After a failed search the value is not checked.
        uint32_t item = 99;
        EXPECT_EQ(view_.FindItemByCode(code, &item), c.found) << c.code;
        if (c.found) {
            EXPECT_EQ(item, c.item) << c.code;
        }
    }
}

TEST_F(IndexDatabase, GenericEquivalentOnlyWhenTheCodesDiffer)
{
    uint32_t generic = 99;
    // Bayerin has code BAYR and generic ASA, so the search leads through the code ASA to Aspirin,
    // item 1.
    EXPECT_TRUE(view_.FindGenericEquivalent(kBayerin, &generic));
    EXPECT_EQ(generic, kAspirin);
    // Aspirin and zolpidem name no generic code in the source, and the call reports that there is
    // no equivalent. The stored value is not examined in these cases.
    EXPECT_FALSE(view_.FindGenericEquivalent(kAspirin, &generic));
    EXPECT_FALSE(view_.FindGenericEquivalent(kZolpidem, &generic));
}

TEST(GenericEquivalent, CodeMissingFromTheIndexShowsNone)
{
    // The bytes are changed before an image is made from them, so this test builds its own image
    // instead of using the fixture.
    std::vector<uint8_t> bytes = BuildTestDatabase(kIndexSource);
    DatabaseHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Overwrites the generic code in Bayerin's record, the fourth in the item table, with one that
    // no item has. The written zeros pad the four letters to the full field, so nothing of the old
    // code remains.
    std::memcpy(bytes.data() + header.itemTableOffset + kBayerin * sizeof(ItemRecord) + offsetof(ItemRecord, genericCode),
                "NOPE\0\0\0\0", kCodeSize);
    GuardedDatabaseBytes image(bytes);
    uint32_t generic = 99;
    EXPECT_FALSE(image.View().FindGenericEquivalent(kBayerin, &generic));
}

TEST_F(IndexDatabase, RecordsAndTextsOfTheOtherTables)
{
    // Categories are numbered in source order, unlike items: Salicylates is 0 and Beta blockers 1,
    // although B sorts before S.
    EXPECT_EQ(Text(CategoryName(TestDatabase().view, 1)), L"Beta blockers");
    EXPECT_EQ(Text(MonographText(TestDatabase().view, 0)), L"<p>Salicylates may blunt the effect of beta blockers.</p>");
    const ItemRecord* aspirin = view_.ItemRecordAt(kAspirin);
    ASSERT_NE(aspirin, nullptr);
    // Equal addresses show that both views read the same bytes, not two copies.
    EXPECT_EQ(TestDatabase().view.ItemRecordAt(kAspirin), aspirin);
    // From here the test follows the links as a lookup would: the item gives an entity number, the
    // entity a list of category numbers, and the category its entries, which name a partner
    // category, a risk and a monograph.
    const EntityRecord* entity = view_.EntityRecordAt(aspirin->entityNumber);
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(view_.EntityCategories(*entity).size(), 1u);
    const CategoryRecord* salicylates = view_.CategoryRecordAt(view_.EntityCategories(*entity)[0]);
    ASSERT_NE(salicylates, nullptr);
    EXPECT_STREQ(view_.CategoryNameBytes(view_.EntityCategories(*entity)[0]), "Salicylates");
    ASSERT_EQ(view_.CategoryEntries(*salicylates).size(), 1u);
    EXPECT_EQ(view_.CategoryEntries(*salicylates)[0].partnerCategory, 1u);
    EXPECT_EQ(view_.CategoryEntries(*salicylates)[0].risk, kRiskC);
    const MonographRecord* monograph = view_.MonographRecordAt(0);
    ASSERT_NE(monograph, nullptr);
    ASSERT_EQ(view_.MonographExclusions(*monograph).size(), 1u);
    EXPECT_EQ(view_.MonographExclusions(*monograph)[0], 2u);  // atenolol
    ASSERT_EQ(view_.MonographExcludedPairs(*monograph).size(), 1u);
    // The pair is stored as entity numbers with the lower one first: aspirin is entity 1 and
    // emoxine entity 3.
    EXPECT_EQ(view_.MonographExcludedPairs(*monograph)[0].lowEntity, 1u);
    EXPECT_EQ(view_.MonographExcludedPairs(*monograph)[0].highEntity, 3u);
    // The source gives this item a risk of 6, and its record reads as kRiskNone.
    EXPECT_EQ(view_.ItemRecordAt(kOmega)->riskLevel, kRiskNone);
    // Days since 1 January 1970: 56 years of 365 days make 20440, the 14 leap days from 1972 to
    // 2024 bring it to 20454, and 30 June comes 180 days after 1 January, which gives 20634.
    EXPECT_EQ(view_.DatabaseUpdateDay(), 20634u);  // 2026-06-30
    EXPECT_EQ(TestDatabase().view.DatabaseUpdateDay(), 20634u);
    // The item count is the first number out of range, since items are numbered from 0.
    EXPECT_EQ(view_.ItemRecordAt(view_.ItemCount()), nullptr);
    EXPECT_EQ(CategoryName(TestDatabase().view, 0x10000000), nullptr);  // past the end of the file
}

TEST(TextConversion, UsesTheAnsiCodePage)
{
    EXPECT_EQ(ToWide(nullptr), nullptr);
    EXPECT_EQ(ToMultibyte(nullptr), nullptr);
    // These values hold where the ANSI code page is Windows-1252, which has the euro sign at 0x80.
    // Under another system code page the test can fail without any change to the conversion.
    EXPECT_EQ(Text(ToWide("Caf\xE9 \x80")), L"Caf\u00e9 \u20ac");
    const MultibyteString bytes = ToMultibyte(L"Caf\u00e9 \u2192");  // the arrow is not in the code page
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes.get(), "Caf\xE9 ?");
    // An empty text converts to an empty string and not to null; null would show here as "(none)".
    EXPECT_EQ(Text(ToWide("")), L"");
}

TEST(ClosedDatabase, YieldsNothingAndClosesTwiceSafely)
{
    // Closing first makes the test independent of what an earlier test left open, and the second
    // call shows that closing a closed database changes nothing.
    CloseDatabase(TestDatabase());
    CloseDatabase(TestDatabase());
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    EXPECT_TRUE(TestDatabase().view.Bytes().empty());
    EXPECT_EQ(TestDatabase().view.ItemCount(), 0u);
    EXPECT_EQ(TestDatabase().view.ItemNameBytes(0), nullptr);
    // With no items the search still returns 0, the same value as for a match on the first item,
    // so a caller has to look at the item count before using the result.
    EXPECT_EQ(TestDatabase().view.FindItemByName("a"), 0u);
    uint8_t code[kCodeSize] = {'A', 'S', 'A'};
    uint32_t item = 0;
    EXPECT_FALSE(TestDatabase().view.FindItemByCode(code, &item));
    EXPECT_EQ(MonographText(TestDatabase().view, 0), nullptr);

    const DatabaseView empty;
    EXPECT_EQ(empty.Header(), nullptr);
    EXPECT_EQ(empty.ItemRecordAt(0), nullptr);
    EXPECT_EQ(empty.CategoryNameBytes(0), nullptr);
    EXPECT_TRUE(empty.CodeIndex().empty());
    // One record at offset 0 does not fit into zero bytes, so the table comes back empty.
    EXPECT_TRUE(empty.Table<ItemRecord>(0, 1).empty());
    // Day 0 is also 1 January 1970, so the day alone cannot tell a missing database from that
    // date.
    EXPECT_EQ(empty.DatabaseUpdateDay(), 0u);
}

// Damaged files: every accessor is driven over every record it can reach.
// The image ends at an inaccessible page, so a read past the end crashes.
// The wide texts are read through the program's open database, which is the same image.
void ReadEverything(const DatabaseView& view)
{
    // ItemCount is limited to the records that fit in the file, which keeps this loop short even
    // when the header claims 0xFFFFFFFF items, and keeps count + 2 from wrapping to a small
    // number.
    const uint32_t count = view.ItemCount();
    // Runs two numbers past the last item, so that the refusal of out-of-range numbers is
    // exercised as well.
    for (uint32_t i = 0; i < count + 2; ++i) {
        ItemName(TestDatabase().view, i);
        uint32_t generic = 0;
        // The results are thrown away here and below. The reads themselves are the test, and the
        // callers check counts and names afterwards.
        view.FindGenericEquivalent(i, &generic);
        const ItemRecord* item = view.ItemRecordAt(i);
        // The entity number comes from the file and may be anything, so a null record is an
        // expected outcome in a damaged image and just ends the work on this item.
        const EntityRecord* entity = item ? view.EntityRecordAt(item->entityNumber) : nullptr;
        if (!entity)
            continue;
        for (const uint32_t c : view.EntityCategories(*entity)) {
            CategoryName(TestDatabase().view, c);
            // A list that lies within the file can still hold a category number out of range, such
            // as the 0x10000000 written by one of the cases.
            const CategoryRecord* category = view.CategoryRecordAt(c);
            if (!category)
                continue;
            for (const InteractionEntry& entry : view.CategoryEntries(*category)) {
                MonographText(TestDatabase().view, entry.monographNumber);
                // The text is requested above even if this lookup gives null, so both ways of
                // using a bad monograph number are covered.
                if (const MonographRecord* monograph = view.MonographRecordAt(entry.monographNumber)) {
                    for (const uint32_t e : view.MonographExclusions(*monograph))
                        view.EntityRecordAt(e);
                    for (const ExcludedPair& pair : view.MonographExcludedPairs(*monograph))
                        view.EntityRecordAt(pair.highEntity);
                }
            }
        }
    }
    for (const char* text : {"a", "asp", "zz", "\xFF"})
        view.FindItemByName(text);
    // An entry of the code index can name an item that does not exist; one case sets such a number
    // to 0xFFFFFFFF.
    for (const CodeIndexEntry& entry : view.CodeIndex())
        ItemName(TestDatabase().view, entry.itemNumber);
    uint8_t code[kCodeSize] = {'Z', 'O', 'L', 'P'};
    uint32_t item = 0;
    view.FindItemByCode(code, &item);
    view.DatabaseUpdateDay();
}

// Overwrites four bytes at any alignment, which is why it copies instead of writing through a
// pointer. The caller must make sure that offset + 4 does not exceed the size.
void SetWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Returns a copy, so the offsets stay usable after the bytes are cut or changed. The bytes must
// hold at least a whole header.
DatabaseHeader HeaderOf(const std::vector<uint8_t>& bytes)
{
    DatabaseHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

TEST(DamagedDatabase, NeverReadsOutsideTheFile)
{
    const std::vector<uint8_t> sound = BuildTestDatabase(kIndexSource);
    // Offsets are taken from the undamaged image, so a case can find its target whatever it then
    // does to the header.
    const DatabaseHeader h = HeaderOf(sound);
    const size_t item0 = h.itemTableOffset;
    // Two counts traced: cutting after three item records and 5 more bytes leaves room for 3 whole
    // records, so 3 is reported. A count of 0xFFFFFFFF is lowered to the bytes from the item table
    // to the end of the file divided by the record size.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint32_t itemCount;       // what ItemCount reports: at most the records that fit
        bool firstNameReadable;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, 0, false},
        {"half a header", [](auto& b) { b.resize(50); }, 0, false},
        {"cut in the item table", [&](auto& b) { b.resize(item0 + 3 * sizeof(ItemRecord) + 5); }, 3, false},
        {"cut in the item names", [&](auto& b) { b.resize(h.itemNameAreaOffset + 20); }, 8, true},
        {"cut in the last text", [](auto& b) { b.resize(b.size() - 8); }, 8, true},
        {"huge item count", [](auto& b) { SetWord(b, offsetof(DatabaseHeader, itemCount), 0xFFFFFFFF); },
         static_cast<uint32_t>((sound.size() - item0) / sizeof(ItemRecord)), true},
        {"item table past the end",
         [](auto& b) { SetWord(b, offsetof(DatabaseHeader, itemTableOffset), 0xFFFFFFF0); }, 0, false},
        {"item table at the very end",
         [](auto& b) { SetWord(b, offsetof(DatabaseHeader, itemTableOffset), static_cast<uint32_t>(b.size())); }, 0,
         false},
        {"misaligned item table", [&](auto& b) { SetWord(b, offsetof(DatabaseHeader, itemTableOffset), h.itemTableOffset + 1); },
         0, false},
        {"name offset past the end", [&](auto& b) { SetWord(b, item0 + offsetof(ItemRecord, nameOffset), 0xFFFFFFFF); }, 8,
         false},
        {"name area past the end",
         [](auto& b) { SetWord(b, offsetof(DatabaseHeader, itemNameAreaOffset), 0x7FFFFFFF); }, 8, false},
        {"entity past the end", [&](auto& b) { SetWord(b, item0 + 28 + offsetof(ItemRecord, entityNumber), 0xFFFFFFFF); }, 8,
         true},
        {"category list past the end",
         [&](auto& b) {
             // Start and count are both huge, so that their sum does not fit in 32 bits:
             // 0xFFFFFFF0 + 0xFFFFFFFF would wrap to 0xFFFFFFEF. A range check has to hold up
             // without relying on such a sum.
             SetWord(b, h.entityTableOffset + 8 + offsetof(EntityRecord, categoryCount), 0xFFFFFFFF);
             SetWord(b, h.entityTableOffset + 8 + offsetof(EntityRecord, firstCategoryRef), 0xFFFFFFF0);
         },
         8, true},
        {"category number past the end", [&](auto& b) { SetWord(b, h.categoryRefOffset, 0x10000000); }, 8, true},
        {"entries past the end",
         [&](auto& b) {
             // Multiplied by a record size divisible by four, 0x40000000 wraps to 0 in 32 bits, so
             // a size computed that way would make the list seem to fit.
             SetWord(b, h.categoryTableOffset + offsetof(CategoryRecord, entryCount), 0x40000000);
             SetWord(b, h.categoryTableOffset + offsetof(CategoryRecord, nameOffset), 0xFFFFFF00);
         },
         8, true},
        {"monograph past the end", [&](auto& b) { SetWord(b, h.entryTableOffset + 4, 0xFFFFFFFF); }, 8, true},
        {"exclusions and pairs past the end",
         [&](auto& b) {
             SetWord(b, h.monographTableOffset + offsetof(MonographRecord, exclusionCount), 0xFFFFFFFF);
             // A start of 0xFFFFFFFF with one pair is the smallest overflow: start + count wraps
             // to 0 in 32 bits and would pass a plain comparison with the file size.
             SetWord(b, h.monographTableOffset + offsetof(MonographRecord, firstPair), 0xFFFFFFFF);
             SetWord(b, h.monographTableOffset + offsetof(MonographRecord, pairCount), 1);
             SetWord(b, h.monographTableOffset + offsetof(MonographRecord, textOffset), 0xFFFFFFFF);
         },
         8, true},
        {"huge code index", [](auto& b) { SetWord(b, offsetof(DatabaseHeader, codeIndexCount), 0xFFFFFFFF); }, 8, true},
        {"code index names items past the end", [&](auto& b) { SetWord(b, h.codeIndexOffset + 8, 0xFFFFFFFF); }, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the damage does not add up from one case to the next.
        std::vector<uint8_t> bytes = sound;
        c.damage(bytes);
        GuardedDatabaseImage image(bytes);
        // Comes before the comparisons, so that the whole image has been walked even if one of
        // them fails. A read past the end stops the test program here, and the trace names the
        // case.
        ReadEverything(image.View());
        EXPECT_EQ(image.View().ItemCount(), c.itemCount);
        // Looks at item 0 alone. Its name can be unreadable while the count is still 8, as when
        // the name offset points past the end.
        EXPECT_EQ(image.View().ItemNameBytes(0) != nullptr, c.firstNameReadable);
    }
}

TEST(DamagedDatabase, UnterminatedLastTextYieldsNone)
{
    std::vector<uint8_t> bytes = BuildTestDatabase(kIndexSource);
    const DatabaseHeader h = HeaderOf(bytes);
    // Cuts the file right after the monograph texts, so that no later zero byte can end the last
    // text by chance.
    bytes.resize(h.monographTextAreaOffset + h.monographTextAreaSize);
    bytes.back() = 'x';  // the text's terminator
    GuardedDatabaseImage image(bytes);
    // A text without a terminator gives null, not the part that could be read. The category name
    // below shows that the rest of the file stays usable.
    EXPECT_EQ(MonographText(TestDatabase().view, 0), nullptr);
    EXPECT_EQ(Text(CategoryName(TestDatabase().view, 0)), L"Salicylates");
}

// The search and opening, on the test device folder (the root of the current drive).
class DeviceSearch : public ::testing::Test {
protected:
    TestDevice device_;
    const std::vector<uint8_t> database_ = BuildTestDatabase(kIndexSource);

    // Takes a path relative to the device root, without a leading backslash. "Data" makes the
    // directory and writes the file inside it; an empty string writes the file straight into the
    // root, where no directory is needed.
    void PlaceDatabase(const std::wstring& directory)
    {
        if (!directory.empty())
            device_.MakeDirectory(directory);
        device_.WriteFile((directory.empty() ? L"" : directory + L"\\") + kDatabaseFileName, database_);
    }

    // Cannot be mistaken for a result, because paths found from the root begin with a backslash.
    static constexpr wchar_t kNotFound[] = L"(not found)";

    std::wstring Found()
    {
        wchar_t path[MAX_PATH] = L"";
        return SearchForDatabase(L"\\", path) ? path : kNotFound;
    }

    // The subdirectories of the root, in the order the file system lists them.
    static std::vector<std::wstring> RootDirectories()
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(L"\\*.*", &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        // FindFirstFileW has already delivered the first entry, so the entry is handled before the
        // next one is fetched.
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcscmp(found.cFileName, L".") &&
                std::wcscmp(found.cFileName, L".."))
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }
};

// Begins with a backslash, so it is the full path in the root and can also be appended to a
// directory.
const std::wstring kFile = std::wstring(L"\\") + kDatabaseFileName;

TEST_F(DeviceSearch, FindsTheFirstCopyInTheWalk)
{
    // "\" + directory + "\" + the file name fits MAX_PATH with its terminator;
    // a directory one character longer is not searched.
    const size_t longestDirectory = MAX_PATH - 1 - 2 - (std::size(kDatabaseFileName) - 1);
    // The parts add up to the limit exactly: 120 letters, one backslash and longestDirectory - 121
    // letters. With the two backslashes, the file name and the terminator the path takes MAX_PATH
    // characters, and tooLong needs one more.
    const std::wstring longest = std::wstring(120, L'a') + L"\\" + std::wstring(longestDirectory - 121, L'b');
    const std::wstring tooLong = longest + L"b";
    struct Case {
        const char* name;
        std::vector<std::wstring> directories;  // made empty
        std::vector<std::wstring> copies;       // directories given a copy of the file, in this order; "" is the root
        std::optional<std::wstring> found;      // the directory whose copy is found
    } cases[] = {
        {"the root before any subdirectory", {}, {L"Storage Card", L""}, L""},
        {"a directory before its subdirectories", {}, {L"Data\\Old", L"Data"}, L"Data"},
        {"several levels deep on a memory card", {L"Windows\\Start Menu"},
         {L"Storage Card\\Quendra\\Databases\\Interact"}, L"Storage Card\\Quendra\\Databases\\Interact"},
        {"nothing to find", {L"Storage Card\\Empty"}, {}, std::nullopt},
        {"the longest path that fits", {}, {longest}, longest},
        {"a path beyond the limit", {}, {tooLong}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case: "nothing to find" can hold only if the copies placed by the
        // cases before it are gone.
        TestDevice clean;
        for (const std::wstring& directory : c.directories)
            device_.MakeDirectory(directory);
        for (const std::wstring& directory : c.copies)
            PlaceDatabase(directory);
        // A found directory "Data" becomes "\Data" plus kFile, the empty string becomes kFile
        // alone, and no value becomes the not-found text.
        const std::wstring expected = c.found ? (c.found->empty() ? L"" : L"\\" + *c.found) + kFile : kNotFound;
        EXPECT_EQ(Found(), expected);
    }
}

TEST_F(DeviceSearch, DepthFirstInListingOrder)
{
    device_.MakeDirectory(L"One");
    device_.MakeDirectory(L"Two");
    // The listing order belongs to the file system, so the test asks for it instead of assuming
    // that One comes before Two.
    const std::vector<std::wstring> order = RootDirectories();
    ASSERT_EQ(order.size(), 2u);
    // A copy deep in the first directory listed wins over one at the top of the second.
    PlaceDatabase(order[0] + L"\\Deep\\Deeper");
    PlaceDatabase(order[1]);
    EXPECT_EQ(Found(), L"\\" + order[0] + L"\\Deep\\Deeper" + kFile);
}

TEST_F(DeviceSearch, OpenMapsTheFileFound)
{
    PlaceDatabase(L"Storage Card");
    MessageBoxWatch boxes;
    ASSERT_TRUE(OpenDatabase(TestDatabase(), nullptr));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(IsDatabaseOpen(TestDatabase()));
    // Made into a std::wstring so that the characters are compared and not two addresses.
    EXPECT_EQ(std::wstring(DatabasePath(TestDatabase())), L"\\Storage Card" + kFile);
    EXPECT_EQ(TestDatabase().view.ItemCount(), 8u);
    EXPECT_EQ(Text(ItemName(TestDatabase().view, kAspirin)), L"Aspirin");
    // The view covers exactly the bytes of the file, although memory is mapped in whole pages.
    EXPECT_EQ(TestDatabase().view.Bytes().size(), database_.size());

    // Closed and reopened (as after a low-memory notification), the search runs anew.
    CloseDatabase(TestDatabase());
    CloseDatabase(TestDatabase());
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    EXPECT_EQ(TestDatabase().view.ItemCount(), 0u);
    // The copy on the card is still there, so finding the one in the root shows that the earlier
    // path was not kept.
    PlaceDatabase(L"");
    ASSERT_TRUE(OpenDatabase(TestDatabase(), nullptr));
    EXPECT_EQ(std::wstring(DatabasePath(TestDatabase())), kFile);
    CloseDatabase(TestDatabase());
}

TEST_F(DeviceSearch, NoDatabaseInstalledBox)
{
    device_.MakeDirectory(L"Storage Card");
    MessageBoxWatch boxes;
    EXPECT_FALSE(OpenDatabase(TestDatabase(), nullptr));
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    // Asserted, because the checks below read the first box and would go out of range if none had
    // been shown.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"No Database Installed");
    EXPECT_EQ(boxes.Shown()[0].text,
              L"Orvi-Interact database (QuendraInteractCEDatabase) not found on PDA.\n\n"
              L"If database is on a memory card, insert card and relaunch.\n\n"
              L"Orvi-Connect users - resync with Connect open.\n\n"
              L"Help: visit https://support.quendra.example/interact");
}

TEST_F(DeviceSearch, EmptyFileCannotBeMapped)
{
    // Windows cannot map a file of zero length, so the search succeeds and the opening fails at
    // the next step, with a different box from the one for a missing file.
    device_.WriteFile(kDatabaseFileName, {});
    MessageBoxWatch boxes;
    EXPECT_FALSE(OpenDatabase(TestDatabase(), nullptr));
    EXPECT_FALSE(IsDatabaseOpen(TestDatabase()));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"Error");
    EXPECT_EQ(boxes.Shown()[0].text, L"Unable to map");
    // Closing after a failed opening has to be harmless too.
    CloseDatabase(TestDatabase());
}

TEST_F(DeviceSearch, AFailedOpenLeavesTheFileFreeToReplace)
{
    device_.WriteFile(kDatabaseFileName, {});
    EXPECT_FALSE(OpenDatabase(TestDatabase(), nullptr, DatabaseFailures::Silent));
    // Windows refuses to delete a file that is mapped or held open without delete sharing, so
    // success here shows that the failed opening kept no such hold.
    EXPECT_TRUE(DeleteFileW(kFile.c_str())) << "error " << GetLastError();
}

// "DeviceFolder" removed from both hives when made and when destroyed.
class DeviceFolderValues {
public:
    DeviceFolderValues() { Clear(); }
    ~DeviceFolderValues() { Clear(); }
    // A copy's destructor would clear the registry values while the first object is still in use.
    DeviceFolderValues(const DeviceFolderValues&) = delete;
    DeviceFolderValues& operator=(const DeviceFolderValues&) = delete;

    // Stored with its terminating NUL unless told otherwise.
    static void Set(HKEY root, DWORD type, const std::wstring& folder, bool terminated = true)
    {
        // The size is given in bytes: a folder of 4 characters takes (4 + 1) * 2 = 10 with its
        // terminator and 8 without it.
        RegSetKeyValueW(root, kProgramKey, kDeviceFolderValue, type, folder.c_str(),
                        static_cast<DWORD>((folder.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
    }

private:
    static void Clear()
    {
        // If the value is absent the call just returns an error code, so clearing twice does no
        // harm.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramKey, kDeviceFolderValue);
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProgramKey, kDeviceFolderValue);
    }
};

TEST_F(DeviceSearch, DeviceFolderValueIsTheSearchRoot)
{
    // The test device's drive, as a full path prefix ("T:").
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 2u);
    const std::wstring drive(current, 2);
    // Set in this process's environment, where the expandable value of one case is resolved.
    SetEnvironmentVariableW(L"INTERACT_TEST_DRIVE", drive.c_str());
    const std::wstring desktop = drive + L"\\Desktop Device";
    struct Setting {
        HKEY root;
        DWORD type;
        std::wstring folder;
        bool terminated = true;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        std::optional<std::wstring> found;  // the path found
    } cases[] = {
        {"no value: the root", {}, kFile},
        {"the user's folder, without a final backslash",
         {{HKEY_CURRENT_USER, REG_SZ, desktop}},
         desktop + kFile},
        {"the user's folder, with a final backslash",
         {{HKEY_CURRENT_USER, REG_SZ, desktop + L"\\"}},
         desktop + kFile},
        {"the machine's folder when the user has none",
         {{HKEY_LOCAL_MACHINE, REG_SZ, desktop}},
         desktop + kFile},
        {"the user's folder before the machine's",
         {{HKEY_CURRENT_USER, REG_SZ, desktop + L"\\Storage Card"}, {HKEY_LOCAL_MACHINE, REG_SZ, desktop}},
         desktop + L"\\Storage Card" + kFile},
        {"an empty value counts as none", {{HKEY_CURRENT_USER, REG_SZ, L""}}, kFile},
        {"an expandable value is expanded",
         {{HKEY_CURRENT_USER, REG_EXPAND_SZ, L"%INTERACT_TEST_DRIVE%\\Desktop Device"}},
         desktop + kFile},
        {"a folder without the file: not found, the root is not searched",
         {{HKEY_CURRENT_USER, REG_SZ, desktop + L"\\Empty"}},
         std::nullopt},
        {"a folder that does not exist: not found", {{HKEY_CURRENT_USER, REG_SZ, drive + L"\\Missing"}}, std::nullopt},
        {"a list of texts counts as none", {{HKEY_CURRENT_USER, REG_MULTI_SZ, desktop}}, kFile},
        {"bytes count as none", {{HKEY_CURRENT_USER, REG_BINARY, desktop}}, kFile},
        {"the user's value of another type gives way to the machine's",
         {{HKEY_CURRENT_USER, REG_DWORD, desktop + L"\\Storage Card"}, {HKEY_LOCAL_MACHINE, REG_SZ, desktop}},
         desktop + kFile},
        {"a folder without its terminator is read whole",
         {{HKEY_CURRENT_USER, REG_SZ, desktop + L"\\Storage Card", false}},
         desktop + L"\\Storage Card" + kFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice clean;
        DeviceFolderValues values;
        // Three copies are placed so that the path found tells which folder was searched. The copy
        // in the root would be found if a configured folder without the file fell back to it.
        PlaceDatabase(L"");
        PlaceDatabase(L"Desktop Device");
        PlaceDatabase(L"Desktop Device\\Storage Card");
        device_.MakeDirectory(L"Desktop Device\\Empty");
        for (const Setting& setting : c.settings)
            DeviceFolderValues::Set(setting.root, setting.type, setting.folder, setting.terminated);
        MessageBoxWatch boxes;
        const bool opened = OpenDatabase(TestDatabase(), nullptr, DatabaseFailures::Silent);
        // The path is copied into a string before the database is closed below.
        EXPECT_EQ(opened ? std::optional<std::wstring>(DatabasePath(TestDatabase())) : std::nullopt, c.found);
        EXPECT_TRUE(boxes.Shown().empty());
        // Closed before the next case sets up the device again, since a mapped file cannot be
        // deleted.
        CloseDatabase(TestDatabase());
    }
    SetEnvironmentVariableW(L"INTERACT_TEST_DRIVE", nullptr);
}

}  // namespace
