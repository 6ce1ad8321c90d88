// What a start of the program asks for, read from its command line.
#pragma once

#include <string>

enum class StartKind {
    Plain,   // empty command line
    Hidden,  // "/H": start, or turn the running instance, hidden
    Quit,    // "/Q": close the running instance
    Search,  // a search term
};

struct StartRequest {
    StartKind kind = StartKind::Plain;
    std::wstring term;  // for Search
};

// The first four bytes "IDMM" mark an 8-bit term in the ANSI code page (at most
// 39 bytes); "/H" and "/Q" count only exactly so; any other text is a term.
StartRequest ReadCommandLine(const wchar_t* commandLine);
