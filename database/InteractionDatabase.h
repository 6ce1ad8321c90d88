// The conversion of a database's texts to and from wide strings, and the
// matching of requested names to its items.
#pragma once

#include "database/DatabaseView.h"

#include <cstdint>
#include <memory>
#include <string>

// New strings owned by the caller; null means none.
using WideString = std::unique_ptr<wchar_t[]>;
using MultibyteString = std::unique_ptr<char[]>;

// Text conversion with the code page of the database texts (kDatabaseCodePage),
// the same on every system.
WideString ToWide(const char* text);
MultibyteString ToMultibyte(const wchar_t* text);

// Whether a requested name names an item of view, as the request service
// matches names: the item FindItemByName gives for it in the database's code
// page, when their names agree but for letter case. The item in *item.
bool MatchItemName(const DatabaseView& view, const std::wstring& name, uint32_t* item);

// The view's texts as wide strings; none for a reference outside the file.
WideString ItemName(const DatabaseView& view, uint32_t item);
WideString CategoryName(const DatabaseView& view, uint32_t category);
WideString MonographText(const DatabaseView& view, uint32_t monograph);
