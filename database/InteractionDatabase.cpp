#include "database/InteractionDatabase.h"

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
