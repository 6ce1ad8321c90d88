// The risk scale that the database, the results file, the screens, the report
// and the database sources share.
#include "protocol/RiskScale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RiskScale, EachCodeItsLetterTextSeverityAndWord)
{
    struct Case {
        uint32_t code;
        char letter;
        const char* text;
        bool severe;
        const char* word;  // the CSV tables' word for it, if any
    } cases[] = {
        {kRiskUnlettered, 0, "0", true, nullptr},
        {kRiskX, 'X', "X", true, "contraindicated"},
        {kRiskD, 'D', "D", false, "major"},
        {kRiskC, 'C', "C", false, "moderate"},
        {kRiskB, 'B', "B", false, "minor"},
        {kRiskA, 'A', "A", false, "none known"},
        {kRiskNone, 0, "6", false, nullptr},
        {99, 0, "99", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RiskLetter(c.code), c.letter);
        EXPECT_EQ(RiskText(c.code), c.text);
        EXPECT_EQ(IsSevereRisk(c.code), c.severe);
        uint32_t fromLetter = 99;
        EXPECT_EQ(RiskOfLetter(c.text[0], fromLetter), c.letter != 0);
        if (c.letter) {
            EXPECT_EQ(fromLetter, c.code);
        }
        const RiskWord* word = nullptr;
        for (const RiskWord& known : kRiskWords)
            if (known.risk == c.code)
                word = &known;
        EXPECT_EQ(word ? std::string(word->word) : std::string(), c.word ? c.word : "");
    }
    uint32_t risk = 0;
    for (const char other : {'x', 'E', ' ', '\0'})
        EXPECT_FALSE(RiskOfLetter(other, risk)) << other;
    EXPECT_EQ(kHighestRiskCode, kRiskA);
}

}  // namespace
