// Starting the companion programs and handing work over to them.
#include "companions/Companions.h"
#include "companions/RegistryValues.h"

#include <shellapi.h>

#include <string>

namespace {

// How a started companion's window is waited for: this many looks, this far apart.
constexpr int kWindowLooks = 100;
constexpr DWORD kLookInterval = 50;
// Time the companion is given, once its window exists, to finish starting.
constexpr DWORD kSettleTime = 300;

bool IsGiven(const wchar_t* text)
{
    return text && *text;
}

// A plain file name: no folder, no drive, not "." or "..".
bool IsPlainFileName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring::npos;
}

// The program file in the install folder that SOFTWARE\Apps\ + displayName
// names; false when the folder is missing, empty, not a text, or the path
// would not fit a path.
bool InstalledProgramPath(const wchar_t* displayName, const std::wstring& programFile, std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kAppsKeyPrefix) + displayName).c_str(), 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return false;
    std::wstring folder;
    const bool read = ReadRegistryText(key, kInstallDirValue, folder);
    RegCloseKey(key);
    if (!read || folder.empty())
        return false;
    path = folder + L"\\" + programFile;
    return path.size() < MAX_PATH;
}

// Asks the shell to start the program with these parameters (or none).
bool ShellStart(const std::wstring& path, const wchar_t* parameters)
{
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof(start);
    start.fMask = SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"Open";
    start.lpFile = path.c_str();
    start.lpParameters = parameters;
    start.nShow = SW_HIDE;
    return ShellExecuteExW(&start) != FALSE;
}

// Looks for the companion's window until it appears or the looks run out.
HWND WaitForCompanionWindow(const CompanionProgram& companion)
{
    for (int look = 0; look < kWindowLooks; ++look) {
        Sleep(kLookInterval);
        if (HWND window = FindWindowW(companion.windowClass, nullptr)) {
            Sleep(kSettleTime);
            return window;
        }
    }
    return nullptr;
}

// Writes what the companion is to open and search for under its own key.
void WriteHandOffValues(const CompanionProgram& companion, const wchar_t* searchText, const wchar_t* databaseFile)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kCompanionKeyPrefix) + companion.shortName).c_str(), 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    auto setText = [key](const wchar_t* name, const wchar_t* text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    };
    std::wstring lastFile;
    if (IsGiven(databaseFile))
        setText(kDatabaseFileValue, databaseFile);
    else if (ReadRegistryText(key, kLastFileValue, lastFile))
        setText(kDatabaseFileValue, lastFile.c_str());
    else
        RegDeleteValueW(key, kDatabaseFileValue);
    if (IsGiven(searchText))
        setText(kSearchStringValue, searchText);
    else
        RegDeleteValueW(key, kSearchStringValue);
    RegCloseKey(key);
}

}  // namespace

bool IsCompanionInstalled(const CompanionProgram& companion)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kAppsKeyPrefix) + companion.displayName).c_str(), 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD installed = 0;
    const bool read = ReadRegistryFourBytes(key, kInstalledValue, installed);
    RegCloseKey(key);
    return read && installed == 1;
}

HWND StartCompanion(const CompanionProgram& companion, const wchar_t* parameters)
{
    std::wstring path;
    if (!InstalledProgramPath(companion.displayName, companion.programFile, path))
        return nullptr;
    // Nothing else is handled while the window is awaited: the cursor says so.
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // A program the shell refused to start shows no window: not waited for.
    HWND window = ShellStart(path, IsGiven(parameters) ? parameters : nullptr) ? WaitForCompanionWindow(companion)
                                                                                : nullptr;
    SetCursor(previous);
    return window;
}

int LaunchCalculator(const wchar_t* parameters)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCalculatorKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    std::wstring programFile;
    const bool read = ReadRegistryText(key, kCalculatorFileValue, programFile);
    RegCloseKey(key);
    std::wstring path;
    if (!read || !IsPlainFileName(programFile) ||
        !InstalledProgramPath(kCalculatorProgram.displayName, programFile, path))
        return 0;
    return ShellStart(path, IsGiven(parameters) ? parameters : nullptr) ? 1 : 0;
}

int HandOffToCompanion(const CompanionProgram& companion, const wchar_t* searchText, const wchar_t* databaseFile)
{
    if (!companion.windowClass[0])
        return LaunchCalculator(searchText);
    HWND window = FindWindowW(companion.windowClass, nullptr);
    WriteHandOffValues(companion, searchText, databaseFile);
    if (!window)
        window = StartCompanion(companion, searchText);
    if (!window)
        return 0;
    PostMessageW(window, RegisterWindowMessageW(companion.searchMessage), 0, 0);
    // The window itself: the handheld's way of bringing its owned windows
    // along too, the handle with its low bit set, names no window on the
    // desktop system, and the call would bring nothing forward.
    SetForegroundWindow(window);
    return 1;
}
