#include "database/InteractionDatabase.h"

#include "database/DatabaseFile.h"
#include "database/RecordLayout.h"

#include <windows.h>

#include <new>

WideString ToWide(const char* text)
{
    if (!text)
        return nullptr;
    const int length = MultiByteToWideChar(kDatabaseCodePage, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    WideString wide(new (std::nothrow) wchar_t[length]);
    if (wide && MultiByteToWideChar(kDatabaseCodePage, 0, text, -1, wide.get(), length) != length)
        wide.reset();
    return wide;
}

MultibyteString ToMultibyte(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const int length = WideCharToMultiByte(kDatabaseCodePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return nullptr;
    MultibyteString bytes(new (std::nothrow) char[length]);
    if (bytes && WideCharToMultiByte(kDatabaseCodePage, 0, text, -1, bytes.get(), length, nullptr, nullptr) != length)
        bytes.reset();
    return bytes;
}

WideString ItemName(uint32_t item)
{
    return ToWide(OpenDatabaseView().ItemNameBytes(item));
}

WideString CategoryName(uint32_t category)
{
    return ToWide(OpenDatabaseView().CategoryNameBytes(category));
}

WideString MonographText(uint32_t monograph)
{
    return ToWide(OpenDatabaseView().MonographTextBytes(monograph));
}

uint32_t ItemCount()
{
    return OpenDatabaseView().ItemCount();
}

const char* ItemNameBytes(uint32_t item)
{
    return OpenDatabaseView().ItemNameBytes(item);
}

const ItemRecord* ItemRecordAt(uint32_t item)
{
    return OpenDatabaseView().ItemRecordAt(item);
}

uint32_t FindItemByName(const char* text)
{
    return OpenDatabaseView().FindItemByName(text);
}

bool FindItemByCode(const uint8_t code[kCodeSize], uint32_t* item)
{
    return OpenDatabaseView().FindItemByCode(code, item);
}

bool FindGenericEquivalent(uint32_t item, uint32_t* genericItem)
{
    return OpenDatabaseView().FindGenericEquivalent(item, genericItem);
}

uint32_t DatabaseUpdateDay()
{
    return OpenDatabaseView().DatabaseUpdateDay();
}

bool MatchItemName(const DatabaseView& view, const std::wstring& name, uint32_t* item)
{
    const MultibyteString bytes = ToMultibyte(name.c_str());
    if (!bytes)
        return false;
    const uint32_t found = view.FindItemByName(bytes.get());
    const WideString itemName = ToWide(view.ItemNameBytes(found));
    if (!itemName ||
        CompareStringOrdinal(itemName.get(), -1, name.c_str(), static_cast<int>(name.size()), TRUE) != CSTR_EQUAL)
        return false;
    *item = found;
    return true;
}
