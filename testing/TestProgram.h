// The program's state and request service as the tests hand them to the
// screens and the main window they make in-process: one of each for the test
// program, over TestDatabase().
#pragma once

#include "requests/Requests.h"
#include "screens/ProgramState.h"
#include "testing/DatabaseFixture.h"

#include <windows.h>

ProgramState& TestProgram();
RequestService& TestRequests();

// A main window of the program's class, handed TestRequests(), hidden unless style says otherwise.
HWND CreateTestMainWindow(DWORD style = 0);

// Empties what a test may leave in the program's state: the screens (the main
// window's are closed by destroying it), the selection, the results and the
// requester, and the main window's handle.
void ResetTestProgram();
