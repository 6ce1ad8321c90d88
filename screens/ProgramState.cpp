#include "screens/ProgramState.h"

#include "screens/RememberedSelection.h"

void ClearResults(ProgramState& program)
{
    std::vector<ResultRow>().swap(program.results);
}

bool RunAnalysis(ProgramState& program)
{
    program.results.clear();
    // A workspace of its own each time: the program analyses once per request
    // or screen, and keeps no buffers from a large request for later.
    return AnalyseSelection(program.View(), program.selection, program.results);
}

HWND ReturnToIndex(ProgramState& program)
{
    return program.screens.ReturnToBottom();
}

void GiveBackDatabase(ProgramState& program)
{
    // A second notice while closed keeps what the first one saved.
    if (IsDatabaseOpen(program.database))
        program.selectionGivenBack = EncodeSavedItems(program.View(), program.selection);
    CloseDatabaseForLowMemory(program.database);
}
