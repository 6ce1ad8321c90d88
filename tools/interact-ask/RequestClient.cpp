#include "tools/interact-ask/RequestClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr wchar_t kProgramWindowClass[] = L"Orvi-Interact\u2122";
constexpr wchar_t kProgramKey[] = L"Software\\Quendra\\Interact";
constexpr wchar_t kDrugListValue[] = L"DrugList";
constexpr wchar_t kSearchStringValue[] = L"SearchString";
constexpr wchar_t kDocFileNameValue[] = L"DocFileName";

constexpr wchar_t kSearchMessage[] = L"QuendraInteractSearch";
constexpr wchar_t kAnalyzeNoUIMessage[] = L"QuendraInteractAnalyzeNoUI";
constexpr wchar_t kAnalyzeUIMessage[] = L"QuendraInteractAnalyzeUI";
constexpr wchar_t kDetailMessage[] = L"QuendraInteractDetail";
constexpr wchar_t kReturnMessage[] = L"QuendraInteractReturn";

constexpr wchar_t kOwnWindowClass[] = L"InteractAskRequester";
constexpr wchar_t kProgramFileName[] = L"interact.exe";
constexpr wchar_t kHiddenStart[] = L"/H";
constexpr DWORD kStartMilliseconds = 15000;
// While it waits for an answer the client looks this often whether the program's window still exists.
constexpr DWORD kWindowCheckMilliseconds = 250;
// The program's exit code when it handed its start over to an instance already running.
constexpr DWORD kExitHandedOver = static_cast<DWORD>(-1);

// Limits on what the client reads from the program, far above any real value.
constexpr DWORD kPathValueLimit = 32768 * sizeof(wchar_t);
constexpr LONGLONG kResultsFileLimit = 512LL << 20;
constexpr size_t kLineShown = 60;

ULONGLONG DeadlineAfter(DWORD milliseconds)
{
    return milliseconds == INFINITE ? ~0ULL : GetTickCount64() + milliseconds;
}

DWORD MillisecondsUntil(ULONGLONG deadline)
{
    if (deadline == ~0ULL)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

std::string SecondsText(DWORD milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

// The system's text for an error code, on one line.
std::string ErrorText(DWORD code)
{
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

// A text from the program in quotes, cut short, its control characters written as escapes.
std::string Quoted(std::wstring_view text)
{
    std::wstring shown;
    for (const wchar_t c : text.substr(0, kLineShown)) {
        if (c >= L' ') {
            shown.push_back(c);
            continue;
        }
        wchar_t escape[8];
        std::swprintf(escape, 8, c == L'\r' ? L"\\r" : c == L'\t' ? L"\\t" : L"\\x%02X", c);
        shown.append(escape);
    }
    std::string out = "\"";
    out.append(ToUtf8(shown));
    if (text.size() > kLineShown)
        out.append("...");
    return out.append("\"");
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written < length ? written : 0);
    return full.empty() ? path : full;
}

std::wstring CurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, directory.data());
    directory.resize(written < length ? written : 0);
    return directory;
}

bool SetProgramValue(const wchar_t* name, DWORD type, const void* data, size_t bytes)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool stored = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data),
                                       static_cast<DWORD>(bytes)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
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
    DWORD type = 0, size = 0;
    status = RegQueryValueExW(key, kDocFileNameValue, nullptr, &type, nullptr, &size);
    std::vector<wchar_t> text;
    if (status == ERROR_SUCCESS && type == REG_SZ && size <= kPathValueLimit) {
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        status = RegQueryValueExW(key, kDocFileNameValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                                  &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        error = "cannot read \"DocFileName\": " + ErrorText(status);
        return false;
    }
    if (type != REG_SZ) {
        error = "\"DocFileName\" is not a string (registry type " + std::to_string(type) + ")";
        return false;
    }
    if (size > kPathValueLimit) {
        error = "\"DocFileName\" is too long (" + std::to_string(size) + " bytes)";
        return false;
    }
    path.assign(text.data());
    if (path.empty()) {
        error = "\"DocFileName\" is empty";
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error)
{
    const std::string shown = ToUtf8(FullPath(path));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the results file " + shown + ": " + ErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size = {};
    bool read = GetFileSizeEx(file, &size) != 0;
    if (!read)
        error = "cannot read the size of " + shown + ": " + ErrorText(GetLastError());
    else if (size.QuadPart > kResultsFileLimit) {
        error = "the results file " + shown + " is too large (" + std::to_string(size.QuadPart) + " bytes)";
        read = false;
    }
    if (read) {
        bytes.assign(static_cast<size_t>(size.QuadPart), 0);
        size_t done = 0;
        DWORD got = 0;
        while (done < bytes.size() &&
               ReadFile(file, bytes.data() + done,
                        static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20)), &got, nullptr) &&
               got > 0)
            done += got;
        if (done < bytes.size()) {
            error = "cannot read the whole results file " + shown + " (" + std::to_string(done) + " of " +
                    std::to_string(bytes.size()) + " bytes)";
            read = false;
        }
    }
    CloseHandle(file);
    return read;
}

