// The analysis written literally: sorted singly linked lists and the nested
// walk over every pair of selected items. It is the baseline the engine is
// measured against, and its results must equal the engine's.
#pragma once

#include "analysis/InteractionAnalysis.h"

#include <vector>

// Appends the sections for the current selection to rows.
void LiteralRunAnalysis(std::vector<ResultRow>& rows);
// The number of entries gathered for item.
uint32_t LiteralGatherItemInteractions(uint32_t item);
