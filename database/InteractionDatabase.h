// The conversion of a database's texts to and from wide strings.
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

// The view's texts as wide strings; none for a reference outside the file.
WideString ItemName(const DatabaseView& view, uint32_t item);
WideString CategoryName(const DatabaseView& view, uint32_t category);
WideString MonographText(const DatabaseView& view, uint32_t monograph);
