/*
 * Copies database texts into new wide strings, and wide text into new database bytes. The three
 * functions that take a view hand its bytes straight to ToWide, whose null for a null text carries
 * a bad reference through to the caller.
 */
#include "database/InteractionDatabase.h"

#include "database/RecordLayout.h"
#include "protocol/Windows1252.h"

#include <algorithm>
#include <new>
#include <string>

WideString ToWide(const char* text)
{
    if (!text)
        return nullptr;
    const std::wstring wide = Windows1252ToWide(text);
    // One more for the NUL. A failed allocation here gives null too, so a caller cannot tell it
    // from a missing text.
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
