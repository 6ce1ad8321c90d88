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
        const char* word;  // its word: the CSV tables' for a letter
    } cases[] = {
        {kRiskUnlettered, 0, "0", true, "unlettered"},
        {kRiskX, 'X', "X", true, "contraindicated"},
        {kRiskD, 'D', "D", false, "major"},
        {kRiskC, 'C', "C", false, "moderate"},
        {kRiskB, 'B', "B", false, "minor"},
        {kRiskA, 'A', "A", false, "none known"},
        {kRiskNone, 0, "6", false, ""},
        {99, 0, "99", false, ""},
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
        EXPECT_STREQ(RiskWordOf(c.code), c.word);
    }
    uint32_t risk = 0;
    for (const char other : {'x', 'E', ' ', '\0'})
        EXPECT_FALSE(RiskOfLetter(other, risk)) << other;
    EXPECT_EQ(kHighestRiskCode, kRiskA);
}

}  // namespace
