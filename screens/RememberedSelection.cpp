#include "screens/RememberedSelection.h"

#include "analysis/SelectionSet.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "platform/ByteReader.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "screens/IndexScreen.h"
#include "screens/ScreenSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "SavedItemArray": a 32-bit little-endian count, then per item its code and
// its generic equivalent's code, each in kCodeSize bytes, zero after the code's end.
constexpr size_t kCountSize = sizeof(uint32_t);
constexpr size_t kEntrySize = 2 * kCodeSize;
// At most this many entries come back, the first ones.
constexpr uint32_t kMostRestored = 5;

// Set when the index screen restored, cleared by the store: the values are
// written once for each restore, so that a store at the end of the session is
// not overwritten by the one at the window's destruction, and a session that
// ends before the index screen was made leaves the values alone.
bool g_storePending = false;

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

// The item of the next entry: by its code, else by its generic equivalent's code.
bool ReadEntryItem(ByteReader& reader, uint32_t* item)
{
    uint8_t code[kCodeSize];
    uint8_t genericCode[kCodeSize];
    ReadCode(reader, code);
    ReadCode(reader, genericCode);
    return FindItemByCode(code, item) || FindItemByCode(genericCode, item);
}

}  // namespace

LRESULT RestoreSelection()
{
    g_storePending = true;
    const std::vector<uint8_t> value = ReadProgramValue(kSavedItemArrayValue, REG_BINARY);
    ByteReader reader(value);
    const uint32_t count = reader.Dword();
    if (reader.Failed())
        return 0;
    // Only entries that lie wholly inside the value, whatever the count claims.
    const size_t restored = std::min<size_t>({count, kMostRestored, reader.Remaining() / kEntrySize});
    for (size_t i = 0; i < restored; ++i) {
        uint32_t item = 0;
        if (ReadEntryItem(reader, &item))
            CurrentSelection().Add(item);
    }
    return 0;
}

void RestoreSearchText(HWND searchBox)
{
    const std::vector<uint8_t> value = ReadProgramValue(kSavedItemStringValue, REG_SZ);
    if (value.empty())
        return;
    // Whole characters only, up to the first zero, at most what the box takes.
    std::wstring text(value.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value.data(), text.size() * sizeof(wchar_t));
    text.resize(std::min<size_t>({text.find(L'\0'), text.size(), kSearchLimit}));
    SendMessageW(searchBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PositionListOnText(text.c_str());
}

LRESULT StoreSelectionAndSearchText(HWND searchBox)
{
    if (!g_storePending)
        return 0;
    g_storePending = false;

    SelectionSet& selection = CurrentSelection();
    std::vector<uint8_t> value(kCountSize);
    uint32_t count = 0;
    for (const uint32_t item : selection) {
        // An item that cannot be read (the database closed) cannot be named.
        const ItemRecord* record = ItemRecordAt(item);
        if (!record)
            continue;
        value.resize(value.size() + kEntrySize);
        uint8_t* entry = value.data() + value.size() - kEntrySize;
        CopyCode(record->code, entry);
        CopyCode(record->genericCode, entry + kCodeSize);
        ++count;
    }
    std::memcpy(value.data(), &count, sizeof count);
    WriteProgramValue(kSavedItemArrayValue, REG_BINARY, value.data(), value.size());
    selection.Clear();

    wchar_t text[kSearchLimit + 1] = L"";
    const int length = searchBox ? GetWindowTextW(searchBox, text, kSearchLimit + 1) : 0;
    WriteProgramValue(kSavedItemStringValue, REG_SZ, text, (length + 1) * sizeof(wchar_t));
    return 0;
}
