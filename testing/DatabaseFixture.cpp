/*
 * Sets up what database tests run against: one shared database, an image attached to it for a
 * scope, an emptied device folder and a record of message boxes. Each scoped helper acts in its
 * constructor and cleans up in its destructor. The database and the message box record are shared
 * state, so two helpers of one kind must not overlap.
 */
#include "testing/DatabaseFixture.h"

#include "database/DatabaseFile.h"

#include <gtest/gtest.h>

ProgramDatabase& TestDatabase()
{
    static ProgramDatabase database;
    return database;
}

GuardedDatabaseImage::GuardedDatabaseImage(const std::vector<uint8_t>& bytes) : GuardedDatabaseBytes(bytes)
{
    AttachDatabaseImage(TestDatabase(), View().Bytes());
}

GuardedDatabaseImage::~GuardedDatabaseImage()
{
    // The base class frees the bytes after this body has run, so the database lets go of them
    // first.
    CloseDatabase(TestDatabase());
}

namespace {

void RemoveContents(const std::wstring& directory)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // The . and .. entries must be skipped, or the recursion would leave the directory or never
    // end. A directory is emptied before it is removed, since RemoveDirectoryW takes only empty
    // ones.
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = directory + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveContents(path + L"\\");
            RemoveDirectoryW(path.c_str());
        } else {
            // DeleteFileW refuses a read-only file.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Long paths need the \\?\ form; it takes a drive-qualified path.
std::wstring LongPath(const std::wstring& path)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // With D:\work current, a\b becomes \\?\D:\a\b, and an empty path becomes the drive's root.
    return L"\\\\?\\" + std::wstring(current, 2) + L"\\" + path;
}

}  // namespace

TestDevice::TestDevice()
{
    CloseDatabase(TestDatabase());
    RemoveContents(LongPath(L""));
}

TestDevice::~TestDevice()
{
    CloseDatabase(TestDatabase());
    RemoveContents(LongPath(L""));
}

void TestDevice::MakeDirectory(const std::wstring& path)
{
    // Parents come first: a\b\c makes a, then a\b. Failures are passed over here because a parent
    // may exist already; the last call decides.
    for (size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(LongPath(path.substr(0, at)).c_str(), nullptr);
    const bool made = CreateDirectoryW(LongPath(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    ASSERT_TRUE(made) << "cannot create a directory of " << path.size() << " characters";
}

void TestDevice::WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the check, because a failed ASSERT returns at once.
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

namespace {

HHOOK g_hook = nullptr;
std::vector<ShownMessageBox> g_shown;

LRESULT CALLBACK WatchMessageBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t className[32] = L"";
        GetClassNameW(box, className, 32);
        if (std::wcscmp(className, L"#32770") == 0) {
            wchar_t caption[256] = L"", text[1024] = L"";
            GetWindowTextW(box, caption, 256);
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            g_shown.push_back({caption, text});
            // Posted, not sent, so that the box can finish activating before it is answered.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

MessageBoxWatch::MessageBoxWatch()
{
    g_shown.clear();
    g_hook = SetWindowsHookExW(WH_CBT, WatchMessageBoxes, nullptr, GetCurrentThreadId());
}

MessageBoxWatch::~MessageBoxWatch()
{
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}

const std::vector<ShownMessageBox>& MessageBoxWatch::Shown() const
{
    return g_shown;
}
