/*
 * Replaces character references in HTML text with the UTF-16 characters they name. AppendDecoded
 * copies plain stretches whole and hands the text from each ampersand on to DecodeReference, which
 * gives back a code point and the length used, or nothing. AppendCodePoint then writes the code
 * point as one or two units. Nothing is kept between calls, and malformed input is copied through
 * instead of being reported as an error.
 */
#include "htmlview/HtmlEntities.h"

#include <optional>
#include <utility>

namespace {

// The named references the viewer knows.
struct NamedEntity {
    std::wstring_view name;
    char32_t code;
};

// Names are matched exactly, case included, by a linear search. The scan in DecodeReference takes
// at most 8 letters or digits, so a longer name added here would never match.
constexpr NamedEntity kEntities[] = {
    {L"amp", U'&'}, {L"lt", U'<'}, {L"gt", U'>'}, {L"quot", U'"'}, {L"apos", U'\''},
    {L"nbsp", 0x00A0}, {L"copy", 0x00A9}, {L"reg", 0x00AE}, {L"trade", 0x2122},
    {L"deg", 0x00B0}, {L"plusmn", 0x00B1}, {L"micro", 0x00B5}, {L"middot", 0x00B7},
    {L"ndash", 0x2013}, {L"mdash", 0x2014}, {L"hellip", 0x2026}, {L"bull", 0x2022},
    {L"lsquo", 0x2018}, {L"rsquo", 0x2019}, {L"ldquo", 0x201C}, {L"rdquo", 0x201D},
    {L"laquo", 0x00AB}, {L"raquo", 0x00BB}, {L"times", 0x00D7}, {L"divide", 0x00F7},
    {L"le", 0x2264}, {L"ge", 0x2265}, {L"ne", 0x2260}, {L"asymp", 0x2248},
    {L"larr", 0x2190}, {L"rarr", 0x2192}, {L"uarr", 0x2191}, {L"darr", 0x2193},
    {L"sup2", 0x00B2}, {L"sup3", 0x00B3}, {L"frac12", 0x00BD}, {L"frac14", 0x00BC},
    {L"frac34", 0x00BE}, {L"sect", 0x00A7}, {L"para", 0x00B6}, {L"euro", 0x20AC},
    {L"pound", 0x00A3}, {L"cent", 0x00A2}, {L"yen", 0x00A5}, {L"alpha", 0x03B1},
    {L"beta", 0x03B2}, {L"gamma", 0x03B3}, {L"delta", 0x03B4}, {L"mu", 0x03BC},
    {L"shy", 0x00AD},
};

// Appends code in UTF-16; a value that is no character gives U+FFFD.
void AppendCodePoint(std::wstring& out, char32_t code)
{
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = 0xFFFD;
    // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(code));
    }
}

// The character of the reference that starts at text[0] ('&'), and its length;
// none when it is not a reference the viewer knows, so that it stays as typed.
std::optional<std::pair<char32_t, size_t>> DecodeReference(std::wstring_view text)
{
    size_t i = 1;
    if (i < text.size() && text[i] == L'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == L'x' || text[i] == L'X');
        if (hex)
            ++i;
        const size_t first = i;
        char32_t value = 0;
        // Eight digits at most keep value within 32 bits, even in hex. A ninth digit stands where
        // the semicolon must be, so the reference is rejected.
        for (; i < text.size() && i - first < 8; ++i) {
            const wchar_t c = text[i];
            int digit;
            if (IsAsciiDigit(c))
                digit = c - L'0';
            else if (hex && c >= L'a' && c <= L'f')
                digit = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F')
                digit = c - L'A' + 10;
            else
                break;
            value = value * (hex ? 16 : 10) + digit;
        }
        if (i == first || i >= text.size() || text[i] != L';')
            return std::nullopt;
        // The length counts everything from the ampersand through the semicolon: &#x41; gives 0x41
        // and 6.
        return std::pair{value, i + 1};
    }
    const size_t first = i;
    while (i < text.size() && i - first < 8 && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i])))
        ++i;
    if (i == first || i >= text.size() || text[i] != L';')
        return std::nullopt;
    const std::wstring_view name = text.substr(first, i - first);
    for (const NamedEntity& entity : kEntities) {
        if (entity.name == name)
            return std::pair{entity.code, i + 1};
    }
    return std::nullopt;
}

}  // namespace

void AppendDecoded(std::wstring& out, std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find(L'&', i);
        if (amp == std::wstring_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, amp - i));
        if (const auto reference = DecodeReference(text.substr(amp))) {
            AppendCodePoint(out, reference->first);
            i = amp + reference->second;
        } else {
            // Only the ampersand is consumed, so a reference right behind it is still found.
            // Decoded characters are never scanned again: &amp;lt; becomes &lt; and stays so.
            out.push_back(L'&');
            i = amp + 1;
        }
    }
}
