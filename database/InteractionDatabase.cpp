#include "database/InteractionDatabase.h"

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

WideString ItemName(const DatabaseView& view, uint32_t item)
{
    return ToWide(view.ItemNameBytes(item));
}

WideString CategoryName(const DatabaseView& view, uint32_t category)
{
    return ToWide(view.CategoryNameBytes(category));
}

WideString MonographText(const DatabaseView& view, uint32_t monograph)
{
    return ToWide(view.MonographTextBytes(monograph));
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
