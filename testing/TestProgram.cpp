/*
 * Makes the shared state and the request service over it on first use, as function-local statics,
 * so whatever one test changes stays until ResetTestProgram.
 */
#include "testing/TestProgram.h"

#include "shell/MainWindow.h"
#include "testing/DatabaseFixture.h"

ProgramState& TestProgram()
{
    static ProgramState program(TestDatabase());
    return program;
}

RequestService& TestRequests()
{
    static RequestService requests(TestProgram());
    return requests;
}

HWND CreateTestMainWindow(DWORD style)
{
    return CreateMainWindow(GetModuleHandleW(nullptr), TestRequests(), style);
}

void ResetTestProgram()
{
    ProgramState& program = TestProgram();
    program.screens.CloseAll();
    program.selection.Clear();
    program.results.clear();
    program.selectionGivenBack.clear();
    // Only forgets the handle; the window itself is not destroyed here.
    program.mainWindow = nullptr;
    TestRequests().requester = {};
}