// The first visible dialog (a message box, say) of a process, or null.
HWND VisibleDialogOf(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search = {process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            Search& search = *reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = L"";
            GetClassNameW(window, name, 16);
            if (owner != search.process || std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// Reads the lines of a results file in order, each checked against what the format allows there.
class LineReader {
public:
    explicit LineReader(std::vector<std::wstring_view> lines) : lines_(std::move(lines)) {}

    bool AtEnd() const { return next_ >= lines_.size(); }

    // Takes the next line when it is this one.
    bool Accept(std::wstring_view line)
    {
        if (AtEnd() || lines_[next_] != line)
            return false;
        ++next_;
        return true;
    }

    bool Expect(std::wstring_view line, std::string& error)
    {
        return Accept(line) || Fail(line, error);
    }

    // A line "<tag>value</tag>": its value.
    bool ExpectTagged(std::wstring_view open, std::wstring_view close, std::wstring_view& value, std::string& error)
    {
        if (AtEnd() || lines_[next_].size() < open.size() + close.size() || !lines_[next_].starts_with(open) ||
            !lines_[next_].ends_with(close))
            return Fail(std::wstring(open).append(L"...").append(close), error);
        value = lines_[next_].substr(open.size(), lines_[next_].size() - open.size() - close.size());
        ++next_;
        return true;
    }

    // A line "<tag>number</tag>" with a decimal number from 0 to limit.
    bool ExpectNumber(std::wstring_view open, std::wstring_view close, uint32_t limit, uint32_t& number,
                      std::string& error)
    {
        const std::wstring expected = std::wstring(open) + L"0.." + std::to_wstring(limit) + std::wstring(close);
        std::wstring_view digits;
        if (!ExpectTagged(open, close, digits, error))
            return Fail(expected, error);
        uint64_t value = 0;
        bool valid = !digits.empty() && digits.size() <= 10;
        for (const wchar_t c : digits) {
            valid = valid && c >= L'0' && c <= L'9';
            value = value * 10 + static_cast<unsigned>(c - L'0');
        }
        if (!valid || value > limit) {
            --next_;
            return Fail(expected, error);
        }
        number = static_cast<uint32_t>(value);
        return true;
    }

    bool ExpectEnd(std::string& error)
    {
        if (AtEnd())
            return true;
        error = "it goes on after its last element, at line " + std::to_string(next_ + 1) + ": " +
                Quoted(lines_[next_]);
        return false;
    }

    // The error for the next line, which is not what should be there.
    bool Fail(std::wstring_view expected, std::string& error) const
    {
        if (AtEnd())
            error = "incomplete: it ends after line " + std::to_string(lines_.size()) + " where " +
                    Quoted(expected) + " should follow";
        else
            error = "line " + std::to_string(next_ + 1) + " is " + Quoted(lines_[next_]) + " where " +
                    Quoted(expected) + " should be";
        return false;
    }

private:
    std::vector<std::wstring_view> lines_;
    size_t next_ = 0;
};

}  // namespace

std::wstring ThisProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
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
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

HWND FindProgramWindow()
{
    return FindWindowW(kProgramWindowClass, nullptr);
}

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(length > 0 ? length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                        nullptr);
    return out;
}

const char* RiskLetter(int risk)
{
    static constexpr const char* kLetters[] = {"0", "X", "D", "C", "B", "A"};
    return risk >= 0 && risk <= kHighestRiskCode ? kLetters[risk] : "?";
}

std::vector<uint8_t> DrugListBytes(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names)
        list.append(name).push_back(L'\0');
    list.push_back(L'\0');
    std::vector<uint8_t> bytes(list.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), list.data(), bytes.size());
    return bytes;
}

