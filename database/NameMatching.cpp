#include "database/NameMatching.h"

#include "protocol/Windows1252.h"

#include <array>
#include <string>

namespace {

// Each byte's upper-case letter in Windows-1252, or the byte itself. µ and ß
// have none in the code page, and ÷ is no letter.
constexpr std::array<uint8_t, 256> MakeUpperCase()
{
    std::array<uint8_t, 256> upper{};
    for (int c = 0; c < 256; ++c)
        upper[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        upper[c] = static_cast<uint8_t>(c - 0x20);
    for (int c = 0xE0; c <= 0xFE; ++c) {
        if (c != 0xF7)
            upper[c] = static_cast<uint8_t>(c - 0x20);
    }
    upper[0x9A] = 0x8A;  // š Š
    upper[0x9C] = 0x8C;  // œ Œ
    upper[0x9E] = 0x8E;  // ž Ž
    upper[0xFF] = 0x9F;  // ÿ Ÿ
    return upper;
}

constexpr std::array<uint8_t, 256> kUpperCase = MakeUpperCase();

// The lower-case letter of each upper-case one.
constexpr std::array<uint8_t, 256> MakeLowerCase()
{
    std::array<uint8_t, 256> lower{};
    for (int c = 0; c < 256; ++c)
        lower[c] = static_cast<uint8_t>(c);
    for (int c = 255; c >= 0; --c) {
        if (kUpperCase[c] != c)
            lower[kUpperCase[c]] = static_cast<uint8_t>(c);
    }
    return lower;
}

constexpr std::array<uint8_t, 256> kLowerCase = MakeLowerCase();

bool MatchFound(const DatabaseView& view, const std::string& name, uint32_t* item)
{
    const uint32_t found = view.FindItemByName(name.c_str());
    const char* itemName = view.ItemNameBytes(found);
    if (!itemName || !EqualIgnoringCase1252(itemName, name))
        return false;
    *item = found;
    return true;
}

// The text with its letters beyond ASCII in one case: the index sorts those
// by their bytes, so that É and é lie apart in it.
std::string WithOtherLettersIn(const std::string& name, const std::array<uint8_t, 256>& letterCase)
{
    std::string cased = name;
    for (char& c : cased) {
        if (static_cast<uint8_t>(c) >= 0x80)
            c = static_cast<char>(letterCase[static_cast<uint8_t>(c)]);
    }
    return cased;
}

}  // namespace

bool EqualIgnoringCase1252(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (kUpperCase[static_cast<uint8_t>(left[i])] != kUpperCase[static_cast<uint8_t>(right[i])])
            return false;
    }
    return true;
}

bool MatchItemBytes(const DatabaseView& view, std::string_view name, uint32_t* item)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    const std::string text(name);
    if (MatchFound(view, text, item))
        return true;
    // The search folds ASCII letters only: a name whose other letters are in
    // another case than the item's is looked up again with them all in lower
    // case, then all in upper case.
    const std::string lower = WithOtherLettersIn(text, kLowerCase);
    const std::string upper = WithOtherLettersIn(text, kUpperCase);
    return (lower != text && MatchFound(view, lower, item)) || (upper != text && MatchFound(view, upper, item));
}

NameMatch MatchItemUtf8(const DatabaseView& view, std::string_view name, uint32_t* item)
{
    std::string bytes;
    std::string error;
    if (!Utf8ToWindows1252(name, Unmappable::Fail, bytes, error))
        return NameMatch::OutsideCodePage;
    return MatchItemBytes(view, bytes, item) ? NameMatch::Matched : NameMatch::NotFound;
}

NameMatch MatchItemWide(const DatabaseView& view, std::wstring_view name, uint32_t* item)
{
    std::string bytes;
    if (!WideToWindows1252(name, Unmappable::Fail, bytes))
        return NameMatch::OutsideCodePage;
    return MatchItemBytes(view, bytes, item) ? NameMatch::Matched : NameMatch::NotFound;
}
