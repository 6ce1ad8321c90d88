// The characters of HTML source: the classes the parser and the layout read it
// by, and the decoding of character references.
#pragma once

#include <string>
#include <string_view>

inline bool IsAsciiAlpha(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

inline bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

inline wchar_t AsciiLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline bool IsHtmlSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f';
}

// Appends text to out with its character references decoded; a reference the
// viewer does not know stays as typed.
void AppendDecoded(std::wstring& out, std::wstring_view text);
