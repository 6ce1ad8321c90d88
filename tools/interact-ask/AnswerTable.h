// interact-ask's table of an answer: for each name asked its element (found
// or not, and each partner with its rating and monograph), or that the
// program left it out; then the names that name one drug twice and how many
// pairs the minimum rating left out.
#pragma once

#include "protocol/ResultsFile.h"
#include "tools/interact-ask/Report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Prints the table to out, in pieces of about a megabyte.
void PrintTable(std::FILE* out, const ResultsView& results, const std::vector<std::wstring>& names,
                uint32_t leastSevereShown, const TableNotes& notes);
