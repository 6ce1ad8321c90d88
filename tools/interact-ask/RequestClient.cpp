/*
 * Carries requests to the program's main window and takes in what comes back. Connect has to
 * succeed first, since the requests go to the window it stores. Analyze and ShowMonograph go
 * through Ask, which posts or sends the message and then pumps this thread's messages until
 * WindowProc hands a return message to OnReturn; for an analysis the results are read or opened
 * right there. Search differs: its answer is the result of the sent message itself. Input such as
 * the drug list travels through the registry and must be written before the request.
 */
#include "tools/interact-ask/RequestClient.h"

#include "protocol/NameList.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "tools/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>

namespace {

constexpr wchar_t kOwnWindowClass[] = L"InteractAskRequester";
constexpr wchar_t kProgramFileName[] = L"interact.exe";
// One allowance for the whole start: waiting for the main window and then for the program to
// become idle share it.
constexpr DWORD kStartMilliseconds = 15000;
// While it waits for an answer the client looks this often whether the program's window still exists.
constexpr DWORD kWindowCheckMilliseconds = 250;
constexpr char kTermsPendingText[] =
    "the program's terms of use wait to be accepted: accept them in its window (with \"Don't ask again\" ticked, "
    "they will not stop a request again), then ask again";

// Limits on what the client reads from the program, far above any real value.
constexpr DWORD kPathValueLimit = 32768 * sizeof(wchar_t);
// 512 shifted left by 20 is 536,870,912 bytes, or 512 MiB.
constexpr uint64_t kResultsFileLimit = 512ull << 20;

// An unlimited wait becomes the largest 64-bit value, which MillisecondsUntil turns back into
// INFINITE.
ULONGLONG DeadlineAfter(DWORD milliseconds)
{
    return milliseconds == INFINITE ? ~0ULL : GetTickCount64() + milliseconds;
}

// What is left of a deadline, as a wait function takes it, and 0 once it has passed. A finite rest
// is capped at INFINITE - 1, so that a long wait can't turn into an endless one.
DWORD MillisecondsUntil(ULONGLONG deadline)
{
    if (deadline == ~0ULL)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

// %g drops needless zeros: 15000 gives "15 s" and 250 gives "0.25 s".
std::string SecondsText(DWORD milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

// The system's text for an error code, on one line.
std::string ErrorText(DWORD code)
{
    // The system allocates this buffer, so it must go back through LocalFree. When there is no
    // text for the code it stays null with length 0, and the result is the bare number, as in
    // "error 1234".
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    std::string out = "error ";
    out.append(std::to_string(code));
    if (!text.empty())
        out.append(": ").append(ToUtf8(text));
    return out;
}

// For messages only; a relative path is resolved against this process's current directory, and the
// path comes back unchanged when that fails.
std::wstring FullPath(const std::wstring& path)
{
    // Asked with no buffer, the call gives the size with the terminating NUL; when it succeeds
    // below, it gives the length without it. A second result that is not smaller means the path no
    // longer fits, and it is dropped.
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written < length ? written : 0);
    return full.empty() ? path : full;
}

// Empty when the directory can't be read; StartProgram then passes null, and the new process takes
// over this one's directory.
std::wstring CurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, directory.data());
    directory.resize(written < length ? written : 0);
    return directory;
}

// "DocFileName", read within its size: the text up to its first NUL.
bool ReadResultsPath(std::wstring& path, std::string& error)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) {
        error = "cannot open the program's registry key: " + ErrorText(status);
        return false;
    }
    // The first query fetches just type and size, so that a value of another type or an excessive
    // length is turned down before memory is set aside for it.
    DWORD type = 0, size = 0;
    status = RegQueryValueExW(key, kDocFileNameValue, nullptr, &type, nullptr, &size);
    std::vector<wchar_t> text;
    if (status == ERROR_SUCCESS && type == REG_SZ && size <= kPathValueLimit) {
        // Registry strings may be stored without their final NUL. The extra zero element supplies
        // one: 10 bytes are 5 characters, read into a buffer of 6.
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        status = RegQueryValueExW(key, kDocFileNameValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                                  &size);
    }
    // Closed before the checks, so that none of the returns below leaves the key open. The read
    // status is tested first, since type and size mean nothing after a failed query.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        error = "cannot read " + Quoted(kDocFileNameValue) + ": " + ErrorText(status);
        return false;
    }
    if (type != REG_SZ) {
        error = Quoted(kDocFileNameValue) + " is not a string (registry type " + std::to_string(type) + ")";
        return false;
    }
    if (size > kPathValueLimit) {
        error = Quoted(kDocFileNameValue) + " is too long (" + std::to_string(size) + " bytes)";
        return false;
    }
    path.assign(text.data());
    if (path.empty()) {
        error = Quoted(kDocFileNameValue) + " is empty";
        return false;
    }
    return true;
}

