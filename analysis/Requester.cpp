#include "analysis/Requester.h"

#include "protocol/Protocol.h"

namespace {

// A requester that does not answer its return message within this time is
// given up, so that a hung program cannot freeze this one.
constexpr UINT kReturnTimeoutMilliseconds = 30000;

RequesterRecord g_requester;

}  // namespace

RequesterRecord& Requester()
{
    return g_requester;
}

HWND RequesterWindow()
{
    return g_requester.window;
}

void SendReturnMessage()
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(g_requester.window, RegisterWindowMessageW(kReturnMessage), 0, 0,
                        SMTO_NORMAL | SMTO_ABORTIFHUNG, kReturnTimeoutMilliseconds, &result);
}

void SendOwedAnalysisReturn()
{
    if (!g_requester.analysisReturnPending)
        return;
    g_requester.analysisReturnPending = false;
    SendReturnMessage();
}

void SendOwedMonographReturn()
{
    if (!g_requester.monographReturnPending)
        return;
    g_requester.monographReturnPending = false;
    SendReturnMessage();
}
