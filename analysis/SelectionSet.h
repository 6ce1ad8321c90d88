// The items picked for analysis: an ascending, duplicate-free set of item numbers.
#pragma once

#include <cstdint>
#include <vector>

class SelectionSet {
public:
    // Inserts item at its place; nothing when it is already present.
    void Add(uint32_t item);
    void Remove(uint32_t item);
    bool Contains(uint32_t item) const;
    uint32_t Count() const { return static_cast<uint32_t>(items_.size()); }
    // The item at position in ascending order; 0 for a position outside the set.
    uint32_t ItemAt(int64_t position) const;
    void Clear() { items_.clear(); }

    std::vector<uint32_t>::const_iterator begin() const { return items_.begin(); }
    std::vector<uint32_t>::const_iterator end() const { return items_.end(); }

private:
    std::vector<uint32_t> items_;
};
