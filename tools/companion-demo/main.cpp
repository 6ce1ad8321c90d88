// A demonstration companion program, for trying interact's titles menu and
// hand-off without the real companions, and for the end-to-end tests. It takes
// its role from its own file name: QuendraReader.exe, QuendraAnalyze.exe, or
// the calculator stand-in OrviCalc.exe. Started with "/install" it records
// itself as installed in its folder, with "/uninstall" it removes that record;
// otherwise it opens a window that shows what it was handed. Every start and
// every request is also appended to companion.log in its folder.
#include "companions/Companions.h"
#include "platform/DeviceScreen.h"
#include "platform/MessageMap.h"
#include "protocol/Protocol.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kCalculatorFile[] = L"OrviCalc.exe";
constexpr wchar_t kCalculatorWindowClass[] = L"OrviCalcDemo";
constexpr wchar_t kLogFile[] = L"companion.log";
constexpr wchar_t kInstallOption[] = L"/install";
constexpr wchar_t kUninstallOption[] = L"/uninstall";

// The titles a demonstration companion says it has installed.
struct DemoTitle {
    const wchar_t* title;
    const wchar_t* file;
};
constexpr DemoTitle kReaderTitles[] = {{L"Quendra Drug Handbook", L"\\Quendra\\DrugHandbook.orv"},
                                       {L"Quendra Pediatric Dosing", L"\\Quendra\\PediatricDosing.orv"}};
constexpr DemoTitle kAnalyzeTitles[] = {{L"Quendra Lab Values", L"\\Quendra\\LabValues.orv"}};

// The role this copy plays, and what it was handed.
struct Demo {
    const CompanionProgram* companion = nullptr;  // null for the calculator
    const wchar_t* windowClass = kCalculatorWindowClass;
    const wchar_t* returnMessage = nullptr;
    std::vector<DemoTitle> titles;
    std::wstring folder;
    std::wstring fileName;
    std::wstring commandLine;
    std::wstring shown;  // the text of the window
};
Demo g_demo;

std::wstring CompanionKey(const wchar_t* below = nullptr)
{
    std::wstring key = std::wstring(kCompanionKeyPrefix) + g_demo.companion->shortName;
    return below ? key + L"\\" + below : key;
}

const wchar_t* DisplayName()
{
    return g_demo.companion ? g_demo.companion->displayName : kCalculatorProgram.displayName;
}

// Appends a line to companion.log beside the program, in UTF-16.
void Log(const std::wstring& line)
{
    HANDLE file = CreateFileW((g_demo.folder + L"\\" + kLogFile).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::wstring text = line + L"\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

// Its own folder and file name, and from the name its role; false for an unknown name.
bool TakeRole()
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring full(path, length);
    const size_t slash = full.find_last_of(L'\\');
    g_demo.folder = full.substr(0, slash);
    g_demo.fileName = full.substr(slash + 1);
    if (_wcsicmp(g_demo.fileName.c_str(), kReaderProgram.programFile) == 0) {
        g_demo.companion = &kReaderProgram;
        g_demo.returnMessage = kReaderReturnMessage;
        g_demo.titles.assign(std::begin(kReaderTitles), std::end(kReaderTitles));
    } else if (_wcsicmp(g_demo.fileName.c_str(), kAnalyzeProgram.programFile) == 0) {
        g_demo.companion = &kAnalyzeProgram;
        g_demo.returnMessage = kAnalyzeReturnMessage;
        g_demo.titles.assign(std::begin(kAnalyzeTitles), std::end(kAnalyzeTitles));
    } else if (_wcsicmp(g_demo.fileName.c_str(), kCalculatorFile) != 0) {
        return false;
    }
    if (g_demo.companion)
        g_demo.windowClass = g_demo.companion->windowClass;
    return true;
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::wstring ReadText(const std::wstring& keyName, const wchar_t* name)
{
    wchar_t text[1024] = L"";
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, keyName.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(none)";
    return text;
}

// Its list of installed titles, under its own key.
void WriteTitles()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CompanionKey(kInstalledBooksKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD count = static_cast<DWORD>(g_demo.titles.size());
    RegSetValueExW(key, kTitleCountValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
    for (DWORD n = 0; n < count; ++n) {
        SetText(key, (kTitleValuePrefix + std::to_wstring(n)).c_str(), g_demo.titles[n].title);
        SetText(key, (kTitleFileValuePrefix + std::to_wstring(n)).c_str(), g_demo.titles[n].file);
    }
    RegCloseKey(key);
}

// Records this copy as installed in its folder, with its titles, as its installer would.
int Install()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kAppsKeyPrefix) + DisplayName()).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    const DWORD installed = 1;
    RegSetValueExW(key, kInstalledValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&installed), sizeof(installed));
    SetText(key, kInstallDirValue, g_demo.folder);
    RegCloseKey(key);
    if (g_demo.companion) {
        WriteTitles();
        return 0;
    }
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCalculatorKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    SetText(key, kCalculatorFileValue, g_demo.fileName);
    RegCloseKey(key);
    return 0;
}

