// Reading the values that the companion programs keep in the registry, which
// this program does not control: of the expected type or size only, texts
// always terminated.
#pragma once

#include <windows.h>

#include <string>

// A REG_DWORD value of exactly four bytes.
bool ReadRegistryNumber(HKEY key, const wchar_t* name, DWORD& number);
// A value of any type whose data is exactly four bytes, as a little-endian number.
bool ReadRegistryFourBytes(HKEY key, const wchar_t* name, DWORD& number);
// A REG_SZ value, cut at its first zero; a value stored without a terminating
// zero keeps all its characters.
bool ReadRegistryText(HKEY key, const wchar_t* name, std::wstring& text);