bool WriteDrugList(const std::vector<std::wstring>& names)
{
    return WriteDrugListValue(REG_MULTI_SZ, DrugListBytes(names));
}

bool WriteDrugListValue(DWORD type, std::span<const uint8_t> bytes)
{
    return SetProgramValue(kDrugListValue, type, bytes.data(), bytes.size());
}

bool DeleteDrugList()
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramKey, kDrugListValue);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool WriteSearchString(const std::wstring& text)
{
    return SetProgramValue(kSearchStringValue, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool ParseResults(std::span<const uint8_t> bytes, std::vector<DrugResult>& drugs, std::string& error)
{
    drugs.clear();
    if (bytes.size() % sizeof(wchar_t) != 0) {
        error = "it has an odd number of bytes (" + std::to_string(bytes.size()) + ")";
        return false;
    }
    if (bytes.empty()) {
        error = "it is empty";
        return false;
    }
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    if (text.back() != L'\0') {
        error = "incomplete: it does not end with a NUL character";
        return false;
    }
    text.pop_back();
    if (text.find(L'\0') != std::wstring::npos) {
        error = "it holds a NUL character before its end";
        return false;
    }
    if (!text.empty() && text.back() != L'\n') {
        error = "incomplete: its last line has no line feed";
        return false;
    }
    std::vector<std::wstring_view> lines;
    const std::wstring_view all(text);
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find(L'\n', start);
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }

    LineReader reader(std::move(lines));
    if (!reader.Expect(L"<DrugList>", error))
        return false;
    while (reader.Accept(L"<drug>")) {
        DrugResult drug;
        std::wstring_view name;
        uint32_t found = 0;
        if (!reader.ExpectTagged(L"<name>", L"</name>", name, error) ||
            !reader.ExpectNumber(L"<found>", L"</found>", 1, found, error))
            return false;
        drug.name = name;
        drug.found = found == 1;
        while (drug.found && reader.Accept(L"<interactions>")) {
            InteractionResult interaction;
            uint32_t risk = 0;
            if (!reader.ExpectTagged(L"<name>", L"</name>", name, error) ||
                !reader.ExpectNumber(L"<risk>", L"</risk>", kHighestRiskCode, risk, error) ||
                !reader.ExpectNumber(L"<monoID>", L"</monoID>", UINT32_MAX, interaction.monograph, error) ||
                !reader.Expect(L"</interactions>", error))
                return false;
            interaction.partner = name;
            interaction.risk = static_cast<int>(risk);
            drug.interactions.push_back(std::move(interaction));
        }
        if (!reader.Expect(L"</drug>", error))
            return false;
        drugs.push_back(std::move(drug));
    }
    return reader.Expect(L"</DrugList>", error) && reader.ExpectEnd(error);
}

std::string ResultsAsUtf8(std::span<const uint8_t> bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    return ToUtf8(text);
}

bool ResultsAnswerNames(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                        std::string& error)
{
    size_t name = 0;
    for (size_t drug = 0; drug < drugs.size(); ++drug) {
        while (name < names.size() && names[name] != drugs[drug].name)
            ++name;
        if (name == names.size()) {
            error = "its drug element " + std::to_string(drug + 1) + " is " + Quoted(drugs[drug].name) +
                    ", which is not among the names asked in that order (did another program change \"DrugList\"?)";
            return false;
        }
        ++name;
    }
    return true;
}

RequestClient::RequestClient()
{
    returnMessage_ = RegisterWindowMessageW(kReturnMessage);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnWindowClass;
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

LRESULT CALLBACK RequestClient::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* client = reinterpret_cast<RequestClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (client && message == client->returnMessage_) {
        client->OnReturn();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RequestClient::OnReturn()
{
    ++returns_;
    if (!pendingReply_ || returns_ != 1)
        return;
    AnalysisReply& reply = *pendingReply_;
    if (ReadResultsPath(reply.resultsPath, reply.readError))
        ReadWholeFile(reply.resultsPath, reply.resultsBytes, reply.readError);
}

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
        error = "the program is not running (no window of class \"" + ToUtf8(kProgramWindowClass) + "\")";
        return RequestStatus::NotRunning;
    }
    return StartProgram(error);
}

RequestStatus RequestClient::StartProgram(std::string& error)
{
    const std::wstring program = ThisProgramFolder() + kProgramFileName;
    std::wstring commandLine = L"\"" + program + L"\" " + kHiddenStart;
    const std::wstring current = CurrentDirectory();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        current.empty() ? nullptr : current.c_str(), &startup, &info)) {
        error = "the program is not running and cannot be started: " + ToUtf8(program) + ": " +
                ErrorText(GetLastError());
        return RequestStatus::NotRunning;
    }
    CloseHandle(info.hThread);
    const ULONGLONG deadline = DeadlineAfter(kStartMilliseconds);
    bool ended = false;
    DWORD exitCode = 0;
    while (!(program_ = FindProgramWindow()) && GetTickCount64() < deadline) {
        // A start that found another instance hands over to it and ends; that one's window will do.
        if (!ended && WaitForSingleObject(info.hProcess, 50) == WAIT_OBJECT_0) {
            ended = true;
            GetExitCodeProcess(info.hProcess, &exitCode);
            if (exitCode != kExitHandedOver)
                break;
        } else if (ended) {
            Sleep(50);
        }
    }
    if (program_ && !ended)
        WaitForInputIdle(info.hProcess, MillisecondsUntil(deadline));
    const HWND dialog = program_ && !ended ? VisibleDialogOf(info.dwProcessId) : nullptr;
    CloseHandle(info.hProcess);
    if (dialog) {
        wchar_t text[512] = L"";
        GetDlgItemTextW(dialog, 0xFFFF, text, 512);
        error = "the program started but waits on a dialog: " + Quoted(WindowText(dialog));
        if (text[0])
            error.append(" ").append(Quoted(text));
        program_ = nullptr;
        return RequestStatus::NotRunning;
    }
    if (program_) {
        started_ = true;
        return RequestStatus::Ok;
    }
    if (ended && exitCode != kExitHandedOver)
        error = "the program ended at start-up with exit code " + std::to_string(static_cast<int>(exitCode));
    else
        error = "the program was started but showed no main window within " + SecondsText(kStartMilliseconds);
    return RequestStatus::NotRunning;
}

