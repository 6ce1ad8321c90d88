#include "database/InteractionDatabase.h"

#include "database/DatabaseFile.h"
#include "database/RecordLayout.h"
#include "protocol/Windows1252.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>

WideString ToWide(const char* text)
{
    if (!text)
        return nullptr;
    const std::wstring wide = Windows1252ToWide(text);
    WideString copy(new (std::nothrow) wchar_t[wide.size() + 1]);
    if (copy)
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy.get());
    return copy;
}

MultibyteString ToMultibyte(const wchar_t* text)
{
    if (!text)
        return nullptr;
    std::string bytes;
    WideToWindows1252(text, Unmappable::BestFit, bytes);
    MultibyteString copy(new (std::nothrow) char[bytes.size() + 1]);
    if (copy)
        std::copy(bytes.c_str(), bytes.c_str() + bytes.size() + 1, copy.get());
    return copy;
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