int Uninstall()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kAppsKeyPrefix) + DisplayName()).c_str());
    if (g_demo.companion)
        RegDeleteTreeW(HKEY_CURRENT_USER, CompanionKey().c_str());
    else
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCalculatorKey);
    return 0;
}

void Show(HWND window, const std::wstring& text)
{
    g_demo.shown = text;
    InvalidateRect(window, nullptr, TRUE);
}

// "QuendraReaderGetDBList": writes the titles and tells the asking window.
LRESULT OnGetTitleList(HWND, UINT, WPARAM wParam, LPARAM)
{
    WriteTitles();
    Log(L"titles asked");
    PostMessageW(reinterpret_cast<HWND>(wParam), RegisterWindowMessageW(g_demo.returnMessage), 0, 0);
    return 0;
}

// "QuendraReaderSearch": shows the file and the text it was handed.
LRESULT OnSearch(HWND window, UINT, WPARAM, LPARAM)
{
    const std::wstring file = ReadText(CompanionKey(), kDatabaseFileValue);
    const std::wstring text = ReadText(CompanionKey(), kSearchStringValue);
    Log(L"search file=[" + file + L"] text=[" + text + L"]");
    Show(window, std::wstring(g_demo.fileName) + L"\n\nStarted with: [" + g_demo.commandLine + L"]\n\nDBFileName: " +
                     file + L"\nSearchString: " + text);
    return 0;
}

// WM_PAINT: what the companion was handed.
LRESULT OnPaint(HWND window, UINT, WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    InflateRect(&client, -8, -8);
    DrawTextW(dc, g_demo.shown.c_str(), -1, &client, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(window, &paint);
    return 0;
}

LRESULT OnDestroy(HWND, UINT, WPARAM, LPARAM)
{
    PostQuitMessage(0);
    return 0;
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_PAINT, OnPaint},
    {WM_DESTROY, OnDestroy},
};
RegisteredMessageEntry g_registered[] = {
    {kGetTitleListMessage, OnGetTitleList},
    {kCompanionSearchMessage, OnSearch},
};

LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, g_registered, window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    if (!TakeRole())
        return 2;
    g_demo.commandLine = commandLine;
    if (g_demo.commandLine == kInstallOption)
        return Install();
    if (g_demo.commandLine == kUninstallOption)
        return Uninstall();
    Log(L"started [" + g_demo.commandLine + L"]");

    // The calculator answers nothing; its window only shows how it was started.
    if (g_demo.companion)
        RegisterMessageEntries(g_registered);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DemoProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = g_demo.windowClass;
    if (!RegisterClassW(&windowClass))
        return 1;
    g_demo.shown = g_demo.fileName + L"\n\nStarted with: [" + g_demo.commandLine + L"]";
    // Beside the device screen, so that both can be seen.
    const RECT device = DeviceScreenRect();
    HWND window = CreateWindowExW(0, g_demo.windowClass, DisplayName(), WS_OVERLAPPEDWINDOW, device.right + 8,
                                  device.top, 320, 240, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    // "/H" asks for a start in the background; interact shows the window itself.
    if (g_demo.commandLine != kHiddenSwitch)
        ShowWindow(window, SW_SHOW);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
