// The names list of "DrugList" and "SearchString": written as the requesting
// program writes it, read as the program reads it.
#include "protocol/NameList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes of UTF-16 text as given, NULs and all.
std::vector<uint8_t> Bytes(const std::wstring& text)
{
    // The size comes from text.size(), not from a search for a terminator: embedded NULs are kept
    // and none is added, so L"Warfarin" gives 16 bytes without an end.
    std::vector<uint8_t> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

std::vector<std::wstring> Read(const std::vector<uint8_t>& bytes)
{
    return ReadNameList(bytes.data(), bytes.size());
}

TEST(NameList, IsReadWithinItsSize)
{
    // The compiler adds one more NUL, which sizeof counts too. The list ends at the second of the
    // two NULs in a row, so "Ignored" must not come back.
    const wchar_t list[] = L"Warfarin\0Ibuprofen\0\0Ignored\0";
    struct Case {
        // Sizes are in bytes, two to a character: 8 bytes hold the four characters "Warf", and the
        // ninth is half of the next one.
        const void* data;
        size_t size;
        std::vector<std::wstring> names;
    } cases[] = {
        {list, sizeof list, {L"Warfarin", L"Ibuprofen"}},  // ends at the empty name
        {list, 8, {L"Warf"}},                             // cut short: the name ends with the data
        {list, 9, {L"Warf"}},                             // odd: whole characters only
        {list, 0, {}},
        {nullptr, 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadNameList(c.data, c.size), c.names) << c.size;
}

TEST(NameList, NamesComeBackAsWritten)
{
    const std::vector<std::wstring> lists[] = {
        {},
        {L"Warfarin"},
        {L"Warfarin", L"ibuprofen", L"Warfarin"},  // repeats and letter case kept
        {L"Caf\u00e9ine", L"\u0416\u0435\u043b\u0435\u0437\u043e", L"\u4E2D\u6587", L"\U0001F48A pill"},
        {L" spaced ", L"<b>&amp;</b>", L"line\nfeed", L"x"},
        {std::wstring(10000, L'W')},
        std::vector<std::wstring>(1000, L"Aspirin"),
    };
    for (const std::vector<std::wstring>& names : lists) {
        const std::vector<uint8_t> bytes = NameListBytes(names);
        // Starts at one for the NUL that closes the list; each name adds its own terminator.
        // {L"Warfarin"} takes 1 + 8 + 1 = 10 characters, 20 bytes, and an empty list one
        // character.
        size_t characters = 1;
        for (const std::wstring& name : names)
            characters += name.size() + 1;
        EXPECT_EQ(bytes.size(), characters * sizeof(wchar_t));
        EXPECT_EQ(Read(bytes), names) << names.size() << " names";
    }
}

TEST(NameList, MalformedListsGiveWhatTheyHoldUpToTheirFirstFlaw)
{
    std::vector<uint8_t> oddAfterEnd = NameListBytes({L"Warfarin", L"Ibuprofen"});
    oddAfterEnd.push_back('x');
    // The length is given because a plain literal would stop at its first NUL. The 12 characters
    // take 24 bytes; without the last byte the "u" is incomplete and drops out, leaving "Ib".
    std::vector<uint8_t> cutInsideCharacter = Bytes(std::wstring(L"Warfarin\0Ibu", 12));
    cutInsideCharacter.pop_back();
    // The explicit lengths below decide which NULs are in the data: 18 is 8 + 1 + 9, so
    // "Ibuprofen" has no terminator, and 9 for the REG_SZ value keeps just one.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::wstring> names;
    } cases[] = {
        {"no data", {}, {}},
        {"a lone byte", {'W'}, {}},
        {"only the list's end", Bytes(std::wstring(1, L'\0')), {}},
        {"an odd byte after the list's end", oddAfterEnd, {L"Warfarin", L"Ibuprofen"}},
        {"an odd byte count inside a character", cutInsideCharacter, {L"Warfarin", L"Ib"}},
        {"no terminator at all", Bytes(L"Warfarin"), {L"Warfarin"}},
        {"the last name without its terminator", Bytes(std::wstring(L"Warfarin\0Ibuprofen", 18)),
         {L"Warfarin", L"Ibuprofen"}},
        {"an empty first name ends the list", Bytes(std::wstring(L"\0Warfarin\0\0", 11)), {}},
        {"an empty name in the middle ends the list", NameListBytes({L"Warfarin", L"", L"Ibuprofen"}),
         {L"Warfarin"}},
        {"a NUL inside a name splits it", NameListBytes({std::wstring(L"War\0farin", 9)}), {L"War", L"farin"}},
        {"a REG_SZ value: one name", Bytes(std::wstring(L"Warfarin\0", 9)), {L"Warfarin"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.bytes), c.names) << c.name;
    // A null pointer with size zero is a valid empty list.
    EXPECT_TRUE(ReadNameList(nullptr, 0).empty());
}

}  // namespace
