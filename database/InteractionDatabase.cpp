#include "database/InteractionDatabase.h"

#include "database/DatabaseFile.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace {

// The records of count elements of T from index first of the table at
// tableOffset, or an empty list when any of them would lie outside the file.
template <class T>
std::span<const T> RecordsAt(uint64_t tableOffset, uint64_t first, uint64_t count)
{
    const DatabaseImage& image = MappedDatabase();
    const uint64_t start = tableOffset + first * sizeof(T);  // cannot overflow: all terms are 32-bit
    if (!image.base || start % alignof(T) != 0 || start > image.size ||
        count > (image.size - start) / sizeof(T))
        return {};
    return {reinterpret_cast<const T*>(image.base + start), static_cast<size_t>(count)};
}

template <class T>
const T* RecordAt(uint64_t tableOffset, uint64_t index)
{
    const std::span<const T> record = RecordsAt<T>(tableOffset, index, 1);
    return record.empty() ? nullptr : record.data();
}

const DatabaseHeader* Header()
{
    return RecordAt<DatabaseHeader>(0, 0);
}

// A NUL-terminated text that ends within the file, or null.
const char* TextAt(uint64_t areaOffset, uint64_t textOffset)
{
    const DatabaseImage& image = MappedDatabase();
    const uint64_t start = areaOffset + textOffset;
    if (!image.base || start >= image.size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(image.base + start);
    return std::memchr(text, 0, image.size - start) ? text : nullptr;
}

}  // namespace

WideString ToWide(const char* text)
{
    if (!text)
        return nullptr;
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    WideString wide(new (std::nothrow) wchar_t[length]);
    if (wide && MultiByteToWideChar(CP_ACP, 0, text, -1, wide.get(), length) != length)
        wide.reset();
    return wide;
}

MultibyteString ToMultibyte(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return nullptr;
    MultibyteString bytes(new (std::nothrow) char[length]);
    if (bytes && WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.get(), length, nullptr, nullptr) != length)
        bytes.reset();
    return bytes;
}

uint32_t ItemCount()
{
    const DatabaseHeader* header = Header();
    if (!header)
        return 0;
    const DatabaseImage& image = MappedDatabase();
    const uint64_t offset = header->itemTableOffset;
    if (offset % alignof(ItemRecord) != 0 || offset > image.size)
        return 0;
    const uint64_t fitting = (image.size - offset) / sizeof(ItemRecord);
    return static_cast<uint32_t>(header->itemCount < fitting ? header->itemCount : fitting);
}

const ItemRecord* ItemRecordAt(uint32_t item)
{
    const DatabaseHeader* header = Header();
    return header && item < header->itemCount ? RecordAt<ItemRecord>(header->itemTableOffset, item) : nullptr;
}

const EntityRecord* EntityRecordAt(uint32_t entity)
{
    const DatabaseHeader* header = Header();
    return header ? RecordAt<EntityRecord>(header->entityTableOffset, entity) : nullptr;
}

const CategoryRecord* CategoryRecordAt(uint32_t category)
{
    const DatabaseHeader* header = Header();
    return header ? RecordAt<CategoryRecord>(header->categoryTableOffset, category) : nullptr;
}

const MonographRecord* MonographRecordAt(uint32_t monograph)
{
    const DatabaseHeader* header = Header();
    return header ? RecordAt<MonographRecord>(header->monographTableOffset, monograph) : nullptr;
}

std::span<const CodeIndexEntry> CodeIndex()
{
    const DatabaseHeader* header = Header();
    if (!header)
        return {};
    return RecordsAt<CodeIndexEntry>(header->codeIndexOffset, 0, header->codeIndexCount);
}

std::span<const uint32_t> EntityCategories(const EntityRecord& entity)
{
    const DatabaseHeader* header = Header();
    if (!header)
        return {};
    return RecordsAt<uint32_t>(header->categoryRefOffset, entity.firstCategoryRef, entity.categoryCount);
}

std::span<const InteractionEntry> CategoryEntries(const CategoryRecord& category)
{
    const DatabaseHeader* header = Header();
    if (!header)
        return {};
    return RecordsAt<InteractionEntry>(header->entryTableOffset, category.firstEntry, category.entryCount);
}

std::span<const uint32_t> MonographExclusions(const MonographRecord& monograph)
{
    const DatabaseHeader* header = Header();
    if (!header)
        return {};
    return RecordsAt<uint32_t>(header->exclusionOffset, monograph.firstExclusion, monograph.exclusionCount);
}

std::span<const ExcludedPair> MonographExcludedPairs(const MonographRecord& monograph)
{
    const DatabaseHeader* header = Header();
    if (!header)
        return {};
    return RecordsAt<ExcludedPair>(header->excludedPairOffset, monograph.firstPair, monograph.pairCount);
}

const char* ItemNameBytes(uint32_t item)
{
    const ItemRecord* record = ItemRecordAt(item);
    return record ? TextAt(Header()->itemNameAreaOffset, record->nameOffset) : nullptr;
}

WideString ItemName(uint32_t item)
{
    return ToWide(ItemNameBytes(item));
}

WideString CategoryName(uint32_t category)
{
    const CategoryRecord* record = CategoryRecordAt(category);
    return record ? ToWide(TextAt(Header()->categoryNameAreaOffset, record->nameOffset)) : nullptr;
}

WideString MonographText(uint32_t monograph)
{
    const MonographRecord* record = MonographRecordAt(monograph);
    return record ? ToWide(TextAt(Header()->monographTextAreaOffset, record->textOffset)) : nullptr;
}

uint32_t FindItemByName(const char* text)
{
    const int64_t count = ItemCount();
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
    return static_cast<uint32_t>(low < count ? low : count - 1);
}

bool FindItemByCode(const uint8_t code[kCodeSize], uint32_t* item)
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

bool FindGenericEquivalent(uint32_t item, uint32_t* genericItem)
{
    const ItemRecord* record = ItemRecordAt(item);
    return record && std::memcmp(record->code, record->genericCode, kCodeSize) != 0 &&
           FindItemByCode(record->genericCode, genericItem);
}

uint32_t DatabaseUpdateDay()
{
    const DatabaseHeader* header = Header();
    return header ? header->lastUpdateDay : 0;
}
