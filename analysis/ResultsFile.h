// The results file of an analysis request: UTF-16LE lines, each ended by a
// line feed, without byte-order mark or declaration, and a final 16-bit NUL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t kResultsFileName[] = L"results.xml";

// One name of the request and what it matched.
struct RequestedName {
    std::wstring name;
    bool convertible = true;  // false: the name has no form in the ANSI code page, and no lines
    bool matched = false;
    uint32_t item = 0;
};

// The file's text, from the names and the sections of the result list. Names
// are written as given, unescaped: readers take the file line by line.
std::wstring FormatResults(const std::vector<RequestedName>& names);
// The results file beside the database file.
std::wstring ResultsFilePath();
bool WriteResultsFile(const std::wstring& path, const std::wstring& text);
