// The asking side of the program's requests: finds the program's main window
// (starting the program hidden when allowed), leaves the input in its registry
// values, sends a registered request from a hidden window of its own, waits for
// the return message and reads and checks the results file.
#pragma once

#include "protocol/ResultsFile.h"
#include "tools/WholeFile.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How a request ended. The values are interact-ask's exit codes.
enum class RequestStatus : int {
    Ok = 0,
    NotRunning = 2,         // no main window, and the program was not or could not be started
    NotSent = 3,            // a registry value could not be written, or the request not delivered
    NoAnswer = 4,           // no return message within the time
    ResultsUnreadable = 5,  // "DocFileName" missing or unreadable, or its file unreadable
    ResultsMalformed = 6,   // the results file incomplete, malformed, or not for the names asked
    NoSuchMonograph = 8,    // show: the program answered without showing the monograph (its database lacks it)
    TermsNotAccepted = 9,   // the program serves no request while its terms of use wait to be accepted
};

// What came back for one analysis request. The value is read and the file
// opened inside the first return message, while the program waits for it to
// be handled. A file of up to kResultsReadInReturn bytes is read whole there
// and let go. A larger one stays open, to be read piece by piece (ReaderOf):
// it is never in memory whole, and the program, no longer waiting, cannot
// replace it meanwhile (a request from another program then fails).
struct AnalysisReply {
    int returnMessages = 0;
    int64_t returnCounter = 0;  // QueryPerformanceCounter as the first return message came, before any reading
    std::wstring resultsPath;  // "DocFileName" as the program stored it
    uint64_t resultsSize = 0;
    std::vector<uint8_t> resultsBytes;  // the file whole, once read
    FileHandle resultsFile;             // the file, while it is still to be read
    std::string readError;  // why the value or the file could not be read or opened; empty when both were
};

inline constexpr uint64_t kResultsReadInReturn = uint64_t{16} << 20;

// A reader of the reply's results file, element by element.
ResultsReader ReaderOf(const AnalysisReply& reply);
// The reply's results file whole in resultsBytes, read now when it was not
// yet; false, with the reason, when it cannot be read.
bool ReadWholeResults(AnalysisReply& reply, std::string& error);

// How a request that expects a return message reaches the program.
enum class Delivery {
    Posted,  // PostMessageW, then wait: the program takes it from its message loop
    Sent,    // SendMessageW: the return message comes inside the call, but a program
             // waiting on another requester's return message handles it inside that wait
};

class RequestClient {
public:
    RequestClient();
    ~RequestClient();
    RequestClient(const RequestClient&) = delete;
    RequestClient& operator=(const RequestClient&) = delete;

    // Finds the program's main window. Without one, and when allowed, starts
    // interact.exe from this program's folder with "/H" in the current
    // directory and waits for its window; a start that ends, or stops at a
    // dialog (no database, say), fails with the dialog's text. The terms of
    // use are no such dialog: the program itself answers the request, saying
    // that they wait to be accepted.
    RequestStatus Connect(bool mayStart, std::string& error);
    HWND ProgramWindow() const { return program_; }
    // Whether Connect started the program (rather than finding it running).
    bool StartedProgram() const { return started_; }
    // Requests are posted unless told otherwise.
    void SetDelivery(Delivery delivery) { delivery_ = delivery; }

    // Asks for an analysis of the names now in "DrugList" and waits up to
    // milliseconds (INFINITE: no limit) for the return message.
    RequestStatus Analyze(bool showResults, DWORD milliseconds, AnalysisReply& reply, std::string& error);
    // Sends the search request for the text now in "SearchString" and waits up to
    // milliseconds for the program to take it; no return message follows.
    RequestStatus Search(DWORD milliseconds, std::string& error);
    // Asks for one monograph and waits for the return message sent when its screen closes.
    RequestStatus ShowMonograph(uint32_t number, DWORD milliseconds, std::string& error);
    // Waits this long for return messages that come after their request; how many came.
    int CollectLateReturns(DWORD milliseconds);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The return message: counted, its reason kept, and for a served analysis
    // the results read while the program waits.
    void OnReturn(WPARAM reason);
    RequestStatus StartProgram(std::string& error);
    // Delivers a request that names this client's window and waits for its
    // return message; whileWaiting, when given, runs between the waits.
    RequestStatus Ask(UINT message, LPARAM lParam, DWORD milliseconds, std::string& error,
                      const std::function<void()>& whileWaiting = {});
    // Handles the messages that come within this time (at least those already waiting).
    void PumpMessages(DWORD milliseconds);
    void BringProgramForward();

    HWND own_ = nullptr;
    HWND program_ = nullptr;
    bool started_ = false;
    Delivery delivery_ = Delivery::Posted;
    int returns_ = 0;
    WPARAM returnReason_ = 0;  // the first return message's wParam: why the request was not served
    AnalysisReply* pendingReply_ = nullptr;  // the analysis whose results the next return brings
    UINT returnMessage_ = 0;
};

// The program's main window when it runs, else null.
HWND FindProgramWindow();

// Stores the names as "DrugList" (REG_MULTI_SZ); false when it could not.
bool WriteDrugList(const std::vector<std::wstring>& names);
// Stores these bytes, of this registry type, as "DrugList"; false when it could not.
bool WriteDrugListValue(DWORD type, std::span<const uint8_t> bytes);
// Removes "DrugList"; true also when there was none.
bool DeleteDrugList();
// Stores the text as "SearchString" (REG_SZ); false when it could not.
bool WriteSearchString(const std::wstring& text);

// The path of the running program's file, and its folder with a final backslash.
std::wstring ThisProgramPath();
std::wstring ThisProgramFolder();