// Opens the results file for reading, or gives a message naming it and the
// fault. Others may read it meanwhile, but neither change nor replace it:
// what is read is the answer that the return message announced.
bool OpenResultsFile(const std::wstring& path, AnalysisReply& reply, std::string& error)
{
    const std::string shown = ToUtf8(FullPath(path));
    reply.resultsFile = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!reply.resultsFile.IsOpen()) {
        error = "cannot open the results file " + shown + ": " + ErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(reply.resultsFile.Handle(), &size)) {
        error = "cannot read the size of " + shown + ": " + ErrorText(GetLastError());
        reply.resultsFile.Close();
        return false;
    }
    reply.resultsSize = static_cast<uint64_t>(size.QuadPart);
    // Checked before anything is read. The file is closed on this path too, so that a refused
    // reply doesn't keep others from writing it.
    if (reply.resultsSize > kResultsFileLimit) {
        error = "the results file " + shown + " is too large (" + std::to_string(reply.resultsSize) + " bytes)";
        reply.resultsFile.Close();
        return false;
    }
    return true;
}

// The first visible dialog (a message box, say) of a process, or null.
HWND VisibleDialogOf(DWORD process)
{
    // The callback is a plain function pointer and can't capture, so the process sought and the
    // window found travel through lParam.
    struct Search {
        DWORD process;
        HWND found;
    } search = {process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            Search& search = *reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Class names longer than 15 characters are cut here, which does no harm: a cut name
            // is still longer than "#32770", the class of system dialogs.
            wchar_t name[16] = L"";
            GetClassNameW(window, name, 16);
            if (owner != search.process || std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            // Returning FALSE ends the enumeration, so the first match is kept.
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program's terms of use, by their text box and "Don't ask again".
bool IsTermsDialog(HWND dialog)
{
    return GetDlgItem(dialog, IDC_TERMS_TEXT) && GetDlgItem(dialog, IDC_DONT_ASK_AGAIN);
}

std::wstring WindowText(HWND window)
{
    // A longer caption is cut to 511 characters.
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

}  // namespace

// Empty when the system can't tell the path.
std::wstring ThisProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A result equal to the buffer size means the path was cut, so the buffer doubles, from
        // 260 to 520 to 1040 and so on, until there is room to spare.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ThisProgramFolder()
{
    const std::wstring path = ThisProgramPath();
    // "C:\Tools\ask.exe" gives "C:\Tools\". Without any separator find_last_of gives npos, which
    // plus 1 wraps to 0, and the folder is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

HWND FindProgramWindow()
{
    return FindWindowW(kMainWindowClass, nullptr);
}

bool WriteDrugList(const std::vector<std::wstring>& names)
{
    return WriteDrugListValue(REG_MULTI_SZ, NameListBytes(names));
}

// Type and bytes are passed on unchecked, so a caller can also store a value that is not a proper
// name list.
bool WriteDrugListValue(DWORD type, std::span<const uint8_t> bytes)
{
    return WriteProgramValue(kDrugListValue, type, bytes.data(), bytes.size());
}

bool DeleteDrugList()
{
    return DeleteProgramValue(kDrugListValue);
}

bool WriteSearchString(const std::wstring& text)
{
    return WriteProgramText(kSearchStringValue, text);
}

// The window belongs to the thread that constructs the client. Requests and the destructor have to
// run on that same thread, as only it receives the window's messages and may destroy it.
RequestClient::RequestClient()
{
    // Registering the same text gives the same message number in each process of the session,
    // which is how both sides agree on it.
    returnMessage_ = RegisterWindowMessageW(kReturnMessage);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnWindowClass;
    // The result is not checked: for a second client in this process the class already exists, and
    // the window is created from it all the same. A window that can't be created is reported by
    // Connect.
    RegisterClassW(&windowClass);
    own_ = CreateWindowExW(0, kOwnWindowClass, L"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (own_)
        SetWindowLongPtrW(own_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RequestClient::~RequestClient()
{
    if (own_)
        DestroyWindow(own_);
}

// Messages that arrive during creation find no client pointer yet and take the default path. For a
// return message that was sent, the sender stays blocked until OnReturn is done.
LRESULT CALLBACK RequestClient::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* client = reinterpret_cast<RequestClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (client && message == client->returnMessage_) {
        client->OnReturn(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Ask sets the count to 0 before each request, so "first" means first since then. Further returns
// are counted, but they neither change the reason nor touch the reply.
void RequestClient::OnReturn(WPARAM reason)
{
    ++returns_;
    if (returns_ == 1)
        returnReason_ = reason;
    // Results are read only for an analysis in progress, on its first return and with reason 0.
    // For a monograph request pendingReply_ is null and counting is enough.
    if (!pendingReply_ || returns_ != 1 || reason != 0)
        return;
    AnalysisReply& reply = *pendingReply_;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Taken before the registry and the file are touched, so the time measured leaves out the
    // client's own reading.
    reply.returnCounter = now.QuadPart;
    // Each step runs only if the one before it succeeded, and a failure leaves its text in
    // readError for Analyze to report. A file above 16 MiB (16,777,216 bytes) is left open here
    // instead of being read.
    if (ReadResultsPath(reply.resultsPath, reply.readError) &&
        OpenResultsFile(reply.resultsPath, reply, reply.readError) && reply.resultsSize <= kResultsReadInReturn)
        ReadWholeResults(reply, reply.readError);
}

// A running program is preferred, and one is started only if none is found and the caller allows
// it. The client's own window is checked first, because without it no return message could arrive.
RequestStatus RequestClient::Connect(bool mayStart, std::string& error)
{
    if (!own_) {
        error = "cannot create a window to receive the program's answer (no display?)";
        return RequestStatus::NotSent;
    }
    program_ = FindProgramWindow();
    if (program_)
        return RequestStatus::Ok;
    if (!mayStart) {
        error = "the program is not running (no window of class \"" + ToUtf8(kMainWindowClass) + "\")";
        return RequestStatus::NotRunning;
    }
    return StartProgram(error);
}

RequestStatus RequestClient::StartProgram(std::string& error)
{
    const std::wstring program = ThisProgramFolder() + kProgramFileName;
    // The quotes keep a folder name with spaces in one argument. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring commandLine = L"\"" + program + L"\" " + kHiddenSwitch;
    const std::wstring current = CurrentDirectory();
    // The program outlives this client: it gets none of the caller's
    // standard streams, so that a pipe into the caller ends when the client
    // does. Its own are made uninheritable; the program inherits a null
    // device for each instead.
    for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(stream);
        if (handle && handle != INVALID_HANDLE_VALUE)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    // Marked inheritable, as the new process can use the null device only if the handle passes to
    // it.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
    PROCESS_INFORMATION info = {};
    // Handles are inherited only if the null device could be opened. The new process has its own
    // copy, so this one's is closed right after.
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                        nothing != INVALID_HANDLE_VALUE, DETACHED_PROCESS, nullptr,
                                        current.empty() ? nullptr : current.c_str(), &startup, &info);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!started) {
        error = "the program is not running and cannot be started: " + ToUtf8(program) + ": " +
                ErrorText(GetLastError());
        return RequestStatus::NotRunning;
    }
    CloseHandle(info.hThread);
    const ULONGLONG deadline = DeadlineAfter(kStartMilliseconds);
    bool ended = false;
    DWORD exitCode = 0;
    // Ends when a main window appears, the time runs out, or the process exits with a code other
    // than kExitHandedOver. While the process lives, waiting on it paces the loop at 50 ms; after
    // a hand-over that wait would return at once, so Sleep takes its place.
    while (!(program_ = FindProgramWindow()) && GetTickCount64() < deadline) {
        // A start that found another instance hands over to it and ends; that one's window will do.
        if (!ended && WaitForSingleObject(info.hProcess, 50) == WAIT_OBJECT_0) {
            ended = true;
            GetExitCodeProcess(info.hProcess, &exitCode);
            if (exitCode != static_cast<DWORD>(kExitHandedOver))
                break;
        } else if (ended) {
            Sleep(50);
        }
    }
    // Gives a dialog shown at start-up time to appear before it is looked for, within what remains
    // of the 15 seconds. After a hand-over the window belongs to another process, so both steps
    // are skipped.
    if (program_ && !ended)
        WaitForInputIdle(info.hProcess, MillisecondsUntil(deadline));
    const HWND dialog = program_ && !ended ? VisibleDialogOf(info.dwProcessId) : nullptr;
    CloseHandle(info.hProcess);
    if (dialog && !IsTermsDialog(dialog)) {
        wchar_t text[512] = L"";
        // When the dialog has no control with this id the text stays empty, and the message gives
        // just the caption.
        GetDlgItemTextW(dialog, 0xFFFF, text, 512);
        error = "the program started but waits on a dialog: " + Quoted(WindowText(dialog));
        if (text[0])
            error.append(" ").append(Quoted(text));
        // Forgotten, so that ProgramWindow doesn't return a window that can't serve requests yet.
        // The process itself is left running with its dialog.
        program_ = nullptr;
        return RequestStatus::NotRunning;
    }
    if (program_) {
        started_ = true;
        return RequestStatus::Ok;
    }
    // The code is shown signed, so 0xFFFFFFFF reads as -1. A hand-over after which no window
    // appeared counts as a timeout instead.
    if (ended && exitCode != static_cast<DWORD>(kExitHandedOver))
        error = "the program ended at start-up with exit code " + std::to_string(static_cast<int>(exitCode));
    else
        error = "the program was started but showed no main window within " + SecondsText(kStartMilliseconds);
    return RequestStatus::NotRunning;
}

// Returns after one batch of messages, often before the time is up, so callers loop and work out
// the time left anew.
void RequestClient::PumpMessages(DWORD milliseconds)
{
    // MWMO_INPUTAVAILABLE makes the wait return for messages already in the queue, even ones an
    // earlier call has seen; without it the client could sleep while one is waiting.
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    // Messages sent from other threads are delivered to WindowProc inside PeekMessageW and never
    // show up in message, so OnReturn can run here without a dispatch.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The return message is noticed through returns_, which OnReturn raises while messages are pumped
// or, with Delivery::Sent, while the send call itself waits.
RequestStatus RequestClient::Ask(UINT message, LPARAM lParam, DWORD milliseconds, std::string& error,
                                 const std::function<void()>& whileWaiting)
{
    const ULONGLONG deadline = DeadlineAfter(milliseconds);
    // Must come before the delivery, since a sent request can be answered before the call returns;
    // a later reset would lose that answer.
    returns_ = 0;
    returnReason_ = 0;
    // Posted by default: a program waiting in SendMessage for another requester
    // to take its return message handles sent messages meanwhile, and would
    // rewrite the results file while that requester reads it.
    const WPARAM requester = reinterpret_cast<WPARAM>(own_);
    DWORD_PTR result = 0;
    // A send that timed out while the window still exists counts as delivered. The loop below then
    // finds no time left and reports NoAnswer, leaving NotSent for a window that is gone or a post
    // that failed.
    const bool delivered =
        delivery_ == Delivery::Posted
            ? PostMessageW(program_, message, requester, lParam) != 0
            : SendMessageTimeoutW(program_, message, requester, lParam, SMTO_NORMAL, MillisecondsUntil(deadline),
                                  &result) != 0 || IsWindow(program_);
    if (!delivered) {
        error = "cannot deliver the request to the program's window: " + ErrorText(GetLastError());
        return RequestStatus::NotSent;
    }
    while (returns_ == 0) {
        const DWORD left = MillisecondsUntil(deadline);
        if (left == 0) {
            error = "no answer from the program within " + SecondsText(milliseconds) +
                    " (no " + Quoted(kReturnMessage) + " message)";
            return RequestStatus::NoAnswer;
        }
        // At most 250 ms at a time, even without a time limit, so that a closed program is noticed
        // and whileWaiting runs regularly.
        PumpMessages(std::min(left, kWindowCheckMilliseconds));
        if (whileWaiting)
            whileWaiting();
        // The count is tested again because the answer may have come in this very round; a program
        // that answers and then closes has still answered.
        if (returns_ == 0 && !IsWindow(program_)) {
            error = "the program's window went away before it answered";
            return RequestStatus::NoAnswer;
        }
    }
    if (returnReason_ == static_cast<WPARAM>(kRefusedTermsPending)) {
        error = kTermsPendingText;
        return RequestStatus::TermsNotAccepted;
    }
    return RequestStatus::Ok;
}

// Waits the whole time even after a return has arrived, so INFINITE must not be passed: the loop
// would not end. No reply is pending by now, so what comes is counted and not read.
int RequestClient::CollectLateReturns(DWORD milliseconds)
{
    returns_ = 0;
    const ULONGLONG deadline = DeadlineAfter(milliseconds);
    for (DWORD left; (left = MillisecondsUntil(deadline)) > 0;)
        PumpMessages(left);
    return returns_;
}

void RequestClient::BringProgramForward()
{
    // The screens are children of the main window: a program started hidden shows nothing until shown.
    ShowWindowAsync(program_, SW_SHOW);
    // Windows may refuse the foreground to a process that doesn't hold it. The result is ignored,
    // and the request goes ahead either way.
    SetForegroundWindow(program_);
}

// The reply is emptied first, so nothing from an earlier request remains in it, whatever the
// status.
RequestStatus RequestClient::Analyze(bool showResults, DWORD milliseconds, AnalysisReply& reply, std::string& error)
{
    reply = {};
    if (showResults)
        BringProgramForward();
    // Set only for the length of Ask. Once it is null again, a late return can't write into a
    // reply that the caller may already have destroyed.
    pendingReply_ = &reply;
    const UINT request = RegisterWindowMessageW(showResults ? kAnalyzeUIMessage : kAnalyzeNoUIMessage);
    const RequestStatus status = Ask(request, 0, milliseconds, error);
    pendingReply_ = nullptr;
    // Filled in on failure as well, before the status is looked at; more than 1 means that further
    // returns were handled during the same wait.
    reply.returnMessages = returns_;
    if (status != RequestStatus::Ok)
        return status;
    if (!reply.readError.empty()) {
        error = reply.readError;
        return RequestStatus::ResultsUnreadable;
    }
    return RequestStatus::Ok;
}

// Sent rather than posted whatever the delivery setting, because the program's answer is the
// call's result. No window of this client is named in it.
RequestStatus RequestClient::Search(DWORD milliseconds, std::string& error)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(program_, RegisterWindowMessageW(kSearchMessage), 0, 0, SMTO_NORMAL, milliseconds,
                            &result)) {
        if (result != static_cast<DWORD_PTR>(kRefusedTermsPending))
            return RequestStatus::Ok;
        error = kTermsPendingText;
        return RequestStatus::TermsNotAccepted;
    }
    // The call fails both when time runs out and when the window is destroyed; whether the window
    // still exists tells the two apart.
    if (!IsWindow(program_)) {
        error = "the program's window went away before it took the search request";
        return RequestStatus::NotSent;
    }
    error = "the program did not take the search request within " + SecondsText(milliseconds);
    return RequestStatus::NoAnswer;
}

// The time limit covers the whole time the monograph is open, because the return comes only when
// its screen closes.
RequestStatus RequestClient::ShowMonograph(uint32_t number, DWORD milliseconds, std::string& error)
{
    BringProgramForward();
    // The program answers a monograph its database lacks at once, without
    // opening its screen: a return with no screen seen meanwhile says so.
    bool shown = false;
    // Runs after each round of Ask's wait and stops searching once the screen has been seen. The
    // flag stays true after the screen closes, which is what the check below relies on.
    const auto lookForScreen = [this, &shown] {
        if (!shown)
            EnumChildWindows(
                program_,
                [](HWND window, LPARAM seen) {
                    wchar_t name[16] = {};
                    GetClassNameW(window, name, static_cast<int>(std::size(name)));
                    if (std::wcscmp(name, kMonographScreenClass) != 0)
                        return TRUE;
                    *reinterpret_cast<bool*>(seen) = true;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&shown));
    };
    const RequestStatus status = Ask(RegisterWindowMessageW(kDetailMessage), number, milliseconds, error, lookForScreen);
    if (status == RequestStatus::Ok && !shown) {
        error = "monograph " + std::to_string(number) + " is not in the database the program has open";
        return RequestStatus::NoSuchMonograph;
    }
    return status;
}

// While the file is open, the reader holds just its raw handle, so the reply must keep the file
// open as long as the reader is used. ReadWholeResults closes it and so ends the use of such a
// reader.
ResultsReader ReaderOf(const AnalysisReply& reply)
{
    if (!reply.resultsFile.IsOpen())
        return ResultsReaderOf(reply.resultsBytes);
    const HANDLE file = reply.resultsFile.Handle();
    return ResultsReader(reply.resultsSize, [file](uint64_t offset, void* into, size_t count) {
        return ReadFileAt(file, offset, into, count);
    });
}

bool ReadWholeResults(AnalysisReply& reply, std::string& error)
{
    // No open file counts as nothing left to read, so a second call is harmless. It is also true
    // for a reply whose file was never opened; readError tells that case.
    if (!reply.resultsFile.IsOpen())
        return true;
    // The size was held to 512 MiB when the file was opened, so it fits size_t.
    reply.resultsBytes.assign(static_cast<size_t>(reply.resultsSize), 0);
    const bool read = ReadFileAt(reply.resultsFile.Handle(), 0, reply.resultsBytes.data(), reply.resultsBytes.size());
    // Saved before Close, which may change the thread's last error.
    const DWORD fault = GetLastError();
    reply.resultsFile.Close();
    if (read)
        return true;
    // A partly filled buffer is thrown away, so that it can't be taken for the whole file.
    reply.resultsBytes.clear();
    error = "cannot read the whole results file " + ToUtf8(FullPath(reply.resultsPath)) + ": " + ErrorText(fault);
    return false;
}
