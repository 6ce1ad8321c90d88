// The database texts' code page, both ways and with both choices for a
// character it cannot hold, beside the system's own conversion.
#include "protocol/Utf8.h"
#include "protocol/Windows1252.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Windows1252, BytesReadAsTheirCharacters)
{
    // One byte can grow to two or three in UTF-8: 0xE9 is U+00E9 and becomes C3 A9, while 0x80 is
    // U+20AC and becomes E2 82 AC. The wide text keeps one unit for each byte.
    struct Case {
        std::string bytes;
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {"", L"", ""},
        {"Warfarin warfarin", L"Warfarin warfarin", "Warfarin warfarin"},
        {"\xE9\xDC\xDF\x9C\x80\x9F", L"\u00e9\u00dc\u00df\u0153\u20ac\u0178",
         "\xC3\xA9\xC3\x9C\xC3\x9F\xC5\x93\xE2\x82\xAC\xC5\xB8"},
        // The five bytes the code page leaves undefined: the control characters of their numbers.
        {"\x81\x8D\x8F\x90\x9D", L"\u0081\u008d\u008f\u0090\u009d", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    // The NUL case counts here too: both conversions go by the string's length and do not stop at
    // the zero byte.
    for (const Case& c : cases) {
        EXPECT_EQ(Windows1252ToWide(c.bytes), c.wide) << c.bytes;
        EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
    }
}

TEST(Windows1252, WideTextStrictOrLenient)
{
    struct Case {
        const char* name;
        std::wstring text;
        // Optional rather than an empty string, because the empty text converts strictly to an
        // empty result, which is not a failure.
        std::optional<std::string> strict;  // none: the strict conversion fails
        std::string lenient;
    } cases[] = {
        {"empty", L"", "", ""},
        {"letter case kept", L"Warfarin WARFARIN", "Warfarin WARFARIN", "Warfarin WARFARIN"},
        {"accented letters and the high range", L"\u00e9 \u00dc \u00df \u0153 \u20ac \u0178 \u0160",
         "\xE9 \xDC \xDF \x9C \x80 \x9F \x8A", "\xE9 \xDC \xDF \x9C \x80 \x9F \x8A"},
        {"the undefined bytes' characters", L"\u0081\u008d\u008f\u0090\u009d", "\x81\x8D\x8F\x90\x9D",
         "\x81\x8D\x8F\x90\x9D"},
        {"another control character of the high range", L"\u0080", std::nullopt, "?"},
        {"Cyrillic", L"\u0416\u0438\u0432", std::nullopt, "???"},
        {"CJK", L"\u4E2D\u6587", std::nullopt, "??"},
        // Windows' wide text is UTF-16, with a character beyond U+FFFF as two
        // units; elsewhere it is one.
        {"a character beyond U+FFFF: one '?' for each unit", L"a\U0001F48Ab", std::nullopt,
         sizeof(wchar_t) == 2 ? "a??b" : "a?b"},
        {"a lone surrogate", L"\xD800", std::nullopt, "?"},
        {"look-alikes", L"\u0100\u0107\u0131\uFF21\u2032", std::nullopt, "AciA'"},
        {"a NUL inside", std::wstring(L"a\0b", 3), std::nullopt, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        std::string strict;
        EXPECT_EQ(WideToWindows1252(c.text, Unmappable::Fail, strict), c.strict.has_value()) << c.name;
        // After a refusal the output is not compared, so these cases promise nothing about what it
        // holds then.
        if (c.strict) {
            EXPECT_EQ(strict, *c.strict) << c.name;
        }
        std::string lenient;
        // The lenient choice succeeds for every case: a character without a byte becomes a
        // look-alike if there is one, as U+0100 becomes 'A', and otherwise '?'.
        EXPECT_TRUE(WideToWindows1252(c.text, Unmappable::BestFit, lenient)) << c.name;
        EXPECT_EQ(lenient, c.lenient) << c.name;
    }
}

TEST(Windows1252, Utf8TextStrictOrLenient)
{
    // Here a replacement stands for a whole character, not for a byte or a unit: the three bytes
    // of the arrow give one '?', and so do the four bytes of U+1F48A, which as UTF-16 wide text
    // gives two. A NUL is refused by the strict choice but passes through the lenient one, and its
    // error names the number without quoting the character.
    struct Case {
        const char* name;
        std::string text;
        std::string strict;  // the bytes, or the error
        bool converts;
        std::string lenient;
    } cases[] = {
        {"empty", "", "", true, ""},
        {"accented letters", "Cr\xC3\xA8me \xE2\x82\xAC", "Cr\xE8me \x80", true, "Cr\xE8me \x80"},
        {"the undefined bytes' characters", "\xC2\x81\xC2\x9D", "\x81\x9D", true, "\x81\x9D"},
        {"an arrow", "a\xE2\x86\x92", "character U+2192 '\xE2\x86\x92' is not in the Windows-1252 code page", false,
         "a?"},
        {"Cyrillic", "\xD0\x96", "character U+0416 '\xD0\x96' is not in the Windows-1252 code page", false, "?"},
        {"outside the basic plane", "\xF0\x9F\x92\x8A",
         "character U+1F48A '\xF0\x9F\x92\x8A' is not in the Windows-1252 code page", false, "?"},
        {"a look-alike", "\xC4\x80", "character U+0100 '\xC4\x80' is not in the Windows-1252 code page", false, "A"},
        {"a NUL", std::string("a\0b", 3), "character U+0000 is not in the Windows-1252 code page", false,
         std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        std::string out, error;
        EXPECT_EQ(Utf8ToWindows1252(c.text, Unmappable::Fail, out, error), c.converts) << c.name;
        // One column serves both outcomes: the converted bytes on success, the full error text on
        // refusal.
        EXPECT_EQ(c.converts ? out : error, c.strict) << c.name;
        // Cleared so that a failure message of the lenient call cannot show the error left by the
        // strict one.
        error.clear();
        EXPECT_TRUE(Utf8ToWindows1252(c.text, Unmappable::BestFit, out, error)) << c.name << ": " << error;
        EXPECT_EQ(out, c.lenient) << c.name;
    }
    // Lead bytes with too few continuation bytes, a continuation byte alone, a lead byte followed
    // by '(' and a byte that UTF-8 never uses.
    for (const char* malformed : {"\xE8", "\xC3", "\xE2\x86", "\x80", "a\xC3(", "\xFF"}) {
        std::string out, error;
        // Best fit chooses a substitute for a character, and malformed bytes name none, so both
        // choices must refuse them with the same error.
        for (const Unmappable unmappable : {Unmappable::Fail, Unmappable::BestFit}) {
            EXPECT_FALSE(Utf8ToWindows1252(malformed, unmappable, out, error)) << malformed;
            EXPECT_EQ(error, "malformed UTF-8");
        }
    }
}

TEST(Windows1252, EveryByteComesBackFromItsText)
{
    // Starts at 1 because the strict conversions refuse a NUL. The five undefined bytes are
    // included: 0x81 goes to U+0081 and must come back as 0x81.
    for (int value = 1; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        std::string fromWide, fromUtf8, error;
        EXPECT_TRUE(WideToWindows1252(Windows1252ToWide(byte), Unmappable::Fail, fromWide)) << value;
        EXPECT_EQ(fromWide, byte) << value;
        EXPECT_TRUE(Utf8ToWindows1252(Windows1252ToUtf8(byte), Unmappable::Fail, fromUtf8, error)) << value;
        EXPECT_EQ(fromUtf8, byte) << value;
    }
}

#ifdef _WIN32
// The program converted through the system until it had a converter of its
// own: for every byte and every UTF-16 unit the two agree, the lenient choice
// with the system's defaults and the strict one with its refusal of best fits.
TEST(Windows1252, AgreesWithTheSystemsConversion)
{
    // Starts at 0, unlike the loop over units below: reading a zero byte is not refused in this
    // direction.
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        wchar_t system = 0;
        // The length of 1 is passed explicitly, so the system converts a zero byte like any other
        // and writes no terminator.
        ASSERT_EQ(MultiByteToWideChar(1252, 0, &byte, 1, &system, 1), 1);
        EXPECT_EQ(Windows1252ToWide(std::string(1, byte)), std::wstring(1, system)) << value;
    }
    // U+0000 is left out because the strict conversion refuses it, while the system converts it
    // without a replacement. Surrogates are covered one unit at a time, so each is a lone one.
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const wchar_t character = static_cast<wchar_t>(unit);
        char system = 0;
        BOOL replaced = FALSE;
        // With no flags and no default character given, the system picks look-alikes where it has
        // them and its own '?' elsewhere.
        ASSERT_EQ(WideCharToMultiByte(1252, 0, &character, 1, &system, 1, nullptr, nullptr), 1);
        std::string lenient;
        // ASSERT rather than EXPECT from here on: the first disagreement ends the test instead of
        // reporting up to 65535 units.
        ASSERT_TRUE(WideToWindows1252(std::wstring(1, character), Unmappable::BestFit, lenient));
        ASSERT_EQ(lenient, std::string(1, system)) << std::hex << unit;
        // The flag turns a look-alike into a replacement, which sets replaced: U+0100 gave 'A' in
        // the call above and counts as unmappable here. This call overwrites system, so the
        // lenient comparison has to come before it.
        ASSERT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &character, 1, &system, 1, nullptr, &replaced), 1);
        std::string strict;
        ASSERT_EQ(WideToWindows1252(std::wstring(1, character), Unmappable::Fail, strict), !replaced)
            << std::hex << unit;
    }
}
#endif

}  // namespace

