// The analysis written literally: sorted singly linked lists and the nested
// walk over every pair of selected items. It is the baseline the engine is
// measured against, and its results must equal the engine's.
#pragma once

#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseView.h"

#include <vector>

// Appends the sections for selection to rows.
void LiteralRunAnalysis(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows);
// Appends only the sections of the selected items in sections, in selection order.
void LiteralRunAnalysis(const DatabaseView& database, const SelectionSet& selection, const SelectionSet& sections,
                        std::vector<ResultRow>& rows);
// The number of entries gathered for item.
uint32_t LiteralGatherItemInteractions(const DatabaseView& database, uint32_t item);
