// The program's own registry values, under kProgramKey of HKEY_CURRENT_USER:
// where other programs leave their requests and find the answers, and where
// the program keeps what it remembers between runs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The value read whole, within the size the registry gives, whatever its
// type; empty when it is missing or cannot be read.
std::vector<uint8_t> ReadProgramValue(const wchar_t* name);
// The same, only when the value has this type; empty otherwise.
std::vector<uint8_t> ReadProgramValue(const wchar_t* name, DWORD type);
// False when the key cannot be opened or made, or the value not stored.
bool WriteProgramValue(const wchar_t* name, DWORD type, const void* bytes, size_t size);
// A REG_SZ value with its terminating zero.
bool WriteProgramText(const wchar_t* name, const std::wstring& text);
// Removes the value; true also when there was none.
bool DeleteProgramValue(const wchar_t* name);
