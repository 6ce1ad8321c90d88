// What the program holds while it runs: made by its entry, handed to the main
// window, the screens and the request service, and nowhere else.
#pragma once

#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "companions/InstalledTitles.h"
#include "database/DatabaseFile.h"
#include "database/LowMemory.h"
#include "screens/ScreenStack.h"

#include <windows.h>

#include <cstdint>
#include <vector>

struct ProgramState {
    explicit ProgramState(ProgramDatabase& openDatabase) : database(openDatabase) {}
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    const DatabaseView& View() const { return database.view; }

    ProgramDatabase& database;  // owned by the program's entry, beside this record
    HWND mainWindow = nullptr;  // null until start-up has made it
    SelectionSet selection;
    // The analysis on show in the results screen, emptied when that screen closes.
    std::vector<ResultRow> results;
    // The analysis's buffers, kept from one run to the next; a large request's given back after it.
    AnalysisWorkspace analysis;
    ScreenStack screens;
    InstalledTitleList titles;  // the companions' titles, as last read
    // The selection as "SavedItemArray" encodes it, kept while the database is
    // given back for low memory: a reopen that finds another file carries it over.
    std::vector<uint8_t> selectionGivenBack;
};

// Empties the results. Their memory is kept for the next analysis, as the
// analysis keeps its workspace, up to the same size: a request of thousands
// of names leaves nothing held once it is answered.
void ClearResults(ProgramState& program);
// Analyses the selection into results, replacing what they held; false, with
// the results empty, when memory ran out.
bool RunAnalysis(ProgramState& program);

// Closes the screens stacked over the index screen, however deep, each with
// its menu bar; the index screen, or null when there is none yet.
HWND ReturnToIndex(ProgramState& program);

// WM_HIBERNATE: gives the database back, keeping what names the selection.
void GiveBackDatabase(ProgramState& program);
