// Finds the interaction database anywhere under the root, opens it read-only and maps it whole.
#pragma once

#include "database/DatabaseView.h"

#include <windows.h>

#include <array>
#include <span>
#include <string>

inline constexpr wchar_t kSupportAddress[] = L"https://support.quendra.example/interact";

enum class DatabaseFailures { Shown, Silent };

// What tells one database file from another: its size and its header's bytes
// (which hold its update day and the size of every table).
struct DatabaseIdentity {
    uint64_t size = 0;
    std::array<uint8_t, sizeof(DatabaseHeader)> header = {};

    bool operator==(const DatabaseIdentity&) const = default;
};
DatabaseIdentity IdentityOf(const DatabaseView& view);

// The program's one database, owned by the program's entry and handed to what
// reads it: a view of the mapped file while it is open, an empty view while
// it is closed.
struct ProgramDatabase {
    ProgramDatabase() = default;
    ~ProgramDatabase();
    ProgramDatabase(const ProgramDatabase&) = delete;
    ProgramDatabase& operator=(const ProgramDatabase&) = delete;

    wchar_t path[MAX_PATH] = L"";  // the file found by the last successful search
    HANDLE file = nullptr;
    HANDLE mapping = nullptr;
    bool viewMapped = false;  // the view's bytes are a mapping of our own, to be unmapped
    DatabaseView view;
    // Given back for low memory (database/LowMemory.h), and not opened again yet.
    bool closedForLowMemory = false;
    bool reopenFailed = false;  // the last reopen failed: the next return from another program tries again
    DatabaseIdentity identityGivenBack;  // the file given back, to tell whether a reopen finds the same one
};

// Searches from DatabaseSearchRoot(), then maps the file found. On
// failure the user has been told in a message box owned by owner, unless the
// failures are to be silent.
bool OpenDatabase(ProgramDatabase& database, HWND owner, DatabaseFailures failures = DatabaseFailures::Shown);
// Releases the view, the mapping and the file; does nothing when none is open.
void CloseDatabase(ProgramDatabase& database);
bool IsDatabaseOpen(const ProgramDatabase& database);
// Full path of the file found by the last successful search; empty before one.
const wchar_t* DatabasePath(const ProgramDatabase& database);

// Makes bytes that the caller holds in memory the program's database, as if
// they were the mapped file (the tests do this with their own images). Any
// open database is closed first; CloseDatabase detaches the bytes.
void AttachDatabaseImage(ProgramDatabase& database, std::span<const uint8_t> bytes);

// Where the search starts: the folder that "DeviceFolder" names (the user's
// value first, then the machine's; an empty value counts as none), with a
// backslash at its end; without the value, the root of the current drive ("\\").
std::wstring DatabaseSearchRoot();

// Depth-first search for the database file under directory (which ends with a
// backslash): the directory's own file first, then each subdirectory in the
// order the file system lists them. Writes the full path into path[MAX_PATH].
bool SearchForDatabase(const wchar_t* directory, wchar_t* path);
