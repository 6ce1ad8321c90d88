#include "requests/Requests.h"

#include "database/InteractionDatabase.h"
#include "database/NameMatching.h"
#include "protocol/NameList.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "requests/ResultsExport.h"
#include "resources/resource.h"
#include "screens/AnalysisScreen.h"
#include "screens/IndexScreen.h"
#include "screens/MonographScreen.h"
#include "screens/TermsOfUse.h"

#include <new>
#include <utility>

namespace {

constexpr wchar_t kTooFewCaption[] = L"MessageBox";
constexpr wchar_t kTooFewText[] = L"Orvi-Interact requires two or more matching items in order to perform an analysis.";
constexpr wchar_t kUnmatchedCaption[] = L"Non-Matching Items";
constexpr wchar_t kUnmatchedText[] =
    L"The following items could not be matched and therefore will not be included with the analysis results:\n\n";

// An analysis request as it arrives: its names and who asked.
struct AnalysisRequest {
    std::vector<RequestedName> names;
    HWND requester = nullptr;
    bool withUserInterface = false;
};

// The turn of one request: while it lasts, others wait; when it ends, they are posted again.
class ServingTurn {
public:
    explicit ServingTurn(RequestService& service) : service_(service) { service_.serving = true; }
    ~ServingTurn()
    {
        service_.serving = false;
        const std::vector<MSG> deferred = std::move(service_.deferred);
        service_.deferred.clear();
        for (const MSG& request : deferred)
            PostMessageW(request.hwnd, request.message, request.wParam, request.lParam);
    }
    ServingTurn(const ServingTurn&) = delete;
    ServingTurn& operator=(const ServingTurn&) = delete;

private:
    RequestService& service_;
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
void BringMainWindowForward(const ProgramState& program)
{
    if (!program.mainWindow)
        return;
    ShowWindow(program.mainWindow, SW_SHOW);
    SetForegroundWindow(program.mainWindow);
}

void ShowBox(HWND owner, const std::wstring& text, const wchar_t* caption)
{
    MessageBoxW(owner, text.c_str(), caption, MB_OK | MB_SETFOREGROUND);
}

AnalysisRequest ReadAnalysisRequest(WPARAM wParam, bool withUserInterface)
{
    AnalysisRequest request;
    request.requester = reinterpret_cast<HWND>(wParam);
    request.withUserInterface = withUserInterface;
    const std::vector<uint8_t> list = ReadProgramValue(kDrugListValue);
    for (std::wstring& name : ReadNameList(list.data(), list.size()))
        request.names.push_back({std::move(name)});
    return request;
}

// Matches the request's names in the open database and makes the matched
// items the selection; the names not matched, a line each.
std::wstring SelectRequestedItems(ProgramState& program, std::vector<RequestedName>& names)
{
    program.selection.Clear();
    std::wstring unmatched;
    for (RequestedName& name : names) {
        name.writable = name.name.find(L'\n') == std::wstring::npos;
        name.matched = name.writable && MatchItemWide(program.View(), name.name, &name.item) == NameMatch::Matched;
        if (name.matched)
            program.selection.Add(name.item);
        else if (name.writable)
            unmatched.append(name.name).append(L"\n");
    }
    return unmatched;
}

// Removes a file when it goes out of scope.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(std::wstring path) : path_(std::move(path)) {}
    ~RemovedAtEnd() { DeleteFileW(path_.c_str()); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    std::wstring path_;
};

// Puts the results file written in the previous one's place. The previous
// one is moved aside rather than replaced: freeing a large file takes long,
// and its requester need not wait for it. False, with the previous file
// where it was, when it cannot be moved (a requester holds it open) or is
// no file (a folder of that name).
bool PutResultsInPlace(const std::wstring& written, const std::wstring& path, const std::wstring& aside)
{
    const DWORD previous = GetFileAttributesW(path.c_str());
    if (previous != INVALID_FILE_ATTRIBUTES &&
        ((previous & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
         !MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)))
        return false;
    return MoveFileExW(written.c_str(), path.c_str(), 0);
}

void ServeAnalysis(RequestService& service, AnalysisRequest& request)
{
    ProgramState& program = service.program;
    HWND index = ReturnToIndex(program);
    service.requester.window = request.requester;
    const std::wstring unmatched = SelectRequestedItems(program, request.names);

    // The rows are made once: the results file is written from them, and the
    // results screen shows them. A failed analysis is no answer: its file
    // would show found names without their interactions. Neither it, nor a
    // file cut short by a failed write, nor an older file is left to be read.
    // The file is written under another name and put in the old one's place:
    // a requester reading the old file never sees it half replaced, and one
    // that holds it open makes this request fail, not that one. The old one
    // goes once this request is answered.
    const bool analysed = RunAnalysis(program);
    const std::wstring path = ResultsFileBeside(DatabasePath(program.database));
    const std::wstring written = ResultsTempFileBeside(DatabasePath(program.database));
    const std::wstring aside = ResultsAsideFileBeside(DatabasePath(program.database));
    const RemovedAtEnd previous(aside);
    if (analysed && WriteRequestResults(written, request.names, program.View(), program.results) &&
        PutResultsInPlace(written, path, aside)) {
        StoreDocFileName(path);
    } else {
        DeleteFileW(written.c_str());
        DeleteFileW(path.c_str());
        DeleteProgramValue(kDocFileNameValue);
    }

    if (request.withUserInterface) {
        BringMainWindowForward(program);
        const bool enough = program.selection.Count() >= 2;
        if (!enough)
            ShowBox(index, kTooFewText, kTooFewCaption);
        if (!unmatched.empty())
            ShowBox(index, kUnmatchedText + unmatched, kUnmatchedCaption);
        if (enough) {
            service.requester.analysisReturnPending = true;
            HWND screen = OpenAnalysisScreen(index, program, analysed);
            // A screen that cannot open owes nothing later: the answer goes now.
            if (!screen) {
                ClearResults(program);
                SendOwedAnalysisReturn(service.requester);
                return;
            }
            RequesterRecord& requester = service.requester;
            program.screens.WhenClosed(screen, [&requester] { SendOwedAnalysisReturn(requester); });
            return;
        }
    }
    ClearResults(program);
    SendReturnMessage(service.requester);
}

// Memory that runs out anywhere in an analysis request (a "DrugList" of
// millions of names, say) must not take the program down with it: such a
// request leaves no results file to be read, and its requester is answered
// so that it does not wait.
void ServeAnalysisRequest(RequestService& service, WPARAM wParam, bool withUserInterface)
{
    ProgramState& program = service.program;
    try {
        AnalysisRequest request = ReadAnalysisRequest(wParam, withUserInterface);
        ServeAnalysis(service, request);
    } catch (const std::bad_alloc&) {
        ClearResults(program);
        DeleteFileW(ResultsTempFileBeside(DatabasePath(program.database)).c_str());
        DeleteFileW(ResultsFileBeside(DatabasePath(program.database)).c_str());
        DeleteProgramValue(kDocFileNameValue);
        service.requester.window = reinterpret_cast<HWND>(wParam);
        service.requester.analysisReturnPending = false;
        SendReturnMessage(service.requester);
    }
}

// Before a request is served: a database given back for low memory is opened again, quietly.
void ReopenForRequest(ProgramState& program)
{
    TakeReopenedDatabase(program, ReopenDatabaseQuietly(program.database, program.mainWindow));
}

// While the terms of use wait to be accepted, a request is answered at once
// with the reason it was not served, and the terms come forward for the user.
// An analysis request leaves no results to be read: a requester that does not
// look at the reason must not take an earlier request's file for its own.
void RefuseForTerms(RequestService& service, HWND requester, bool analysis)
{
    if (analysis) {
        DeleteFileW(ResultsFileBeside(DatabasePath(service.program.database)).c_str());
        DeleteProgramValue(kDocFileNameValue);
    }
    BringTermsOfUseForward();
    SendReturnMessage(RequesterRecord{requester}, kRefusedTermsPending);
}

// Serves a request now, or after the one being served when it arrives in the
// middle of it; refuses it while the terms of use show.
enum class RequestKind { Analysis, Monograph };

template <class Serve>
LRESULT ServeInTurn(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                    RequestKind kind, Serve serve)
{
    if (TermsOfUseShowing()) {
        RefuseForTerms(service, reinterpret_cast<HWND>(wParam), kind == RequestKind::Analysis);
        return 1;
    }
    if (service.serving) {
        service.deferred.push_back({window, message, wParam, lParam, 0, {}});
        return 1;
    }
    // However the request ends, the ones that waited for it are served next.
    const ServingTurn turn(service);
    ReopenForRequest(service.program);
    serve();
    return 1;
}

}  // namespace

LRESULT HandleSearchRequest(RequestService& service, HWND, UINT, WPARAM, LPARAM)
{
    ProgramState& program = service.program;
    if (TermsOfUseShowing()) {
        BringTermsOfUseForward();
        return kRefusedTermsPending;
    }
    ReopenForRequest(program);
    const std::vector<uint8_t> value = ReadProgramValue(kSearchStringValue);
    const std::vector<std::wstring> text = ReadNameList(value.data(), value.size());
    if (HWND index = ReturnToIndex(program))
        SetDlgItemTextW(index, IDC_SEARCH_BOX, text.empty() ? L"" : text.front().c_str());
    return 1;
}

LRESULT HandleAnalyzeRequestNoUI(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ServeInTurn(service, window, message, wParam, lParam, RequestKind::Analysis,
                       [&] { ServeAnalysisRequest(service, wParam, false); });
}

LRESULT HandleAnalyzeRequestUI(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ServeInTurn(service, window, message, wParam, lParam, RequestKind::Analysis,
                       [&] { ServeAnalysisRequest(service, wParam, true); });
}

LRESULT HandleDetailRequest(RequestService& service, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ServeInTurn(service, window, message, wParam, lParam, RequestKind::Monograph, [&] {
        ProgramState& program = service.program;
        RequesterRecord& requester = service.requester;
        // A monograph screen of an earlier request closes here without answering it.
        requester.monographReturnPending = false;
        HWND index = ReturnToIndex(program);
        requester.window = reinterpret_cast<HWND>(wParam);
        requester.monographReturnPending = true;
        BringMainWindowForward(program);
        // A monograph the database lacks is answered at once, as a screen
        // that cannot open is: no empty page is shown.
        const bool held = program.View().MonographTextBytes(static_cast<uint32_t>(lParam)) != nullptr;
        HWND screen = held ? OpenMonographScreen(index, program, static_cast<uint32_t>(lParam)) : nullptr;
        if (!screen)
            SendOwedMonographReturn(requester);
        else
            program.screens.WhenClosed(screen, [&requester] { SendOwedMonographReturn(requester); });
    });
}

void RemoveLeftoverResultsFile(const ProgramState& program)
{
    DeleteFileW(ResultsTempFileBeside(DatabasePath(program.database)).c_str());
    DeleteFileW(ResultsAsideFileBeside(DatabasePath(program.database)).c_str());
}
