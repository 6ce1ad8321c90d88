// Which item a requested name names, as the request service, interact-ask's
// report and interact-screen match names. No Win32: the same rule in every build.
//
// A name names an item when it is held by Windows-1252 (the database's code
// page) and equals the item's name but for letter case. The item is the one
// that the index search (FindItemByName) finds for the name, so that a prefix
// or a misspelling names nothing. Letter case covers every letter of the code
// page (é and É, š and Š, ÿ and Ÿ), not only ASCII's.
#pragma once

#include "database/DatabaseView.h"

#include <cstdint>
#include <string_view>

enum class NameMatch {
    Matched,
    NotFound,
    OutsideCodePage,  // a character Windows-1252 cannot hold, or a NUL: no item can bear the name
};

// The name in Windows-1252 bytes; the item in *item when matched.
bool MatchItemBytes(const DatabaseView& view, std::string_view name, uint32_t* item);
// The name in UTF-8 (text that is not UTF-8 is outside the code page too) or in wide characters.
NameMatch MatchItemUtf8(const DatabaseView& view, std::string_view name, uint32_t* item);
NameMatch MatchItemWide(const DatabaseView& view, std::wstring_view name, uint32_t* item);

// Whether two Windows-1252 texts are equal but for letter case.
bool EqualIgnoringCase1252(std::string_view left, std::string_view right);
