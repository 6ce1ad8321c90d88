// Programs that the benchmarks run to their end, timed from outside, their
// output into a file.
#pragma once

#include "bench/BenchTimer.h"

#include <windows.h>

#include <string>

// A file for a started program's output, created anew and inherited by it;
// "NUL" for output that goes nowhere.
inline HANDLE OutputFileForProgram(const std::wstring& path)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       path == L"NUL" ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs the program with these arguments, its standard output and errors to
// these handles, and waits for its end: the wall time from its start, or a
// negative value when it could not start (exitCode then 255).
inline double RunToEnd(const std::wstring& program, const std::wstring& arguments, HANDLE output, HANDLE errors,
                       DWORD& exitCode)
{
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION info = {};
    exitCode = 255;
    const double start = Seconds();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info))
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    const double seconds = Seconds() - start;
    GetExitCodeProcess(info.hProcess, &exitCode);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return seconds;
}

// The size of an open file.
inline LONGLONG FileSize(HANDLE file)
{
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    return size.QuadPart;
}
