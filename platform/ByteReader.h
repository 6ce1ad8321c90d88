// A reader of little-endian binary data, such as resources, that keeps within
// its bytes: what lies past their end reads as zeros and marks the reader failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t Byte();
    uint16_t Word();
    uint32_t Dword();
    // UTF-16 text up to its terminating zero, which is read but not kept; a
    // unit cut short by the end is not kept either.
    std::wstring String();
    // A name, or kOrdinalMarker followed by an ordinal: the ordinal, or 0 with
    // the name.
    uint16_t NameOrOrdinal(std::wstring& name);
    // Moves to the next offset that is a multiple of four, or to the end.
    void AlignToDword();
    // Moves past count bytes; fewer than count left fails.
    void Skip(size_t count);

    bool Failed() const { return failed_; }
    size_t Remaining() const { return bytes_.size() - at_; }

    static constexpr uint16_t kOrdinalMarker = 0xFFFF;

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool failed_ = false;
};
