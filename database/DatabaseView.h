// Reads the records and texts of an interaction database held in memory, checking every read against its size.
//
// A reference that leads outside the bytes (a damaged file) yields none: a
// null record or text, an empty list. An empty view (a closed database)
// yields none for everything. The view reads in place and copies nothing;
// what it returns is valid while the bytes are.
#pragma once

#include "database/RecordLayout.h"

#include <cstdint>
#include <span>

// A NUL-terminated text starting at offset within bytes and ending inside them, or null.
const char* TextIn(std::span<const uint8_t> bytes, uint64_t offset);

class DatabaseView {
public:
    DatabaseView() = default;
    explicit DatabaseView(std::span<const uint8_t> file);

    std::span<const uint8_t> Bytes() const { return file_; }
    // Null when the bytes are shorter than a header.
    const DatabaseHeader* Header() const { return header_; }

    // The whole table of count records at offset, or an empty list when it
    // does not lie within the file. Every table starts at a multiple of 4.
    template <class T>
    std::span<const T> Table(uint64_t offset, uint64_t count) const
    {
        return offset % 4 == 0 ? RecordsAt<T>(offset, 0, count) : std::span<const T>();
    }

    // Number of items whose records lie within the file.
    uint32_t ItemCount() const;
    // The records and lists are read in the analysis's inner loops: defined here, so that they inline.
    const ItemRecord* ItemRecordAt(uint32_t item) const
    {
        return header_ && item < header_->itemCount ? RecordAt<ItemRecord>(header_->itemTableOffset, item) : nullptr;
    }
    const EntityRecord* EntityRecordAt(uint32_t entity) const
    {
        return header_ ? RecordAt<EntityRecord>(header_->entityTableOffset, entity) : nullptr;
    }
    const CategoryRecord* CategoryRecordAt(uint32_t category) const
    {
        return header_ ? RecordAt<CategoryRecord>(header_->categoryTableOffset, category) : nullptr;
    }
    const MonographRecord* MonographRecordAt(uint32_t monograph) const
    {
        return header_ ? RecordAt<MonographRecord>(header_->monographTableOffset, monograph) : nullptr;
    }

    std::span<const CodeIndexEntry> CodeIndex() const
    {
        return header_ ? RecordsAt<CodeIndexEntry>(header_->codeIndexOffset, 0, header_->codeIndexCount)
                       : std::span<const CodeIndexEntry>();
    }
    std::span<const uint32_t> EntityCategories(const EntityRecord& entity) const
    {
        return header_ ? RecordsAt<uint32_t>(header_->categoryRefOffset, entity.firstCategoryRef, entity.categoryCount)
                       : std::span<const uint32_t>();
    }
    std::span<const InteractionEntry> CategoryEntries(const CategoryRecord& category) const
    {
        return header_ ? RecordsAt<InteractionEntry>(header_->entryTableOffset, category.firstEntry, category.entryCount)
                       : std::span<const InteractionEntry>();
    }
    std::span<const uint32_t> MonographExclusions(const MonographRecord& monograph) const
    {
        return header_ ? RecordsAt<uint32_t>(header_->exclusionOffset, monograph.firstExclusion, monograph.exclusionCount)
                       : std::span<const uint32_t>();
    }
    std::span<const ExcludedPair> MonographExcludedPairs(const MonographRecord& monograph) const
    {
        return header_ ? RecordsAt<ExcludedPair>(header_->excludedPairOffset, monograph.firstPair, monograph.pairCount)
                       : std::span<const ExcludedPair>();
    }

    // Texts as they lie in the file, in Windows-1252.
    const char* ItemNameBytes(uint32_t item) const;
    const char* CategoryNameBytes(uint32_t category) const;
    const char* MonographTextBytes(uint32_t monograph) const;

    // The item whose name equals text, else the first one after it, else the last item.
    uint32_t FindItemByName(const char* text) const;
    bool FindItemByCode(const uint8_t code[kCodeSize], uint32_t* item) const;
    // The item's generic equivalent, when its genericCode names another indexed code.
    bool FindGenericEquivalent(uint32_t item, uint32_t* genericItem) const;

    // Days since 1 January 1970 of the database's last update, or 0.
    uint32_t DatabaseUpdateDay() const;

private:
    // The records of count elements of T from index first of the table at
    // tableOffset, or an empty list when any of them would lie outside the file.
    template <class T>
    std::span<const T> RecordsAt(uint64_t tableOffset, uint64_t first, uint64_t count) const
    {
        const uint64_t start = tableOffset + first * sizeof(T);  // cannot overflow: all terms are 32-bit
        if (start % alignof(T) != 0 || start > file_.size() || count > (file_.size() - start) / sizeof(T))
            return {};
        return {reinterpret_cast<const T*>(file_.data() + start), static_cast<size_t>(count)};
    }

    template <class T>
    const T* RecordAt(uint64_t tableOffset, uint64_t index) const
    {
        const std::span<const T> record = RecordsAt<T>(tableOffset, index, 1);
        return record.empty() ? nullptr : record.data();
    }

    std::span<const uint8_t> file_;
    const DatabaseHeader* header_ = nullptr;
};
