// interact-ask's table of an answer: for each name asked its element (found
// or not, and each partner with its rating and monograph), or that the
// program left it out; then the names that name one drug twice and how many
// pairs the minimum rating left out.
#pragma once

#include "protocol/ResultsFile.h"
#include "protocol/RiskScale.h"
#include "tools/interact-ask/Report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Prints the table as the answer's elements are read, one at a time, in
// pieces of about a megabyte.
class AnswerTable {
public:
    AnswerTable(std::FILE* out, const std::vector<std::wstring>& names, uint32_t leastSevereShown);
    ~AnswerTable() { Flush(); }
    AnswerTable(const AnswerTable&) = delete;
    AnswerTable& operator=(const AnswerTable&) = delete;

    // The lines of the element that answers the name at place in names, after
    // those of the names before it that have none.
    void Element(size_t place, const DrugElement& drug);
    // The lines of the names after the last element, then the notes.
    void Finish(const TableNotes& notes);
    // Writes out what has gathered.
    void Flush();

private:
    void LeftOutUpTo(size_t place);
    void PrintInteractions(std::span<const InteractionView> interactions);
    // Writes out what has gathered once it is a piece's worth.
    void Pass();

    std::FILE* out_;
    const std::vector<std::wstring>& names_;
    uint32_t leastSevereShown_;
    size_t nextName_ = 0;
    std::string text_;
    // What follows a partner's padding up to the monograph's number, by risk code.
    std::string ratings_[kHighestRiskCode + 1];
};
