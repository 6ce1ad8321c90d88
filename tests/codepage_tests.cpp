// The database's texts on a system whose own code page is not Windows-1252:
// the test command runs this program with a Cyrillic locale (code page 1251).
#include "database/InteractionDatabase.h"
#include "database/NameMatching.h"
#include "requests/Requests.h"
#include "shell/CommandLine.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [
    {"name": "Aspirin", "code": "ASA", "entity": "aspirin"},
    {"name": "Sérapine", "code": "SERA", "entity": "serapine"}
  ],
  "entities": [
    {"id": "aspirin", "categories": ["Salicylates"]},
    {"id": "serapine", "categories": ["Antipaludéens"]}
  ],
  "categories": [
    {"name": "Salicylates", "interactions": [{"with": "Antipaludéens", "monograph": "m", "risk": "C"}]},
    {"name": "Antipaludéens", "interactions": []}
  ],
  "monographs": [{"id": "m", "text": "<p>Fièvre</p>"}]
})";

class OtherCodePage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 1251u) << "the test command runs this program under code page 1251"; }

    GuardedDatabaseImage image_{BuildTestDatabase(kDatabase)};
};

std::wstring Text(const WideString& text)
{
    return text ? text.get() : L"(none)";
}

TEST_F(OtherCodePage, DatabaseTextsReadAsWindows1252)
{
    EXPECT_EQ(Text(ItemName(TestDatabase().view, 1)), L"S\u00e9rapine");
    EXPECT_EQ(Text(CategoryName(TestDatabase().view, 1)), L"Antipalud\u00e9ens");
    EXPECT_EQ(Text(MonographText(TestDatabase().view, 0)), L"<p>Fi\u00e8vre</p>");
}

TEST_F(OtherCodePage, RequestedNamesConvertToTheFilesBytesAndMatch)
{
    const MultibyteString bytes = ToMultibyte(L"S\u00e9rapine");
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes.get(), TestDatabase().view.ItemNameBytes(1));
    uint32_t item = 0;
    EXPECT_EQ(MatchItemWide(TestDatabase().view, L"s\u00e9rapine", &item), NameMatch::Matched);
    EXPECT_EQ(item, 1u);
}

TEST(SystemCodePage, TheCommandLinesEightBitTermStaysInIt)
{
    // It comes from another program on the same system, in the system's code page: 0xE9 is Cyrillic here.
    ASSERT_EQ(GetACP(), 1251u);
    const std::string bytes = "IDMM\xE9\xE4";
    std::wstring line(3, L'\0');
    std::memcpy(line.data(), bytes.data(), bytes.size());
    EXPECT_EQ(ReadCommandLine(line.c_str()).term, L"\u0439\u0434");
}

}  // namespace
