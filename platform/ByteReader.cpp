/*
 * Word, Dword and String all read through Byte, so its bounds check covers them, and a failure,
 * once set, stays set.
 */
#include "platform/ByteReader.h"

uint8_t ByteReader::Byte()
{
    if (at_ >= bytes_.size()) {
        failed_ = true;
        return 0;
    }
    return bytes_[at_++];
}

uint16_t ByteReader::Word()
{
    const uint8_t low = Byte();
    // The low byte is read in its own statement because the operands of | have no fixed order; 34
    // 12 gives 0x1234.
    return static_cast<uint16_t>(low | Byte() << 8);
}

uint32_t ByteReader::Dword()
{
    const uint16_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
}

std::wstring ByteReader::String()
{
    std::wstring text;
    for (;;) {
        const uint16_t unit = Word();
        if (failed_ || unit == 0)
            return text;
        text += static_cast<wchar_t>(unit);
    }
}

uint16_t ByteReader::NameOrOrdinal(std::wstring& name)
{
    name.clear();
    // Only peeks, so a name's first unit is still there for String.
    if (Remaining() >= sizeof(uint16_t) && (bytes_[at_] | bytes_[at_ + 1] << 8) == kOrdinalMarker) {
        Word();
        return Word();
    }
    name = String();
    return 0;
}

void ByteReader::AlignToDword()
{
    while (at_ % sizeof(uint32_t) != 0 && at_ < bytes_.size())
        ++at_;
}

void ByteReader::Skip(size_t count)
{
    if (count > Remaining())
        failed_ = true;
    // After any earlier failure this goes to the end, whatever count is.
    at_ = failed_ ? bytes_.size() : at_ + count;
}
