/*
 * Starts or adopts one process and keeps its handle, used to wait for it and end it, beside its
 * id, used to pick its windows out of the desktop's. Start and Attach first call Stop, so a driver
 * holds at most one process, and destroying the driver ends it. The window searches run once and
 * return at once; the waiting methods repeat them through PumpUntil. The registry functions need
 * no driver: they work on kProgramKey, which a ProgramValues object clears around a test.
 */
#include "testing/ProgramDriver.h"

#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "testing/WindowTesting.h"

#include <cwchar>

namespace {


// The built program, as a path of the drive that holds the whole host file system.
std::wstring ProgramPath()
{
    // A build path such as /out/a.exe becomes Z:\out\a.exe.
    std::wstring path = L"Z:" INTERACT_EXE_PATH;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct WindowSearch {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
};

// Returning FALSE ends EnumWindows at the first match. Message-only windows are not enumerated, so
// they are never found this way.
BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam)
{
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Holds 63 characters and the terminator; a longer class name arrives cut short and does not
    // match.
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (process == search.process && std::wcscmp(name, search.windowClass) == 0) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

ProgramDriver::~ProgramDriver()
{
    Stop();
}

bool ProgramDriver::Start(const std::wstring& arguments)
{
    Stop();
    const std::wstring program = ProgramPath();
    // CreateProcessW may write into the command line, so it gets this modifiable string. The
    // quotes keep a path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    wchar_t root[] = L"\\";
    wchar_t current[MAX_PATH];
    // A lone backslash resolves to the root of the current drive: from C:\a\b it gives C:\.
    GetFullPathNameW(root, MAX_PATH, current, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, current, &startup,
                        &info))
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    return true;
}

bool ProgramDriver::Attach(HWND window)
{
    Stop();
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // SYNCHRONIZE serves the waits, PROCESS_TERMINATE serves Stop, and the query right serves
    // GetExitCodeProcess.
    process_ = processId ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       processId)
                         : nullptr;
    processId_ = process_ ? processId : 0;
    return process_ != nullptr;
}

bool ProgramDriver::WaitForExit(DWORD milliseconds, int& exitCode)
{
    // The wait comes first because a running process reports STILL_ACTIVE (259) as its exit code.
    // On false, exitCode is left untouched. The handle stays open, so the call can be repeated.
    if (!process_ || WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    exitCode = static_cast<int>(code);
    return true;
}

HWND ProgramDriver::FindOwnWindow(const wchar_t* windowClass) const
{
    WindowSearch search = {processId_, windowClass, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ProgramDriver::TermsDialogs() const
{
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search = {processId_, {}};
    // The callback goes on after a match, unlike MatchWindow, so that several dialogs open at once
    // are all collected.
    EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            Search& search = *reinterpret_cast<Search*>(lParam);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == search.process && IsWindowVisible(window) && GetDlgItem(window, IDC_TERMS_TEXT) &&
                GetDlgItem(window, IDC_DONT_ASK_AGAIN))
                search.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ProgramDriver::FindOwnChild(const wchar_t* windowClass) const
{
    struct ChildSearch {
        const wchar_t* windowClass;
        HWND found;
    } search = {windowClass, nullptr};
    HWND main = FindOwnWindow(kMainWindowClass);
    // EnumChildWindows given a null parent would enumerate top-level windows of every process
    // instead.
    if (!main)
        return nullptr;
    EnumChildWindows(
        main,
        [](HWND window, LPARAM lParam) -> BOOL {
            ChildSearch& child = *reinterpret_cast<ChildSearch*>(lParam);
            wchar_t name[64] = L"";
            GetClassNameW(window, name, 64);
            if (std::wcscmp(name, child.windowClass) != 0)
                return TRUE;
            child.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ProgramDriver::WaitForMainWindow(DWORD milliseconds)
{
    HWND main = nullptr;
    // The lambda stores each lookup in main, so after a timeout main holds the last, null result.
    PumpUntil([&] { return (main = FindOwnWindow(kMainWindowClass)) != nullptr; }, milliseconds);
    return main;
}

bool ProgramDriver::AnswerMessageBox(std::wstring& caption, std::wstring& text, DWORD milliseconds)
{
    HWND box = nullptr;
    // #32770 is the system's dialog class, shared by message boxes and other dialogs. The box must
    // also be visible before its texts are read.
    if (!PumpUntil([&] { return (box = FindOwnWindow(L"#32770")) != nullptr && IsWindowVisible(box); },
                   milliseconds))
        return false;
    wchar_t buffer[1024] = L"";
    GetWindowTextW(box, buffer, 1024);
    caption = buffer;
    // Cleared so that a failed read cannot pass the caption off as the text.
    buffer[0] = 0;
    GetDlgItemTextW(box, 0xFFFF, buffer, 1024);
    text = buffer;
    // Posted rather than sent, so this returns without waiting for the box to close.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
}

void ProgramDriver::Stop()
{
    if (!process_)
        return;
    // A zero wait only asks whether the process has ended already; its own exit code then stands.
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 255);
        // TerminateProcess returns before the process is gone, so its end is awaited for up to
        // five seconds.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
    process_ = nullptr;
    processId_ = 0;
}

std::wstring ReadProgramString(const wchar_t* value)
{
    wchar_t text[4096] = L"";
    // Counted in bytes, not characters: 8192 here. A missing value, another type or a longer
    // string gives "(none)".
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, kProgramKey, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(none)";
    return text;
}

std::vector<uint8_t> ReadProgramBytes(const wchar_t* value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD size = 0;
    std::vector<uint8_t> bytes;
    // The first query asks only for the size, the second fetches the data. If the second fails,
    // size becomes 0 and the last resize empties the vector. The type is not checked.
    if (RegQueryValueExW(key, value, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        bytes.resize(size);
        if (RegQueryValueExW(key, value, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
            size = 0;
        bytes.resize(size);
    }
    RegCloseKey(key);
    return bytes;
}

void StoreProgramValue(const wchar_t* value, DWORD type, const void* bytes, size_t size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size is in bytes and, for a string, has to count the terminator: L"ab" takes 6.
    RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(bytes), static_cast<DWORD>(size));
    RegCloseKey(key);
}

ProgramValues::ProgramValues(bool termsAccepted)
{
    // Must precede the store below, since it deletes the whole key with its values and subkeys.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    const BYTE accepted = 0x01;
    if (termsAccepted)
        StoreProgramValue(kDisclaimerSeenValue, REG_BINARY, &accepted, sizeof accepted);
}

ProgramValues::~ProgramValues()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
}
