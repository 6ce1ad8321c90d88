/*
 * Converts between separate strings and one flat block of text, copying both ways so that neither
 * result refers to its input.
 */
#include "protocol/NameList.h"

#include <cstring>

std::vector<uint8_t> NameListBytes(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names)
        list.append(name).push_back(L'\0');
    // A and BC become A 0 B C 0 0, 12 bytes; no names give this NUL alone.
    list.push_back(L'\0');
    std::vector<uint8_t> bytes(list.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), list.data(), bytes.size());
    return bytes;
}

std::vector<std::wstring> ReadNameList(const void* data, size_t size)
{
    std::vector<std::wstring> names;
    const wchar_t* text = static_cast<const wchar_t*>(data);
    const size_t length = data ? size / sizeof(wchar_t) : 0;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && text[end])
            ++end;
        if (end == at)
            break;  // the empty name that ends the list
        names.emplace_back(text + at, end - at);
        // Without a final NUL, this passes length and ends the loop.
        at = end + 1;
    }
    return names;
}
