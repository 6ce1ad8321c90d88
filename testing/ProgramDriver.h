// Runs the built program in the test device folder and drives it from
// outside, as another program would: its command line, its windows, its
// message boxes, the registry.
#pragma once

#include "protocol/ProgramValues.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ProgramDriver {
public:
    ProgramDriver() = default;
    ~ProgramDriver();  // ends the program if it still runs
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // Starts interact.exe with this exact command line (after the program's
    // name), with the root of the test device folder as current directory.
    bool Start(const std::wstring& arguments);
    // Takes on the running program that owns this window (one another program
    // started), as if started here; false when its process cannot be opened.
    bool Attach(HWND window);
    // The process's exit code once it has ended within the time, else nothing.
    bool WaitForExit(DWORD milliseconds, int& exitCode);
    // The program's main window once it exists, or null.
    HWND WaitForMainWindow(DWORD milliseconds = 10000);
    // The first window of this class that belongs to the process, or null.
    HWND FindOwnWindow(const wchar_t* windowClass) const;
    // The process's visible terms-of-use dialogs, known by their text box and "Don't ask again".
    std::vector<HWND> TermsDialogs() const;
    // The first window of this class among the children of the process's main window, or null.
    HWND FindOwnChild(const wchar_t* windowClass) const;
    // Reads and answers (OK) the process's message box; false when none showed in time.
    bool AnswerMessageBox(std::wstring& caption, std::wstring& text, DWORD milliseconds = 10000);
    void Stop();

    DWORD ProcessId() const { return processId_; }

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

// The program's registry values, under HKEY_CURRENT_USER\Software\Quendra\Interact,
// read and written here on their own; they are removed with DeleteProgramValue.
std::wstring ReadProgramString(const wchar_t* value);
std::vector<uint8_t> ReadProgramBytes(const wchar_t* value);  // empty when missing
void StoreProgramValue(const wchar_t* value, DWORD type, const void* bytes, size_t size);

// Every value of the program's key removed when made and when destroyed, so
// that a test starts from a clean registry and leaves nothing behind. With
// termsAccepted, "DisclaimerSeen" holds 0x01 meanwhile: the program then starts
// straight to its index screen.
class ProgramValues {
public:
    explicit ProgramValues(bool termsAccepted = true);
    ~ProgramValues();
    ProgramValues(const ProgramValues&) = delete;
    ProgramValues& operator=(const ProgramValues&) = delete;
};
