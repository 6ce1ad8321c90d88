// The program's open database, read through its view (OpenDatabaseView), and
// the conversion of its texts to and from wide strings.
//
// With the database closed everything yields none; so does a reference that
// leads outside the file (see DatabaseView.h).
#pragma once

#include "database/DatabaseView.h"

#include <cstdint>
#include <memory>
#include <string>

// New strings owned by the caller; null means none.
using WideString = std::unique_ptr<wchar_t[]>;
using MultibyteString = std::unique_ptr<char[]>;

// The database texts' Windows-1252 to and from wide text (protocol/Windows1252.h).
// ToMultibyte is lenient: a character the code page cannot hold becomes its
// look-alike or '?', so that a name or search text outside it still finds its
// place in the index, and is then told apart by the comparison of wide names.
WideString ToWide(const char* text);
MultibyteString ToMultibyte(const wchar_t* text);

// Whether a requested name names an item of view, as the request service
// matches names: the item FindItemByName gives for it in Windows-1252, when
// their names agree but for letter case. The item in *item.
bool MatchItemName(const DatabaseView& view, const std::wstring& name, uint32_t* item);

WideString ItemName(uint32_t item);
WideString CategoryName(uint32_t category);
WideString MonographText(uint32_t monograph);

// The open view's accessors of the same names, for the screens and the request service.
uint32_t ItemCount();
const char* ItemNameBytes(uint32_t item);
const ItemRecord* ItemRecordAt(uint32_t item);
uint32_t FindItemByName(const char* text);
bool FindItemByCode(const uint8_t code[kCodeSize], uint32_t* item);
bool FindGenericEquivalent(uint32_t item, uint32_t* genericItem);
uint32_t DatabaseUpdateDay();
