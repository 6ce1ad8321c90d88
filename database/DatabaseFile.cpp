#include "database/DatabaseFile.h"

#include "database/RecordLayout.h"
#include "protocol/Protocol.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kNotFoundCaption[] = L"No Database Installed";
constexpr wchar_t kNotFoundText[] =
    L"Orvi-Interact database (QuendraInteractCEDatabase) not found on PDA.\n\n"
    L"If database is on a memory card, insert card and relaunch.\n\n"
    L"Orvi-Connect users - resync with Connect open.\n\n"
    L"Help: visit ";
constexpr wchar_t kErrorCaption[] = L"Error";
constexpr wchar_t kCannotOpenText[] = L"Unable to map file";
constexpr wchar_t kCannotMapText[] = L"Unable to map";
constexpr wchar_t kCannotViewText[] = L"Unable to view";

bool IsDotEntry(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool IsDatabaseName(const wchar_t* name)
{
    return CompareStringOrdinal(name, -1, kDatabaseFileName, -1, TRUE) == CSTR_EQUAL;
}

// Whether directory (which ends with a backslash) holds the file, asked for by name.
bool HoldsDatabase(const std::wstring& directory)
{
    return GetFileAttributesW((directory + kDatabaseFileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// directory ends with a backslash; it is restored before returning.
//
// One listing of the directory both finds the file and names the
// subdirectories: asking for the file's attributes first would, under Wine,
// read the whole directory once more in search of a differently cased name
// whenever the file is not there, which is in nearly every directory walked.
bool SearchDirectory(std::wstring& directory, wchar_t* path)
{
    const size_t length = directory.size();
    if (length + std::size(kDatabaseFileName) > MAX_PATH)
        return false;

    directory += L"*.*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(directory.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    directory.resize(length);
    bool present = false;
    std::vector<std::wstring> subdirectories;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Links and junctions are not followed: one that points back up the
            // tree would make the walk endless.
            const DWORD attributes = found.dwFileAttributes;
            if (IsDatabaseName(found.cFileName))
                present = true;
            else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                     !IsDotEntry(found.cFileName))
                subdirectories.emplace_back(found.cFileName);
        } while (!present && FindNextFileW(search, &found));
        FindClose(search);
    }
    // A directory that may not be listed may still hold the file.
    if (present || (search == INVALID_HANDLE_VALUE && HoldsDatabase(directory))) {
        wcscpy(path, (directory + kDatabaseFileName).c_str());
        return true;
    }

    for (const std::wstring& subdirectory : subdirectories) {
        directory += subdirectory;
        directory += L'\\';
        const bool success = SearchDirectory(directory, path);
        directory.resize(length);
        if (success)
            return true;
    }
    return false;
}

// A failed open holds nothing: a file handle left open would lock the file
// against its replacement by a newer copy.
bool Fail(ProgramDatabase& database, HWND owner, DatabaseFailures failures, const wchar_t* text,
          const wchar_t* caption = kErrorCaption)
{
    CloseDatabase(database);
    if (failures == DatabaseFailures::Shown)
        MessageBoxW(owner, text, caption, MB_OK);
    return false;
}

// The value as a string, if it is there. RRF_RT_REG_SZ takes an expandable
// string too, expanded.
bool ReadDeviceFolder(HKEY root, std::wstring& folder)
{
    constexpr DWORD kStrings = RRF_RT_REG_SZ;
    DWORD size = 0;
    if (RegGetValueW(root, kProgramKey, kDeviceFolderValue, kStrings, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, kProgramKey, kDeviceFolderValue, kStrings, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return false;
    folder = text.c_str();
    return true;
}

}  // namespace

std::wstring DatabaseSearchRoot()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        std::wstring folder;
        if (ReadDeviceFolder(root, folder) && !folder.empty())
            return folder.back() == L'\\' ? folder : folder + L'\\';
    }
    return L"\\";
}

bool SearchForDatabase(const wchar_t* directory, wchar_t* path)
{
    // Where the search starts is where the file most often lies: asked for by
    // name, it is found there without a listing.
    std::wstring walk = directory;
    if (walk.size() + std::size(kDatabaseFileName) <= MAX_PATH && HoldsDatabase(walk)) {
        wcscpy(path, (walk + kDatabaseFileName).c_str());
        return true;
    }
    return SearchDirectory(walk, path);
}

DatabaseIdentity IdentityOf(const DatabaseView& view)
{
    DatabaseIdentity identity;
    const std::span<const uint8_t> bytes = view.Bytes();
    identity.size = bytes.size();
    std::copy_n(bytes.begin(), std::min(bytes.size(), identity.header.size()), identity.header.begin());
    return identity;
}

ProgramDatabase::~ProgramDatabase()
{
    CloseDatabase(*this);
}

bool OpenDatabase(ProgramDatabase& database, HWND owner, DatabaseFailures failures)
{
    CloseDatabase(database);

    wchar_t found[MAX_PATH];
    if (!SearchForDatabase(DatabaseSearchRoot().c_str(), found))
        return Fail(database, owner, failures, (std::wstring(kNotFoundText) + kSupportAddress).c_str(),
                    kNotFoundCaption);
    wcscpy(database.path, found);

    HANDLE file = CreateFileW(database.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail(database, owner, failures, kCannotOpenText);
    database.file = file;

    database.mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!database.mapping)
        return Fail(database, owner, failures, kCannotMapText);

    LARGE_INTEGER size;
    const void* mapped = MapViewOfFile(database.mapping, FILE_MAP_READ, 0, 0, 0);
    if (!mapped || !GetFileSizeEx(file, &size)) {
        if (mapped)
            UnmapViewOfFile(mapped);
        return Fail(database, owner, failures, kCannotViewText);
    }
    database.viewMapped = true;
    database.view = DatabaseView({static_cast<const uint8_t*>(mapped), static_cast<size_t>(size.QuadPart)});
    return true;
}

void CloseDatabase(ProgramDatabase& database)
{
    if (database.viewMapped)
        UnmapViewOfFile(database.view.Bytes().data());
    database.viewMapped = false;
    database.view = {};
    if (database.mapping)
        CloseHandle(database.mapping);
    database.mapping = nullptr;
    if (database.file)
        CloseHandle(database.file);
    database.file = nullptr;
}

bool IsDatabaseOpen(const ProgramDatabase& database)
{
    return database.view.Bytes().data() != nullptr;
}

const wchar_t* DatabasePath(const ProgramDatabase& database)
{
    return database.path;
}

void AttachDatabaseImage(ProgramDatabase& database, std::span<const uint8_t> bytes)
{
    CloseDatabase(database);
    database.view = DatabaseView(bytes);
}
