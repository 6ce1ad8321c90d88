/*
 * Keeps the selected item numbers ascending and without duplicates, which the binary searches rely
 * on.
 */
#include "analysis/SelectionSet.h"

#include <algorithm>

void SelectionSet::Add(uint32_t item)
{
    const auto place = std::lower_bound(items_.begin(), items_.end(), item);
    // Adding 5 to 3, 8 places it before the 8; adding 5 again finds it there and changes nothing.
    if (place == items_.end() || *place != item)
        items_.insert(place, item);
}

void SelectionSet::Remove(uint32_t item)
{
    const auto place = std::lower_bound(items_.begin(), items_.end(), item);
    if (place != items_.end() && *place == item)
        items_.erase(place);
}

bool SelectionSet::Contains(uint32_t item) const
{
    return std::binary_search(items_.begin(), items_.end(), item);
}

uint32_t SelectionSet::ItemAt(int64_t position) const
{
    // A negative position is tested before the cast, which would turn it into a huge index.
    return position >= 0 && position < static_cast<int64_t>(items_.size()) ? items_[static_cast<size_t>(position)] : 0;
}
