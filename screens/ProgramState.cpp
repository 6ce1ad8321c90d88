#include "screens/ProgramState.h"

#include "screens/IndexScreen.h"
#include "screens/RememberedSelection.h"

#include <limits>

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

ReopenOutcome TakeReopenedDatabase(ProgramState& program, ReopenOutcome outcome)
{
    if (outcome != ReopenOutcome::Same && outcome != ReopenOutcome::Another)
        return outcome;
    if (outcome == ReopenOutcome::Another) {
        // The item numbers name other drugs in another file: screens that show
        // them go, and the selection is found again by code, however many.
        ReturnToIndex(program);
        ClearResults(program);
        program.selection.Clear();
        for (const uint32_t item : DecodeSavedItems(program.View(), program.selectionGivenBack,
                                                    std::numeric_limits<size_t>::max()))
            program.selection.Add(item);
        ResetIndexRows();
    }
    program.selectionGivenBack.clear();
    return outcome;
}
