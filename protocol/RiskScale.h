// The risk scale, as the database file, the results file, the screens, the
// report and the database sources all have it: the codes, their letters, the
// words of the CSV tables, and which codes are severe.
#pragma once

#include <cstdint>
#include <string>

// A lower code is the more severe rating.
enum RiskCode : uint32_t {
    kRiskUnlettered = 0,
    kRiskX = 1,
    kRiskD = 2,
    kRiskC = 3,
    kRiskB = 4,
    kRiskA = 5,
    kRiskNone = 6,  // an item's riskLevel from here up: it takes part in no interaction
};

// Risk codes 0 to 5, the most severe first: 0 has no letter, then X, D, C, B, A.
inline constexpr uint32_t kHighestRiskCode = kRiskA;

// The letter of a risk code, or 0 for the unlettered code and for any code beyond A.
inline constexpr char RiskLetter(uint32_t risk)
{
    constexpr char kLetters[kHighestRiskCode + 1] = {0, 'X', 'D', 'C', 'B', 'A'};
    return risk <= kHighestRiskCode ? kLetters[risk] : 0;
}

// The code of a letter X, D, C, B or A (upper case only); false for any other character.
inline constexpr bool RiskOfLetter(char letter, uint32_t& risk)
{
    for (uint32_t code = kRiskX; code <= kHighestRiskCode; ++code) {
        if (RiskLetter(code) == letter) {
            risk = code;
            return true;
        }
    }
    return false;
}

// A rating as people and the database sources write it: its letter, else its number.
inline std::string RiskText(uint32_t risk)
{
    const char letter = RiskLetter(risk);
    return letter ? std::string(1, letter) : std::to_string(risk);
}

// The unlettered code and X: shown in red by the screens and the report.
inline constexpr bool IsSevereRisk(uint32_t risk)
{
    return risk <= kRiskX;
}

// The words a CSV table may give for a lettered rating, in lower case.
struct RiskWord {
    const char* word;
    RiskCode risk;
};
inline constexpr RiskWord kRiskWords[] = {
    {"contraindicated", kRiskX}, {"major", kRiskD}, {"moderate", kRiskC}, {"minor", kRiskB}, {"none known", kRiskA},
};

// The word of a lettered rating, as the CSV tables write it; for the unlettered
// code 0, "unlettered"; empty for any code beyond A.
inline constexpr const char* RiskWordOf(uint32_t risk)
{
    if (risk == kRiskUnlettered)
        return "unlettered";
    for (const RiskWord& known : kRiskWords)
        if (known.risk == risk)
            return known.word;
    return "";
}
