// Names that name one drug more than once: matched items whose generic codes
// are equal (one item named twice, brands of one generic, a brand and its
// generic). The screening tool and interact-ask's report list them alike.
#pragma once

#include "database/DatabaseView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct DuplicateGroup {
    uint32_t generic = 0;         // the item the shared code names, else the group's first item
    std::vector<size_t> members;  // places in the items given, in their order
};

// The groups of two or more items sharing a generic code, in the order of
// their first members. The groups' vectors are reused from call to call.
void FindDuplicateTherapy(const DatabaseView& view, std::span<const uint32_t> items,
                          std::vector<DuplicateGroup>& groups);
