// Bytes held in memory so that the first byte past their end is an
// inaccessible page: any read beyond them crashes the test instead of going
// unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class GuardedBytes {
public:
    explicit GuardedBytes(std::span<const uint8_t> bytes);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // The copy, ending right before the inaccessible page.
    std::span<const uint8_t> Bytes() const { return bytes_; }

private:
    void* reservation_ = nullptr;
    size_t committed_ = 0;  // readable bytes of the reservation, before its inaccessible page
    std::span<const uint8_t> bytes_;
};
