/*
 * Operations on the shared program record that empty or refill its results, unwind its screens and
 * give up its database.
 */
#include "screens/ProgramState.h"

#include "screens/RememberedSelection.h"

void ClearResults(ProgramState& program)
{
    // clear() keeps the capacity, so an oversized buffer is released by swapping with an empty
    // vector.
    program.results.clear();
    if (program.results.capacity() * sizeof(ResultRow) > kKeptWorkspaceBytes)
        std::vector<ResultRow>().swap(program.results);
}

bool RunAnalysis(ProgramState& program)
{
    return AnalyseInKeptWorkspace(program.View(), program.selection, program.results, program.analysis);
}

HWND ReturnToIndex(ProgramState& program)
{
    return program.screens.ReturnToBottom();
}

// The selection is encoded before the close, because its codes are read through the open view.
void GiveBackDatabase(ProgramState& program)
{
    // A second notice while closed keeps what the first one saved.
    if (IsDatabaseOpen(program.database))
        program.selectionGivenBack = EncodeSavedItems(program.View(), program.selection);
    CloseDatabaseForLowMemory(program.database);
}
