// A command-line tool of the build run as a user runs it: its command line,
// its standard output and error, its exit code.
#pragma once

#include <windows.h>

#include <string>

struct ToolRun {
    DWORD exitCode = 0;
    std::string output;  // standard output, line ends as line feeds
    std::string errors;  // standard error, the same
};

// A built program's path (as the build gives it, with slashes) as a path of
// drive Z:, which holds the whole host file system.
std::wstring HostPath(const wchar_t* path);

// Runs the program with these arguments in the current directory and waits
// for its end; false when it cannot be started. Each output is read whole
// after the other: a tool that fills the pipe of standard error (64 KiB)
// before it ends its standard output would wait for ever.
bool RunTool(const std::wstring& program, const std::wstring& arguments, ToolRun& run);
