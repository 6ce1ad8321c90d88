/*
 * Converts text between UTF-8 and Windows-1252 in both directions, with one table for the bytes
 * 0x80 to 0x9F, where the code page departs from Latin-1. Encoding is strict and stops with a
 * message at the first malformed sequence or character without a byte; decoding accepts every
 * byte.
 */
#include "tools/dbwriter/Cp1252.h"

#include <cstdint>
#include <cstdio>

namespace {

// Code points of bytes 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Returns the byte, or -1 when there is none. U+2019 is at index 18 of the table and gives 0x92.
// NUL is refused: the range starts at 0x01, and the test for a nonzero entry keeps it from
// matching an undefined slot.
int EncodeByte(char32_t c)
{
    if ((c >= 0x01 && c < 0x80) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] && kHighControls[i] == c)
            return 0x80 + i;
    return -1;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes are enough, as the largest code point in the table is U+2122.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[at]; returns its length, or 0 when malformed.
size_t DecodeUtf8(const std::string& text, size_t at, char32_t& c)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return length;
}

}  // namespace

// After a failure out holds what was converted before the bad character. It is cleared before text
// is read, so the two must be different strings.
bool Utf8ToCp1252(const std::string& text, std::string& out, std::string& error)
{
    out.clear();
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, at, c);
        if (length == 0) {
            error = "malformed UTF-8";
            return false;
        }
        const int encoded = EncodeByte(c);
        if (encoded < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            // A NUL is named by its code only, which keeps the byte itself out of the message.
            error = std::string("character ") + code + (c == 0 ? "" : " '" + text.substr(at, length) + "'") +
                    " is not in the Windows-1252 code page";
            return false;
        }
        out += static_cast<char>(encoded);
        at += length;
    }
    return true;
}

std::string Cp1252ToUtf8(const std::string& text)
{
    std::string out;
    for (const char byte : text) {
        const uint8_t b = static_cast<uint8_t>(byte);
        const char32_t c = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b;
        // An undefined byte becomes the code point of the same value, so 0x81 gives U+0081, which
        // Utf8ToCp1252 does not take back.
        AppendUtf8(out, c ? c : b);
    }
    return out;
}
