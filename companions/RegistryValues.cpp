#include "companions/RegistryValues.h"

#include <cstdint>
#include <vector>

namespace {

// The value's data when it is exactly four bytes, as a little-endian number, and its type.
bool ReadFourByteValue(HKEY key, const wchar_t* name, DWORD& number, DWORD& type)
{
    uint8_t bytes[4] = {};
    DWORD size = sizeof(bytes);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != sizeof(bytes))
        return false;
    number = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
             static_cast<DWORD>(bytes[3]) << 24;
    return true;
}

}  // namespace

bool ReadRegistryNumber(HKEY key, const wchar_t* name, DWORD& number)
{
    DWORD type = 0;
    DWORD value = 0;
    if (!ReadFourByteValue(key, name, value, type) || type != REG_DWORD)
        return false;
    number = value;
    return true;
}

bool ReadRegistryFourBytes(HKEY key, const wchar_t* name, DWORD& number)
{
    DWORD type = 0;
    return ReadFourByteValue(key, name, number, type);
}

bool ReadRegistryText(HKEY key, const wchar_t* name, std::wstring& text)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // Room for one more character than the value holds, so that a value
    // without its terminating zero (or of an odd size) still ends in one.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    text.assign(buffer.data());
    return true;
}
