// Finds the interaction database anywhere under the root, opens it read-only and maps it whole.
#pragma once

#include "database/DatabaseView.h"

#include <windows.h>

#include <span>
#include <string>

inline constexpr wchar_t kSupportAddress[] = L"https://support.quendra.example/interact";

enum class DatabaseFailures { Shown, Silent };

// Searches from DatabaseSearchRoot(), then maps the file found. On
// failure the user has been told in a message box owned by owner, unless the
// failures are to be silent.
bool OpenDatabase(HWND owner, DatabaseFailures failures = DatabaseFailures::Shown);
// Releases the view, the mapping and the file; does nothing when none is open.
void CloseDatabase();
bool IsDatabaseOpen();
// Full path of the file found by the last successful search; empty before one.
const wchar_t* DatabasePath();
// The program's one database: a view of the mapped file while it is open, an
// empty view while it is closed.
const DatabaseView& OpenDatabaseView();

// Makes bytes that the caller holds in memory the program's database, as if
// they were the mapped file (the tests do this with their own images). Any
// open database is closed first; CloseDatabase detaches the bytes.
void AttachDatabaseImage(std::span<const uint8_t> bytes);

// Where the search starts: the folder that "DeviceFolder" names (the user's
// value first, then the machine's; an empty value counts as none), with a
// backslash at its end; without the value, the root of the current drive ("\\").
std::wstring DatabaseSearchRoot();

// Depth-first search for the database file under directory (which ends with a
// backslash): the directory's own file first, then each subdirectory in the
// order the file system lists them. Writes the full path into path[MAX_PATH].
bool SearchForDatabase(const wchar_t* directory, wchar_t* path);
