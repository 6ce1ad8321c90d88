#include "database/LowMemory.h"

namespace {

ReopenOutcome Reopen(ProgramDatabase& database, HWND owner, DatabaseFailures failures)
{
    // Cleared first: the message box of a failed reopen activates the window again.
    database.closedForLowMemory = false;
    database.reopenFailed = !OpenDatabase(database, owner, failures);
    if (database.reopenFailed)
        return ReopenOutcome::Failed;
    return IdentityOf(database.view) == database.identityGivenBack ? ReopenOutcome::Same : ReopenOutcome::Another;
}

}  // namespace

void CloseDatabaseForLowMemory(ProgramDatabase& database)
{
    // A second notice while closed must not forget which file was given back.
    if (IsDatabaseOpen(database))
        database.identityGivenBack = IdentityOf(database.view);
    database.closedForLowMemory = true;
    CloseDatabase(database);
}

ReopenOutcome ReopenOnActivation(ProgramDatabase& database, HWND owner)
{
    if (!database.closedForLowMemory)
        return ReopenOutcome::NotNeeded;
    return Reopen(database, owner, DatabaseFailures::Shown);
}

void RetryReopenOnReturn(ProgramDatabase& database)
{
    database.closedForLowMemory = database.reopenFailed;
}

ReopenOutcome ReopenDatabaseQuietly(ProgramDatabase& database, HWND owner)
{
    if (!database.closedForLowMemory && !database.reopenFailed)
        return ReopenOutcome::NotNeeded;
    const ReopenOutcome outcome = Reopen(database, owner, DatabaseFailures::Silent);
    // A quiet failure leaves the retry to the next activation.
    database.closedForLowMemory = outcome == ReopenOutcome::Failed;
    return outcome;
}
