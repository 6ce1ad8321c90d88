// The options that every command-line tool answers alike: --help and --version.
#pragma once

#include "protocol/Version.h"

#include <cstdio>
#include <cwchar>

// Prints the usage for "--help" and the tool's version for "--version" on
// standard output and yields true (the tool then ends with 0); false for any
// other argument.
inline bool AnswerHelpOrVersion(const wchar_t* argument, const char* toolName, const char* usage)
{
    if (std::wcscmp(argument, L"--help") == 0) {
        std::fputs(usage, stdout);
        return true;
    }
    if (std::wcscmp(argument, L"--version") == 0) {
        std::printf("%s %s\n", toolName, kProgramVersion);
        return true;
    }
    return false;
}
