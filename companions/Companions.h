// The companion programs of the same family: their fixed table, whether each
// is installed, starting them and handing work over to them.
#pragma once

#include "protocol/Protocol.h"

#include <windows.h>

#include <cstdint>

// Width of every field of a companion record, terminating zero included.
inline constexpr size_t kCompanionFieldSize = 52;

struct CompanionProgram {
    wchar_t windowClass[kCompanionFieldSize];  // empty for the calculator, which is only started
    wchar_t programFile[kCompanionFieldSize];
    wchar_t searchMessage[kCompanionFieldSize];
    wchar_t shortName[kCompanionFieldSize];    // its key under Software\Quendra
    wchar_t displayName[kCompanionFieldSize];  // its key under SOFTWARE\Apps
};
static_assert(sizeof(CompanionProgram) == 5 * 104);

// A record from its fields' texts, each cut to the field's width.
constexpr CompanionProgram MakeCompanion(const wchar_t* windowClass, const wchar_t* programFile,
                                         const wchar_t* searchMessage, const wchar_t* shortName,
                                         const wchar_t* displayName)
{
    CompanionProgram companion = {};
    const wchar_t* texts[] = {windowClass, programFile, searchMessage, shortName, displayName};
    wchar_t* fields[] = {companion.windowClass, companion.programFile, companion.searchMessage,
                         companion.shortName, companion.displayName};
    for (size_t field = 0; field < 5; ++field)
        for (size_t i = 0; i + 1 < kCompanionFieldSize && texts[field][i]; ++i)
            fields[field][i] = texts[field][i];
    return companion;
}

inline constexpr CompanionProgram kReaderProgram =
    MakeCompanion(L"OrviReader", L"QuendraReader.exe", kCompanionSearchMessage, L"Reader", L"Quendra Reader");
inline constexpr CompanionProgram kAnalyzeProgram =
    MakeCompanion(L"OrviAnalyze", L"QuendraAnalyze.exe", kCompanionSearchMessage, L"Analyze", L"Quendra Analyze");
inline constexpr CompanionProgram kCalculatorProgram = MakeCompanion(L"", L"", L"", L"", L"Quendra, Inc. Orvi-CALC");

// Whether the companion's "Instl" value, of any type whose data is four bytes,
// holds 1.
bool IsCompanionInstalled(const CompanionProgram& companion);
// Starts the companion's program from its install folder with these
// parameters (or none) and, when the shell accepted the start, waits with the
// wait cursor up to about five seconds for its window; the window, or null.
HWND StartCompanion(const CompanionProgram& companion, const wchar_t* parameters);
// Asks the companion to search for searchText (or nothing) in databaseFile (or
// its last file), starting it when it is not running; 1 when it was asked.
// For the calculator, LaunchCalculator's result.
int HandOffToCompanion(const CompanionProgram& companion, const wchar_t* searchText, const wchar_t* databaseFile);
// Starts the calculator with these parameters (or none); nonzero when the
// shell accepted the start.
int LaunchCalculator(const wchar_t* parameters);
