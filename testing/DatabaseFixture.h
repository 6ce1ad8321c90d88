// The program's database in the tests, and the device folder it is searched in.
#pragma once

#include "database/DatabaseFile.h"
#include "testing/TestDatabases.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The database that the tests make the program's: the one that TestProgram()
// (tests/TestProgram.h) is handed, and that a GuardedDatabaseImage attaches.
ProgramDatabase& TestDatabase();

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
