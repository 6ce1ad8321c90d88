// The database given back when the system runs low on memory, and opened
// again at the next activation or before the next request from another program.
#pragma once

#include <windows.h>

// Closes the database until ReopenOnActivation or ReopenDatabaseForRequest opens it again.
void CloseDatabaseForLowMemory();
// When the program is activated: reopens a database closed for low memory,
// telling the user of a failure in a message box owned by owner.
void ReopenOnActivation(HWND owner);
// When another program takes the foreground: a reopen that failed is tried
// again at the next activation.
void RetryReopenOnReturn();
// Before another program's request is served: reopens a database closed for
// low memory, or whose reopen failed, without message boxes; a failure leaves
// it to the next activation.
void ReopenDatabaseForRequest(HWND owner);
