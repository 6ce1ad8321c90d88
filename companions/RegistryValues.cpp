#include "companions/RegistryValues.h"

#include <vector>

bool ReadRegistryNumber(HKEY key, const wchar_t* name, DWORD& number)
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return false;
    number = value;
    return true;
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
