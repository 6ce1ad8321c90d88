// The program that made the last analysis or monograph request, and whether
// the return message is still owed to it. The request service records the
// requester and answers it when the screen it asked for leaves the screen stack.
#pragma once

#include <windows.h>

struct RequesterRecord {
    HWND window = nullptr;
    bool analysisReturnPending = false;   // owed when the results screen opened on a request closes
    bool monographReturnPending = false;  // owed when the monograph screen opened on a request closes
};

// Sends the return message to the requester now, giving up on one that does
// not answer in time; its wParam says why a request was not served (0: it was).
void SendReturnMessage(const RequesterRecord& requester, WPARAM reason = 0);
// The return message, if the screen was opened on a request and still owes it.
void SendOwedAnalysisReturn(RequesterRecord& requester);
void SendOwedMonographReturn(RequesterRecord& requester);
