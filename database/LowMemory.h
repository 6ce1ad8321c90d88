// The database given back when the system runs low on memory, and opened
// again at the next activation or before the next request from another program.
#pragma once

#include "database/DatabaseFile.h"

#include <windows.h>

// What a reopen found.
enum class ReopenOutcome {
    NotNeeded,  // the database was open
    Same,       // the file given back, unchanged
    Another,    // a file that differs from the one given back (replaced, or found elsewhere)
    Failed,     // no database: the next activation tries again
};

// Closes the database until ReopenOnActivation or ReopenDatabaseQuietly opens it again.
void CloseDatabaseForLowMemory(ProgramDatabase& database);
// When the program is activated: reopens a database closed for low memory,
// telling the user of a failure in a message box owned by owner.
ReopenOutcome ReopenOnActivation(ProgramDatabase& database, HWND owner);
// When another program takes the foreground: a reopen that failed is tried
// again at the next activation.
void RetryReopenOnReturn(ProgramDatabase& database);
// Before another program's request is served, and at the end: reopens a
// database closed for low memory, or whose reopen failed, without message
// boxes; a failure leaves it to the next activation.
ReopenOutcome ReopenDatabaseQuietly(ProgramDatabase& database, HWND owner);
