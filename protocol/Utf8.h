// UTF-8, the encoding of the tools' sources, tables, lists and output: the one
// encoder and decoder of it. No Win32.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends the character's UTF-8 sequence; a surrogate or a code beyond
// U+10FFFF, which UTF-8 cannot hold, is appended as U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

// The length of the well-formed UTF-8 sequence at text[at], with its
// character in c; 0 when none starts there: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a code beyond U+10FFFF.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& c);

// Whether the whole text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Wide text as UTF-8: UTF-16 where wchar_t has 16 bits (a lone surrogate
// becomes U+FFFD), UTF-32 elsewhere.
std::string WideToUtf8(std::wstring_view text);
