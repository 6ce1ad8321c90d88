/*
 * Looks up items, codes and texts with bounds-checked reads of the file's bytes. The constructor
 * sets the header pointer once, and the lookups take their offsets from it; a text is reached
 * through its record's offset, added to the start of its area. Both searches halve a range and so
 * need sorted data: the items by CompareItemNames, the code index by memcmp.
 */
#include "database/DatabaseView.h"

#include <cstring>

const char* TextIn(std::span<const uint8_t> bytes, uint64_t offset)
{
    if (offset >= bytes.size())
        return nullptr;
    const char* text = reinterpret_cast<const char*>(bytes.data() + offset);
    // The NUL must lie within the remaining bytes, or a caller reading a C string would run off
    // the end.
    return std::memchr(text, 0, bytes.size() - offset) ? text : nullptr;
}

// file_ is declared first and so is set first, as RecordAt measures against it.
DatabaseView::DatabaseView(std::span<const uint8_t> file) : file_(file), header_(RecordAt<DatabaseHeader>(0, 0))
{
}

uint32_t DatabaseView::ItemCount() const
{
    if (!header_)
        return 0;
    const uint64_t offset = header_->itemTableOffset;
    if (offset % alignof(ItemRecord) != 0 || offset > file_.size())
        return 0;
    // Whole records only: with the table at 108 in a file of 200 bytes, 92 / 28 gives 3, even if
    // the header claims 10.
    const uint64_t fitting = (file_.size() - offset) / sizeof(ItemRecord);
    return static_cast<uint32_t>(header_->itemCount < fitting ? header_->itemCount : fitting);
}

// A text's offset counts from the start of its area; the sum of the two
// 32-bit offsets cannot overflow.
const char* DatabaseView::ItemNameBytes(uint32_t item) const
{
    const ItemRecord* record = ItemRecordAt(item);
    return record ? TextIn(file_, uint64_t{header_->itemNameAreaOffset} + record->nameOffset) : nullptr;
}

const char* DatabaseView::CategoryNameBytes(uint32_t category) const
{
    const CategoryRecord* record = CategoryRecordAt(category);
    return record ? TextIn(file_, uint64_t{header_->categoryNameAreaOffset} + record->nameOffset) : nullptr;
}

const char* DatabaseView::MonographTextBytes(uint32_t monograph) const
{
    const MonographRecord* record = MonographRecordAt(monograph);
    return record ? TextIn(file_, uint64_t{header_->monographTextAreaOffset} + record->textOffset) : nullptr;
}

uint32_t DatabaseView::FindItemByName(const char* text) const
{
    const int64_t count = ItemCount();
    // 0 also stands for no text and for no items, so a caller must compare the name found, as
    // MatchFound does.
    if (!text || !*text || count == 0)
        return 0;

    // The first probe is item 0, every later one the middle of the open range.
    // A name that cannot be read sorts as an empty name.
    int64_t low = 0;
    int64_t high = count - 1;
    int64_t probe = 0;
    for (;;) {
        const char* name = ItemNameBytes(static_cast<uint32_t>(probe));
        const int order = CompareItemNames(name ? name : "", text);
        if (order == 0)
            return static_cast<uint32_t>(probe);
        if (order < 0)
            low = probe + 1;
        else
            high = probe - 1;
        if (low > high)
            break;
        probe = (low + high) / 2;
    }
    // low is now where text would be inserted: among 5 items, a text between items 2 and 3 probes
    // 0, 2 and 3, and ends at 3.
    return static_cast<uint32_t>(low < count ? low : count - 1);
}

bool DatabaseView::FindItemByCode(const uint8_t code[kCodeSize], uint32_t* item) const
{
    const std::span<const CodeIndexEntry> index = CodeIndex();
    size_t low = 0;
    size_t high = index.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = std::memcmp(index[middle].code, code, kCodeSize);
        if (order == 0) {
            *item = index[middle].itemNumber;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

bool DatabaseView::FindGenericEquivalent(uint32_t item, uint32_t* genericItem) const
{
    const ItemRecord* record = ItemRecordAt(item);
    // An item whose generic code is its own has no other item to look for.
    return record && std::memcmp(record->code, record->genericCode, kCodeSize) != 0 &&
           FindItemByCode(record->genericCode, genericItem);
}

uint32_t DatabaseView::DatabaseUpdateDay() const
{
    return header_ ? header_->lastUpdateDay : 0;
}