namespace {

TEST(Utf8, DecodesOnlyWellFormedSequencesAndEncodesEveryCharacter)
{
    // The malformed cases would yield a number if decoded carelessly: C0 80 gives 0, E0 80 AF
    // gives 0x2F, ED A0 80 gives 0xD800 and F4 90 80 80 gives 0x110000, one past the last
    // character.
    struct Case {
        const char* name;
        std::string text;
        size_t length;  // 0: malformed
        char32_t character;
    } cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xA9", 2, U'\u00e9'},
        {"three bytes", "\xE2\x82\xAC", 3, U'\u20ac'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"a continuation byte alone", "\x80", 0, 0},
        {"cut short", "\xE2\x82", 0, 0},
        {"an overlong NUL", "\xC0\x80", 0, 0},
        {"an overlong slash", "\xE0\x80\xAF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"a lead byte of five", "\xF8\x88\x80\x80\x80", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t character = 0;
        EXPECT_EQ(DecodeUtf8(c.text, 0, character), c.length) << c.name;
        // Each well-formed text is a single character, so its length equals the text's size. A
        // malformed one has length 0, which no text here has as its size, so IsUtf8 must be false.
        EXPECT_EQ(IsUtf8(c.text), c.length == c.text.size()) << c.name;
        if (c.length) {
            EXPECT_EQ(character, c.character) << c.name;
            std::string encoded;
            // Encoding must return the very same bytes, which also holds it to the shortest form.
            AppendUtf8(encoded, c.character);
            EXPECT_EQ(encoded, c.text) << c.name;
        }
    }
    // A surrogate has no UTF-8 form, so U+FFFD, the bytes EF BF BD, is written in its place.
    std::string replaced;
    AppendUtf8(replaced, 0xD800);
    EXPECT_EQ(replaced, "\xEF\xBF\xBD");
    // Where wide text is UTF-16 the last character is two surrogates, which must join into one
    // four-byte sequence and not become two replacements.
    EXPECT_EQ(WideToUtf8(L"caf\u00e9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

}  // namespace
