// The companion programs of the same family: their fixed table, whether each
// is installed, and handing work over to them.
#pragma once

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

inline constexpr CompanionProgram kReaderProgram = {L"OrviReader", L"QuendraReader.exe", L"QuendraReaderSearch",
                                                    L"Reader", L"Quendra Reader"};
inline constexpr CompanionProgram kAnalyzeProgram = {L"OrviAnalyze", L"QuendraAnalyze.exe", L"QuendraReaderSearch",
                                                     L"Analyze", L"Quendra Analyze"};
inline constexpr CompanionProgram kCalculatorProgram = {L"", L"", L"", L"", L"Quendra, Inc. Orvi-CALC"};

// Whether the companion's "Instl" value says it is installed.
bool IsCompanionInstalled(const CompanionProgram& companion);
// Asks the companion to search for searchText (or nothing) in databaseFile (or
// its last file), starting it when it is not running; 1 when it was asked.
int HandOffToCompanion(const CompanionProgram& companion, const wchar_t* searchText, const wchar_t* databaseFile);
// Opens the installed title behind a command of the titles drop-down.
void OpenInstalledTitle(UINT command);
