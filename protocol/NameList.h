// The form of a list of names in a registry value: "DrugList", written by the
// requesting program and read by the program, and "SearchString", whose text
// is read the same way. UTF-16 names, each ended by a 16-bit NUL, the list
// ended by an empty name; a REG_MULTI_SZ value holds exactly that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of the list. A name must be neither empty nor hold a NUL: the
// reader would take either as an end.
std::vector<uint8_t> NameListBytes(const std::vector<std::wstring>& names);

// The names of a list of size bytes, read within that size: each ends at a
// NUL, the list at an empty name or at the end of the data, whose odd last
// byte is left out. No data (null, or 0 bytes) gives no names.
std::vector<std::wstring> ReadNameList(const void* data, size_t size);