void RequestClient::PumpMessages(DWORD milliseconds)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

RequestStatus RequestClient::Ask(UINT message, LPARAM lParam, DWORD milliseconds, std::string& error)
{
    const ULONGLONG deadline = DeadlineAfter(milliseconds);
    returns_ = 0;
    // Posted by default: a program waiting in SendMessage for another requester
    // to take its return message handles sent messages meanwhile, and would
    // rewrite the results file while that requester reads it.
    const WPARAM requester = reinterpret_cast<WPARAM>(own_);
    DWORD_PTR result = 0;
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
                    " (no \"QuendraInteractReturn\" message)";
            return RequestStatus::NoAnswer;
        }
        PumpMessages(std::min(left, kWindowCheckMilliseconds));
        if (returns_ == 0 && !IsWindow(program_)) {
            error = "the program's window went away before it answered";
            return RequestStatus::NoAnswer;
        }
    }
    return RequestStatus::Ok;
}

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
    SetForegroundWindow(program_);
}

RequestStatus RequestClient::Analyze(bool showResults, DWORD milliseconds, AnalysisReply& reply, std::string& error)
{
    reply = {};
    if (showResults)
        BringProgramForward();
    pendingReply_ = &reply;
    const UINT request = RegisterWindowMessageW(showResults ? kAnalyzeUIMessage : kAnalyzeNoUIMessage);
    const RequestStatus status = Ask(request, 0, milliseconds, error);
    pendingReply_ = nullptr;
    reply.returnMessages = returns_;
    if (status != RequestStatus::Ok)
        return status;
    if (!reply.readError.empty()) {
        error = reply.readError;
        return RequestStatus::ResultsUnreadable;
    }
    return RequestStatus::Ok;
}

RequestStatus RequestClient::Search(DWORD milliseconds, std::string& error)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(program_, RegisterWindowMessageW(kSearchMessage), 0, 0, SMTO_NORMAL, milliseconds,
                            &result))
        return RequestStatus::Ok;
    if (!IsWindow(program_)) {
        error = "the program's window went away before it took the search request";
        return RequestStatus::NotSent;
    }
    error = "the program did not take the search request within " + SecondsText(milliseconds);
    return RequestStatus::NoAnswer;
}

RequestStatus RequestClient::ShowMonograph(uint32_t number, DWORD milliseconds, std::string& error)
{
    BringProgramForward();
    return Ask(RegisterWindowMessageW(kDetailMessage), number, milliseconds, error);
}
