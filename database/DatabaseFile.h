// Finds the interaction database anywhere under the root, opens it read-only and maps it whole.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr wchar_t kSupportAddress[] = L"https://support.quendra.example/interact";

// The file's bytes while the database is open; a null base while it is closed.
struct DatabaseImage {
    const uint8_t* base = nullptr;
    uint64_t size = 0;
};

enum class DatabaseFailures { Shown, Silent };

// Searches from the root of the current drive, then maps the file found. On
// failure the user has been told in a message box owned by owner, unless the
// failures are to be silent.
bool OpenDatabase(HWND owner, DatabaseFailures failures = DatabaseFailures::Shown);
// Releases the view, the mapping and the file; does nothing when none is open.
void CloseDatabase();
bool IsDatabaseOpen();
// Full path of the file found by the last successful search; empty before one.
const wchar_t* DatabasePath();
const DatabaseImage& MappedDatabase();

// Reads an image that the caller holds in memory through the record accessors,
// as if it were the mapped file (the database tool works on files this way).
// Any open database is closed first; CloseDatabase detaches the image.
void AttachDatabaseImage(const void* bytes, uint64_t size);

// Depth-first search for the database file under directory (which ends with a
// backslash): the directory's own file first, then each subdirectory in the
// order the file system lists them. Writes the full path into path[MAX_PATH].
bool SearchForDatabase(const wchar_t* directory, wchar_t* path);
