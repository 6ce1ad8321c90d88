#include "requests/Requester.h"

#include "protocol/Protocol.h"

namespace {

// A requester that does not answer its return message within this time is
// given up, so that a hung program cannot freeze this one.
constexpr UINT kReturnTimeoutMilliseconds = 30000;

}  // namespace

void SendReturnMessage(const RequesterRecord& requester, WPARAM reason)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(requester.window, RegisterWindowMessageW(kReturnMessage), reason, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                        kReturnTimeoutMilliseconds, &result);
}

void SendOwedAnalysisReturn(RequesterRecord& requester)
{
    if (!requester.analysisReturnPending)
        return;
    requester.analysisReturnPending = false;
    SendReturnMessage(requester);
}

void SendOwedMonographReturn(RequesterRecord& requester)
{
    if (!requester.monographReturnPending)
        return;
    requester.monographReturnPending = false;
    SendReturnMessage(requester);
}
