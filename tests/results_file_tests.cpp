// The results file's format: what the program writes, a requester reads back
// unchanged; what is not such a file, it refuses with a reason.
#include "protocol/Protocol.h"
#include "protocol/ResultsFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::wstring& text)
{
    std::vector<uint8_t> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// A file of these lines, each ended by a line feed, and the final NUL.
std::wstring FileOf(std::initializer_list<const wchar_t*> lines)
{
    std::wstring text;
    for (const wchar_t* line : lines)
        text.append(line).append(1, L'\n');
    return text.append(1, L'\0');
}

TEST(ResultsFile, WhatIsWrittenReadsBackTheSame)
{
    const struct {
        const char* name;
        std::vector<DrugResult> drugs;
    } cases[] = {
        {"no names", {}},
        {"a name not found", {{L"Nothing", false, {}}}},
        {"a name found without interactions", {{L"Aspirin", true, {}}}},
        {"every rating, the largest monograph number",
         {{L"Warfarin", true, {{L"Fluconazole", 0, 7}, {L"Ibuprofen", kHighestRiskCode, UINT32_MAX}}},
          {L"Ibuprofen", true, {{L"Warfarin", 2, 0}}}}},
        {"names beyond ASCII and with markup characters",
         {{L"\u00c9thanol <forte> & co", true, {{L"Caf\u00e9ine", 1, 3}}}}},
        {"a partner whose name could not be read", {{L"Aspirin", true, {{L"", 4, 1}}}}},
    };
    for (const auto& c : cases) {
        const std::wstring text = FormatResults(c.drugs);
        std::vector<DrugResult> read;
        std::string error;
        EXPECT_TRUE(ParseResults(Bytes(text), read, error)) << c.name << ": " << error;
        EXPECT_EQ(read, c.drugs) << c.name;
    }
}

TEST(ResultsFile, IsWrittenLineByLineWithAFinalNul)
{
    const DrugResult drugs[] = {{L"Warfarin", true, {{L"Ibuprofen", 2, 5}}}, {L"Nothing", false, {}}};
    EXPECT_EQ(FormatResults(drugs),
              FileOf({L"<DrugList>", L"<drug>", L"<name>Warfarin</name>", L"<found>1</found>", L"<interactions>",
                      L"<name>Ibuprofen</name>", L"<risk>2</risk>", L"<monoID>5</monoID>", L"</interactions>",
                      L"</drug>", L"<drug>", L"<name>Nothing</name>", L"<found>0</found>", L"</drug>",
                      L"</DrugList>"}));
}

TEST(ResultsFile, RefusesWhatIsNotAResultsFile)
{
    const std::wstring good = FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>1</found>",
                                      L"<interactions>", L"<name>B</name>", L"<risk>3</risk>", L"<monoID>9</monoID>",
                                      L"</interactions>", L"</drug>", L"</DrugList>"});
    std::vector<uint8_t> odd = Bytes(good);
    odd.push_back(0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // a part of the error's text
    } cases[] = {
        {"empty", {}, "empty"},
        {"an odd number of bytes", odd, "odd number of bytes"},
        {"no final NUL", Bytes(good.substr(0, good.size() - 1)), "does not end with a NUL"},
        {"a NUL inside", Bytes(std::wstring(L"<DrugList>\n\0\n</DrugList>\n", 26) + L'\0'), "NUL character before"},
        {"a last line without line feed", Bytes(std::wstring(L"<DrugList>\n</DrugList>") + L'\0'), "no line feed"},
        {"cut after a drug", Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>0</found>",
                                           L"</drug>"})),
         "incomplete"},
        {"a rating beyond A", Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>1</found>",
                                            L"<interactions>", L"<name>B</name>", L"<risk>6</risk>",
                                            L"<monoID>9</monoID>", L"</interactions>", L"</drug>", L"</DrugList>"})),
         "line 7"},
        {"a found flag of 2", Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>2</found>",
                                            L"</drug>", L"</DrugList>"})),
         "line 4"},
        {"a monograph number beyond 32 bits",
         Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>1</found>", L"<interactions>",
                       L"<name>B</name>", L"<risk>3</risk>", L"<monoID>4294967296</monoID>", L"</interactions>",
                       L"</drug>", L"</DrugList>"})),
         "line 8"},
        {"lines after the list", Bytes(FileOf({L"<DrugList>", L"</DrugList>", L"<drug>"})), "goes on after"},
    };
    for (const auto& c : cases) {
        std::vector<DrugResult> read;
        std::string error;
        EXPECT_FALSE(ParseResults(c.bytes, read, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ResultsFile, AnswersTheNamesAskedInTheirOrder)
{
    const std::vector<std::wstring> asked = {L"A", L"B", L"C"};
    const struct {
        const char* name;
        std::vector<std::wstring> answered;
        bool answers;
    } cases[] = {
        {"every name", {L"A", L"B", L"C"}, true},
        {"a name left out", {L"A", L"C"}, true},
        {"none", {}, true},
        {"out of order", {L"B", L"A"}, false},
        {"a name not asked", {L"A", L"D"}, false},
        {"a name twice", {L"A", L"A"}, false},
    };
    for (const auto& c : cases) {
        std::vector<DrugResult> drugs;
        for (const std::wstring& name : c.answered)
            drugs.push_back({name, false, {}});
        std::string error;
        EXPECT_EQ(ResultsAnswerNames(drugs, asked, error), c.answers) << c.name << ": " << error;
    }
}

}  // namespace
