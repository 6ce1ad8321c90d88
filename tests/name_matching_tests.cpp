// Which item a requested name names: the same table in the Windows build and the native one.
#include "database/NameMatching.h"
#include "testing/TestDatabases.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Sàlvin" sorts between "SÉRAPINE" and "Sérapine": the index search alone
// would land on it for the name in capitals.
const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [
    {"name": "Aspirin", "code": "ASA", "entity": "e"},
    {"name": "Atenolol", "code": "ATE", "entity": "e"},
    {"name": "Sàlvin", "code": "SAL", "entity": "e"},
    {"name": "Sérapine", "code": "SERA", "entity": "e"},
    {"name": "Œstradiol", "code": "OES", "entity": "e"},
    {"name": "Ÿsolde", "code": "YS", "entity": "e"}
  ],
  "entities": [{"id": "e", "categories": ["c"]}],
  "categories": [{"name": "c", "interactions": []}],
  "monographs": []
})";

struct NameCase {
    const char* utf8;
    const wchar_t* wide;
    NameMatch expected;
    const char* item;  // the matched item's name
};

const NameCase kCases[] = {
    {"Aspirin", L"Aspirin", NameMatch::Matched, "Aspirin"},
    {"aspirin", L"aspirin", NameMatch::Matched, "Aspirin"},
    {"ASPIRIN", L"ASPIRIN", NameMatch::Matched, "Aspirin"},
    {"Asp", L"Asp", NameMatch::NotFound, nullptr},
    {"Aspirin ", L"Aspirin ", NameMatch::NotFound, nullptr},
    {"Aspirins", L"Aspirins", NameMatch::NotFound, nullptr},
    {"", L"", NameMatch::NotFound, nullptr},
    // Accented letters of the code page, in either case.
    {"sérapine", L"s\u00e9rapine", NameMatch::Matched, "S\xE9rapine"},
    {"SÉRAPINE", L"S\u00c9RAPINE", NameMatch::Matched, "S\xE9rapine"},
    {"sàlvin", L"s\u00e0lvin", NameMatch::Matched, "S\xE0lvin"},
    {"œstradiol", L"\u0153stradiol", NameMatch::Matched, "\x8Cstradiol"},
    {"ŒSTRADIOL", L"\u0152STRADIOL", NameMatch::Matched, "\x8Cstradiol"},
    {"ÿsolde", L"\u00ffsolde", NameMatch::Matched, "\x9Fsolde"},
    {"Serapine", L"Serapine", NameMatch::NotFound, nullptr},  // an accent is no letter case
    // Characters the code page cannot hold: no item can bear them, look-alikes included.
    {"Asp\xC4\xB1rin", L"Asp\u0131rin", NameMatch::OutsideCodePage, nullptr},
    {"Aspirin\xE2\x98\x83", L"Aspirin\u2603", NameMatch::OutsideCodePage, nullptr},
    {"\xC4\x80spirin", L"\u0100spirin", NameMatch::OutsideCodePage, nullptr},
};

TEST(NameMatching, MatchesNamesAsTheRequestServiceDoes)
{
    const GuardedDatabaseBytes image(BuildTestDatabase(kDatabase));
    for (const NameCase& c : kCases) {
        uint32_t fromUtf8 = 0xFFFF;
        uint32_t fromWide = 0xFFFF;
        EXPECT_EQ(MatchItemUtf8(image.View(), c.utf8, &fromUtf8), c.expected) << c.utf8;
        EXPECT_EQ(MatchItemWide(image.View(), c.wide, &fromWide), c.expected) << c.utf8;
        if (c.expected == NameMatch::Matched) {
            EXPECT_STREQ(image.View().ItemNameBytes(fromUtf8), c.item) << c.utf8;
            EXPECT_EQ(fromWide, fromUtf8) << c.utf8;
        }
    }
}

TEST(NameMatching, InvalidUtf8AndNulNameNothing)
{
    const GuardedDatabaseBytes image(BuildTestDatabase(kDatabase));
    uint32_t item = 0;
    EXPECT_EQ(MatchItemUtf8(image.View(), "Asp\xFFrin", &item), NameMatch::OutsideCodePage);
    EXPECT_EQ(MatchItemUtf8(image.View(), std::string("Aspirin\0", 8), &item), NameMatch::OutsideCodePage);
    EXPECT_FALSE(MatchItemBytes(image.View(), std::string("Aspirin\0", 8), &item));
    EXPECT_FALSE(MatchItemBytes(DatabaseView(), "Aspirin", &item));
}

TEST(NameMatching, LetterCaseCoversTheCodePagesLettersOnly)
{
    struct Pair {
        const char* left;
        const char* right;
        bool equal;
    };
    const Pair pairs[] = {
        {"abc", "ABC", true},   {"\xE9", "\xC9", true},  {"\x9A", "\x8A", true},  {"\xFF", "\x9F", true},
        {"\xF7", "\xD7", false},  // ÷ and × are no letters
        {"\xDF", "SS", false},  {"\xB5", "M", false},    {"e", "\xE9", false},    {"ab", "abc", false},
        {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are no letters
    };
    for (const Pair& pair : pairs) {
        EXPECT_EQ(EqualIgnoringCase1252(pair.left, pair.right), pair.equal) << pair.left << " " << pair.right;
        EXPECT_EQ(EqualIgnoringCase1252(pair.right, pair.left), pair.equal) << pair.left << " " << pair.right;
    }
}

}  // namespace
