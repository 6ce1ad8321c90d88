// The answer to an analysis request as a results file beside the database:
// each requested name with what it matched and, from the analysis's rows, the
// interactions of the item it matched.
#pragma once

#include "analysis/InteractionAnalysis.h"
#include "database/DatabaseView.h"
#include "protocol/ResultsFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One name of the request and what it matched.
struct RequestedName {
    std::wstring name;
    // false: the name has no element: it holds a line feed, which would break
    // the file's lines (a character outside Windows-1252 keeps no name out: it
    // converts to its look-alike or '?', and the name is then not found)
    bool writable = true;
    bool matched = false;
    uint32_t item = 0;
};

// Creates the file at path anew and writes into it an element for each
// writable name, with the interactions of a matched item taken from its
// section of rows, the names of view. False when the file could not be
// created or written whole: what was written of it is then the caller's to delete.
bool WriteRequestResults(const std::wstring& path, const std::vector<RequestedName>& names, const DatabaseView& view,
                         std::span<const ResultRow> rows);
