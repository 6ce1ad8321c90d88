// The requests of other programs: search the index, analyse a list of names
// with or without showing the results, show one monograph. The handlers open
// screens over the index screen; the requester they record is answered when
// those screens leave the screen stack.
#pragma once

#include "requests/Requester.h"
#include "screens/ProgramState.h"

#include <windows.h>

#include <string>
#include <vector>

// The request service's own state beside the program's: who asked last, and
// the requests waiting for the one being served.
struct RequestService {
    explicit RequestService(ProgramState& state) : program(state) {}
    RequestService(const RequestService&) = delete;
    RequestService& operator=(const RequestService&) = delete;

    ProgramState& program;
    RequesterRecord requester;
    // While one request waits on a requester (a return message, a message
    // box), another program's sent request would be served inside it and
    // rewrite the results file under the first one's reader: such requests
    // wait here and are posted again when it is done.
    bool serving = false;
    std::vector<MSG> deferred;
};

// Removes the results files that a run which ended while answering left
// under their temporary names beside the open database: the one being
// written, and the previous one moved aside.
void RemoveLeftoverResultsFile(const ProgramState& program);

// Each takes the main window's message values and returns 1.
LRESULT HandleSearchRequest(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAnalyzeRequestNoUI(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAnalyzeRequestUI(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleDetailRequest(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
