#include "analysis/DuplicateTherapy.h"

#include "database/RecordLayout.h"

#include <algorithm>
#include <cstring>

void FindDuplicateTherapy(const DatabaseView& view, std::span<const uint32_t> items,
                          std::vector<DuplicateGroup>& groups)
{
    size_t count = 0;
    const auto sameGeneric = [&view](uint32_t left, uint32_t right) {
        return std::memcmp(view.ItemRecordAt(left)->genericCode, view.ItemRecordAt(right)->genericCode,
                           kCodeSize) == 0;
    };
    // A list names a few drugs: each is compared with those before it.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto sameAsThis = [&](uint32_t other) { return sameGeneric(items[i], other); };
        // A group is made at its first member, when it has a second.
        if (std::any_of(items.begin(), items.begin() + i, sameAsThis) ||
            std::none_of(items.begin() + i + 1, items.end(), sameAsThis))
            continue;
        if (groups.size() == count)
            groups.emplace_back();
        DuplicateGroup& group = groups[count++];
        group.members.clear();
        for (size_t j = i; j < items.size(); ++j)
            if (sameAsThis(items[j]))
                group.members.push_back(j);
        if (!view.FindItemByCode(view.ItemRecordAt(items[i])->genericCode, &group.generic) ||
            group.generic >= view.ItemCount())
            group.generic = items[i];
    }
    groups.resize(count);
}
