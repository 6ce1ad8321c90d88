#include "database/LowMemory.h"

#include "database/DatabaseFile.h"

namespace {

struct LowMemoryState {
    bool closed = false;          // closed for low memory and not reopened yet
    bool reopenFailed = false;    // the last reopen failed: the next return from another program tries again
};

LowMemoryState g_lowMemory;

}  // namespace

void CloseDatabaseForLowMemory()
{
    g_lowMemory.closed = true;
    CloseDatabase();
}

void ReopenOnActivation(HWND owner)
{
    if (!g_lowMemory.closed)
        return;
    // Cleared first: the message box of a failed reopen activates the window again.
    g_lowMemory.closed = false;
    g_lowMemory.reopenFailed = !OpenDatabase(owner);
}

void RetryReopenOnReturn()
{
    g_lowMemory.closed = g_lowMemory.reopenFailed;
}

void ReopenDatabaseForRequest(HWND owner)
{
    const bool closed = g_lowMemory.closed || g_lowMemory.reopenFailed;
    if (closed && OpenDatabase(owner, DatabaseFailures::Silent))
        g_lowMemory.closed = g_lowMemory.reopenFailed = false;
}
