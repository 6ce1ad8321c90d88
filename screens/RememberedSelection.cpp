/*
 * Converts the selection and the search text between their in-memory form and the bytes stored for
 * the next run. Items are written as codes, not item numbers, so decoding can look them up again
 * in whatever database is then open. Decoding treats the value's length as the real bound, so a
 * short or damaged value yields fewer items.
 */
#include "screens/RememberedSelection.h"

#include "database/RecordLayout.h"
#include "platform/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kCountSize = sizeof(uint32_t);
constexpr size_t kEntrySize = 2 * kCodeSize;

// Copies code up to its first zero byte; the rest of the entry's field stays zero.
void CopyCode(const uint8_t (&code)[kCodeSize], uint8_t* field)
{
    for (size_t i = 0; i < kCodeSize && code[i]; ++i)
        field[i] = code[i];
}

void ReadCode(ByteReader& reader, uint8_t (&code)[kCodeSize])
{
    for (uint8_t& byte : code)
        byte = reader.Byte();
}

}  // namespace

std::vector<uint8_t> EncodeSavedItems(const DatabaseView& view, const SelectionSet& selection)
{
    // Leaves room for the count, which is filled in last because unreadable items are skipped.
    std::vector<uint8_t> value(kCountSize);
    uint32_t count = 0;
    for (const uint32_t item : selection) {
        const ItemRecord* record = view.ItemRecordAt(item);
        if (!record)
            continue;
        // Growing the vector zero-fills the new entry, which CopyCode relies on; it may also move
        // the buffer, so the entry pointer is taken afterwards.
        value.resize(value.size() + kEntrySize);
        uint8_t* entry = value.data() + value.size() - kEntrySize;
        CopyCode(record->code, entry);
        CopyCode(record->genericCode, entry + kCodeSize);
        ++count;
    }
    std::memcpy(value.data(), &count, sizeof count);
    return value;
}

std::vector<uint32_t> DecodeSavedItems(const DatabaseView& view, std::span<const uint8_t> value, size_t limit)
{
    std::vector<uint32_t> items;
    ByteReader reader(value);
    const uint32_t count = reader.Dword();
    if (reader.Failed())
        return items;
    // The smallest bound wins: a count of 7, a limit of 5 and bytes for 3 whole entries read 3.
    const size_t entries = std::min<size_t>({count, limit, reader.Remaining() / kEntrySize});
    for (size_t i = 0; i < entries; ++i) {
        uint8_t code[kCodeSize];
        uint8_t genericCode[kCodeSize];
        ReadCode(reader, code);
        ReadCode(reader, genericCode);
        uint32_t item = 0;
        if (view.FindItemByCode(code, &item) || view.FindItemByCode(genericCode, &item))
            items.push_back(item);
    }
    return items;
}

std::wstring DecodeSavedSearchText(std::span<const uint8_t> value, size_t limit)
{
    // The division drops an odd last byte: 7 bytes with 2-byte characters give 3.
    std::wstring text(value.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value.data(), text.size() * sizeof(wchar_t));
    text.resize(std::min({text.find(L'\0'), text.size(), limit}));
    return text;
}
