// The selection and the search text kept in the registry from one run to the
// next, as the values "SavedItemArray" and "SavedItemString" hold them:
// encoded and decoded here, read and written by the index screen.
#pragma once

#include "analysis/SelectionSet.h"
#include "database/DatabaseView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// At most this many remembered items come back at start-up, the first ones.
inline constexpr size_t kMostRestoredItems = 5;

// "SavedItemArray" for the selection: a 32-bit little-endian count, then per
// item its code and its generic equivalent's code, each in kCodeSize bytes,
// zero after the code's end. An item view cannot read is left out.
std::vector<uint8_t> EncodeSavedItems(const DatabaseView& view, const SelectionSet& selection);
// The items of view that the first entries (at most limit) of such a value
// name: each by its code, else by its generic equivalent's code. Entries that
// do not lie wholly inside the value are ignored, whatever its count claims.
std::vector<uint32_t> DecodeSavedItems(const DatabaseView& view, std::span<const uint8_t> value, size_t limit);
// The search text of a "SavedItemString" value: whole characters up to the
// first zero, at most limit of them.
std::wstring DecodeSavedSearchText(std::span<const uint8_t> value, size_t limit);
