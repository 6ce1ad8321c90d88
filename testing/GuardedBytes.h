// Bytes held in memory so that the first byte past their end is an
// inaccessible page: any read beyond them crashes the test instead of going
// unnoticed.
#pragma once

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
    std::span<const uint8_t> bytes_;
};
