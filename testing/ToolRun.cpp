/*
 * Runs a child process with its standard output and error sent into two pipes, drains them one
 * after the other, then collects the exit code. Closing each pipe end at the right moment is what
 * lets the reading finish.
 */
#include "testing/ToolRun.h"

namespace {

// A pipe whose write end the tool inherits; the read end, or null.
HANDLE OutputPipe(HANDLE& write)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 1 << 16))
        return nullptr;
    // CreatePipe made both ends inheritable; the read end is taken back so that the child receives
    // only write ends.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return read;
}

std::string ReadToEnd(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // ReadFile fails once the last write end is closed, which ends the loop. Carriage returns are
    // dropped wherever they stand: "a\r\nb" becomes "a\nb".
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (buffer[i] != '\r')
                text += buffer[i];
    CloseHandle(pipe);
    return text;
}

}  // namespace

std::wstring HostPath(const wchar_t* path)
{
    std::wstring windowsPath = std::wstring(L"Z:") + path;
    for (wchar_t& c : windowsPath)
        if (c == L'/')
            c = L'\\';
    return windowsPath;
}

bool RunTool(const std::wstring& program, const std::wstring& arguments, ToolRun& run)
{
    HANDLE outputWrite = nullptr, errorsWrite = nullptr;
    HANDLE output = OutputPipe(outputWrite);
    HANDLE errors = OutputPipe(errorsWrite);
    if (!output || !errors)
        return false;
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outputWrite;
    startup.hStdError = errorsWrite;
    PROCESS_INFORMATION info = {};
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
    // Must come before the reading: while this process held a write end, ReadFile would never see
    // the pipe end.
    CloseHandle(outputWrite);
    CloseHandle(errorsWrite);
    if (started) {
        // ReadToEnd also closes the pipe, so only the other branch closes the read ends itself.
        run.output = ReadToEnd(output);
        run.errors = ReadToEnd(errors);
        WaitForSingleObject(info.hProcess, INFINITE);
        GetExitCodeProcess(info.hProcess, &run.exitCode);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    } else {
        CloseHandle(output);
        CloseHandle(errors);
    }
    return started;
}
