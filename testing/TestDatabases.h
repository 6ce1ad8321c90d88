// Test databases built from sources written in the tests, held so that any
// read beyond their end crashes the test. No Win32: the native build's tests
// use them as the Windows build's do.
#pragma once

#include "database/DatabaseView.h"
#include "testing/GuardedBytes.h"

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a database built from a JSON source; the test fails on a faulty source.
std::vector<uint8_t> BuildTestDatabase(const std::string& json);

// Holds an image as GuardedBytes, and a view of it.
class GuardedDatabaseBytes {
public:
    explicit GuardedDatabaseBytes(const std::vector<uint8_t>& bytes);

    const DatabaseView& View() const { return view_; }

private:
    GuardedBytes image_;
    DatabaseView view_;
};
