#include "analysis/Requests.h"

#include "analysis/InteractionAnalysis.h"
#include "analysis/Requester.h"
#include "analysis/ResultsExport.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "database/LowMemory.h"
#include "protocol/NameList.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/AnalysisScreen.h"
#include "screens/MonographScreen.h"
#include "screens/ScreenSupport.h"

#include <new>
#include <utility>

namespace {

constexpr wchar_t kTooFewCaption[] = L"MessageBox";
constexpr wchar_t kTooFewText[] = L"Orvi-Interact requires two or more matching items in order to perform an analysis.";
constexpr wchar_t kUnmatchedCaption[] = L"Non-Matching Items";
constexpr wchar_t kUnmatchedText[] =
    L"The following items could not be matched and therefore will not be included with the analysis results:\n\n";

// Requests in turn. While one waits on a requester (a return message, a
// message box) another program's sent request would be served inside it and
// rewrite the results file under the first one's reader: such requests wait
// here and are posted again when it is done.
struct RequestQueue {
    bool serving = false;
    std::vector<MSG> deferred;
};

RequestQueue g_queue;

// The turn of one request: while it lasts, others wait; when it ends, they are posted again.
class ServingTurn {
public:
    ServingTurn() { g_queue.serving = true; }
    ~ServingTurn()
    {
        g_queue.serving = false;
        const std::vector<MSG> deferred = std::move(g_queue.deferred);
        g_queue.deferred.clear();
        for (const MSG& request : deferred)
            PostMessageW(request.hwnd, request.message, request.wParam, request.lParam);
    }
    ServingTurn(const ServingTurn&) = delete;
    ServingTurn& operator=(const ServingTurn&) = delete;
};

void StoreDocFileName(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    const std::wstring stored = length > 0 && length < std::size(full) ? std::wstring(full, length) : path;
    WriteProgramText(kDocFileNameValue, stored);
}

// A program started hidden shows itself before it asks anything of the user:
// a screen inside a hidden window could not be closed, and its requester
// would wait for ever.
void BringMainWindowForward()
{
    HWND main = MainWindowHandle();
    if (!main)
        return;
    ShowWindow(main, SW_SHOW);
    SetForegroundWindow(main);
}

void ShowBox(HWND owner, const std::wstring& text, const wchar_t* caption)
{
    MessageBoxW(owner, text.c_str(), caption, MB_OK | MB_SETFOREGROUND);
}

void HandleAnalysisRequest(WPARAM wParam, bool withUserInterface)
{
    const std::vector<uint8_t> list = ReadProgramValue(kDrugListValue);
    std::vector<RequestedName> names;
    for (std::wstring& name : ReadNameList(list.data(), list.size()))
        names.push_back({std::move(name)});

    HWND index = ReturnToIndex();
    Requester().window = reinterpret_cast<HWND>(wParam);
    SelectionSet& selection = CurrentSelection();
    selection.Clear();
    std::wstring unmatched;
    for (RequestedName& name : names) {
        name.writable = name.name.find(L'\n') == std::wstring::npos && ToMultibyte(name.name.c_str()) != nullptr;
        name.matched = name.writable && MatchItemName(name.name, &name.item);
        if (name.matched)
            selection.Add(name.item);
        else if (name.writable)
            unmatched.append(name.name).append(L"\n");
    }

    // A failed analysis is no answer: its file would show found names without
    // their interactions. Neither it, nor a file cut short by a failed write,
    // nor an older file is left to be read.
    const bool analysed = RunAnalysis();
    const std::wstring path = ResultsFilePath();
    if (analysed && WriteRequestResults(path, names)) {
        StoreDocFileName(path);
    } else {
        DeleteFileW(path.c_str());
        DeleteProgramValue(kDocFileNameValue);
    }
    ClearResults();

    if (withUserInterface) {
        BringMainWindowForward();
        if (selection.Count() < 2)
            ShowBox(index, kTooFewText, kTooFewCaption);
        if (!unmatched.empty())
            ShowBox(index, kUnmatchedText + unmatched, kUnmatchedCaption);
        if (selection.Count() >= 2) {
            Requester().analysisReturnPending = true;
            // A screen that cannot open owes nothing later: the answer goes now.
            if (!OpenAnalysisScreen(index))
                SendOwedAnalysisReturn();
            return;
        }
    }
    SendReturnMessage();
}

// Memory that runs out anywhere in an analysis request (a "DrugList" of
// millions of names, say) must not take the program down with it: such a
// request leaves no results file to be read, and its requester is answered
// so that it does not wait.
void ServeAnalysisRequest(WPARAM wParam, bool withUserInterface)
{
    try {
        HandleAnalysisRequest(wParam, withUserInterface);
    } catch (const std::bad_alloc&) {
        ClearResults();
        DeleteFileW(ResultsFilePath().c_str());
        DeleteProgramValue(kDocFileNameValue);
        Requester().window = reinterpret_cast<HWND>(wParam);
        Requester().analysisReturnPending = false;
        SendReturnMessage();
    }
}

// Serves a request now, or after the one being served when it arrives in the middle of it.
template <class Serve>
LRESULT ServeInTurn(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Serve serve)
{
    if (g_queue.serving) {
        g_queue.deferred.push_back({window, message, wParam, lParam, 0, {}});
        return 1;
    }
    // However the request ends, the ones that waited for it are served next.
    const ServingTurn turn;
    ReopenDatabaseForRequest(MainWindowHandle());
    serve();
    return 1;
}

}  // namespace

bool MatchItemName(const std::wstring& name, uint32_t* item)
{
    return MatchItemName(OpenDatabaseView(), name, item);
}

LRESULT HandleSearchRequest(HWND, UINT, WPARAM, LPARAM)
{
    ReopenDatabaseForRequest(MainWindowHandle());
    const std::vector<uint8_t> value = ReadProgramValue(kSearchStringValue);
    const std::vector<std::wstring> text = ReadNameList(value.data(), value.size());
    if (HWND index = ReturnToIndex())
        SetDlgItemTextW(index, IDC_SEARCH_BOX, text.empty() ? L"" : text.front().c_str());
    return 1;
}

LRESULT HandleAnalyzeRequestNoUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ServeInTurn(window, message, wParam, lParam, [&] { ServeAnalysisRequest(wParam, false); });
}

LRESULT HandleAnalyzeRequestUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ServeInTurn(window, message, wParam, lParam, [&] { ServeAnalysisRequest(wParam, true); });
}

LRESULT HandleDetailRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ServeInTurn(window, message, wParam, lParam, [&] {
        // A monograph screen of an earlier request closes here without answering it.
        Requester().monographReturnPending = false;
        HWND index = ReturnToIndex();
        Requester().window = reinterpret_cast<HWND>(wParam);
        Requester().monographReturnPending = true;
        BringMainWindowForward();
        if (!OpenMonographScreen(index, static_cast<uint32_t>(lParam)))
            SendOwedMonographReturn();
    });
}
