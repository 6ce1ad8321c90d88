/*
 * Reads, writes and deletes single values under one key of HKEY_CURRENT_USER. Both public reads go
 * through ReadValue, which opens the key for querying only, and text writes go through
 * WriteProgramValue, which makes the key when it is missing. Each function opens and closes the
 * key within its own call, so no handle or other state is kept between calls.
 */
#include "protocol/ProgramValues.h"

#include "protocol/Protocol.h"

#include <algorithm>

namespace {

// The value, of any type when type is null, else only of that type.
std::vector<uint8_t> ReadValue(const wchar_t* name, const DWORD* type)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    std::vector<uint8_t> bytes;
    DWORD storedType = 0;
    DWORD size = 0;
    // This first query passes no buffer and so learns only the type and size; a value of another
    // type is turned down before memory is taken for it.
    if (RegQueryValueExW(key, name, nullptr, &storedType, nullptr, &size) == ERROR_SUCCESS &&
        (!type || storedType == *type)) {
        bytes.resize(size);
        // The value may have changed in between: keep only what this read gave.
        if (RegQueryValueExW(key, name, nullptr, &storedType, bytes.data(), &size) != ERROR_SUCCESS ||
            (type && storedType != *type))
            size = 0;
        bytes.resize(std::min<size_t>(size, bytes.size()));
    }
    RegCloseKey(key);
    return bytes;
}

}  // namespace

std::vector<uint8_t> ReadProgramValue(const wchar_t* name)
{
    return ReadValue(name, nullptr);
}

std::vector<uint8_t> ReadProgramValue(const wchar_t* name, DWORD type)
{
    return ReadValue(name, &type);
}

bool WriteProgramValue(const wchar_t* name, DWORD type, const void* bytes, size_t size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool stored =
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), static_cast<DWORD>(size)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
}

bool WriteProgramText(const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and counts the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    return WriteProgramValue(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool DeleteProgramValue(const wchar_t* name)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramKey, name);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
