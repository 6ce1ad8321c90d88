// The engine's tables of numbers: places looked up by a 32-bit number in an
// open-addressed table, and by category number in a table indexed by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An open-addressed table from 32-bit numbers to values, kept at most half
// full so that a probe for an absent number ends after a slot or two.
class NumberTable {
public:
    static constexpr uint32_t kAbsent = 0xFFFFFFFF;

    // Empties the table, with room for count numbers.
    void Reset(size_t count)
    {
        uint32_t bits = 4;
        while ((size_t{1} << bits) < 2 * count)
            ++bits;
        slots_.assign(size_t{1} << bits, Slot{0, 0});
        shift_ = 32 - bits;
    }
    uint32_t Find(uint32_t number) const
    {
        const Slot& slot = slots_[Locate(number)];
        return slot.valuePlusOne - 1;  // kAbsent for a free slot
    }
    // The number's value; value, newly stored, when the number was absent.
    uint32_t Add(uint32_t number, uint32_t value)
    {
        Slot& slot = slots_[Locate(number)];
        if (slot.valuePlusOne == 0)
            slot = {number, value + 1};
        return slot.valuePlusOne - 1;
    }
    size_t HeldBytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    struct Slot {
        uint32_t number;
        uint32_t valuePlusOne;  // 0: the slot is free
    };

    size_t Locate(uint32_t number) const
    {
        const size_t mask = slots_.size() - 1;
        size_t slot = (number * 0x9E3779B1u) >> shift_;
        while (slots_[slot].valuePlusOne != 0 && slots_[slot].number != number)
            slot = (slot + 1) & mask;
        return slot;
    }

    std::vector<Slot> slots_;
    uint32_t shift_ = 0;
};

// The places of the selected items' categories, by category number: a table
// indexed by the number for the file's categories, the open-addressed one for
// any other number (a damaged file's references).
class CategoryPlaces {
public:
    // Empties it, for a file of categoryCount categories and otherNumbers references beyond them.
    void Reset(uint32_t categoryCount, size_t otherNumbers)
    {
        for (const uint32_t category : held_)
            direct_[category] = NumberTable::kAbsent;
        held_.clear();
        if (direct_.size() < categoryCount)
            direct_.resize(categoryCount, NumberTable::kAbsent);
        others_.Reset(otherNumbers);
    }
    uint32_t Find(uint32_t category) const
    {
        return category < direct_.size() ? direct_[category] : others_.Find(category);
    }
    // The category's place; place, newly stored, when it had none.
    uint32_t Add(uint32_t category, uint32_t place)
    {
        if (category >= direct_.size())
            return others_.Add(category, place);
        if (direct_[category] == NumberTable::kAbsent) {
            direct_[category] = place;
            held_.push_back(category);
        }
        return direct_[category];
    }
    size_t HeldBytes() const
    {
        return (direct_.capacity() + held_.capacity()) * sizeof(uint32_t) + others_.HeldBytes();
    }

private:
    std::vector<uint32_t> direct_;
    std::vector<uint32_t> held_;  // the numbers with a place in direct_
    NumberTable others_;
};
