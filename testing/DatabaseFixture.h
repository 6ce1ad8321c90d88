// Test databases built from sources written in the tests, and the device folder they are searched in.
#pragma once

#include "database/DatabaseFile.h"
#include "database/DatabaseView.h"
#include "testing/GuardedBytes.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a database built from a JSON source; the test fails on a faulty source.
std::vector<uint8_t> BuildTestDatabase(const std::string& json);

// The database that the tests make the program's: the one that TestProgram()
// (tests/TestProgram.h) is handed, and that a GuardedDatabaseImage attaches.
ProgramDatabase& TestDatabase();

// Holds an image as GuardedBytes, so that any read beyond it crashes the test,
// and a view of it.
class GuardedDatabaseBytes {
public:
    explicit GuardedDatabaseBytes(const std::vector<uint8_t>& bytes);

    const DatabaseView& View() const { return view_; }

private:
    GuardedBytes image_;
    DatabaseView view_;
};

// A guarded image that is TestDatabase() while it lives.
class GuardedDatabaseImage : public GuardedDatabaseBytes {
public:
    explicit GuardedDatabaseImage(const std::vector<uint8_t>& bytes);
    ~GuardedDatabaseImage();
};

// The tests run with the test device folder's root as the root of the current
// drive. Everything in it is removed when constructed and destroyed.
class TestDevice {
public:
    TestDevice();
    ~TestDevice();
    // path is relative to the root, with backslashes.
    void MakeDirectory(const std::wstring& path);
    void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes);
};

// What message boxes showed while a call ran; each box is answered with OK.
struct ShownMessageBox {
    std::wstring caption;
    std::wstring text;
};

class MessageBoxWatch {
public:
    MessageBoxWatch();
    ~MessageBoxWatch();
    const std::vector<ShownMessageBox>& Shown() const;
};
