// Prints how long the program takes from its start to the index screen being
// shown, on the demonstration database and on a 50,000-item synthetic one, and
// how long one keystroke in the search box takes to move the list on the large one.
//
// Runs with the root of the current drive as the device folder: the database
// is written there and the program started in it.
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "database/DatabaseFile.h"
#include "database/RecordLayout.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kIndexClass[] = L"index";
constexpr int kStarts = 5;

std::wstring HostPath(const char* path)
{
    std::wstring converted = L"Z:";
    for (const char* c = path; *c; ++c)
        converted += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return converted;
}

bool WriteDatabase(const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(kDatabaseFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Seconds from the program's start until its index screen is visible, or a negative value.
double TimeStartToIndex()
{
    const std::wstring program = HostPath(INTERACT_EXE_PATH);
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const double start = Seconds();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    double shown = -1;
    while (Seconds() - start < 30) {
        HWND main = FindWindowW(kMainWindowClass, nullptr);
        HWND index = main ? FindWindowExW(main, nullptr, kIndexClass, nullptr) : nullptr;
        if (index && IsWindowVisible(index)) {
            shown = Seconds() - start;
            PostMessageW(main, WM_CLOSE, 0, 0);
            break;
        }
        Sleep(1);
    }
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return shown;
}

double MedianStart()
{
    std::vector<double> samples;
    for (int run = 0; run < kStarts; ++run)
        samples.push_back(TimeStartToIndex());
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The mean time of one typed character moving the list, in the index screen
// of this process over the open database.
double TimeKeystroke()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BenchMain";
    RegisterClassW(&windowClass);
    HWND main = CreateWindowExW(0, L"BenchMain", L"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 268, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    HWND index = CreateIndexScreen(main);
    HWND search = index ? GetDlgItem(index, IDC_SEARCH_BOX) : nullptr;
    if (!search)
        return -1;
    SetFocus(search);
    Pump();
    const wchar_t typed[] = L"mqzbk";
    int keystrokes = 0;
    double elapsed = 0;
    for (int round = 0; round < 20; ++round) {
        SetWindowTextW(search, L"");
        for (const wchar_t* c = typed; *c; ++c, ++keystrokes) {
            const double start = Seconds();
            SendMessageW(search, WM_CHAR, *c, 1);
            elapsed += Seconds() - start;
        }
    }
    DestroyWindow(main);
    return elapsed / keystrokes;
}

}  // namespace

int main()
{
    std::vector<uint8_t> demo;
    {
        HANDLE file = CreateFileW(HostPath(DEMO_DATABASE_PATH).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "the demonstration database is not built\n");
            return 1;
        }
        demo.resize(GetFileSize(file, nullptr));
        DWORD read = 0;
        ReadFile(file, demo.data(), static_cast<DWORD>(demo.size()), &read, nullptr);
        CloseHandle(file);
    }
    std::vector<uint8_t> large;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(SynthParameters{}), large, error)) {
        std::fprintf(stderr, "synthetic database: %s\n", error.c_str());
        return 1;
    }

    std::printf("Start to index screen shown (median of %d starts)\n", kStarts);
    struct Database {
        const char* name;
        const std::vector<uint8_t>* bytes;
    } databases[] = {{"demonstration", &demo}, {"synthetic", &large}};
    double keystroke = -1;
    for (const Database& database : databases) {
        if (!WriteDatabase(*database.bytes))
            return 1;
        const double start = MedianStart();
        std::printf("  %-14s %8zu bytes  %8.1f ms\n", database.name, database.bytes->size(), start * 1e3);
        if (database.bytes == &large && OpenDatabase(nullptr)) {
            keystroke = TimeKeystroke();
            CloseDatabase();
        }
    }
    DeleteFileW(kDatabaseFileName);
    std::printf("One search-box keystroke moving the list on the synthetic database: %.3f ms\n", keystroke * 1e3);
    return 0;
}
