#include "tools/interact-ask/ReportFiles.h"

#include "protocol/ResultsFile.h"

#include <windows.h>

namespace {

// A database file larger than this is no database of ours: it is not read whole.
constexpr uint64_t kLargestDatabase = 1ull << 30;

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + ToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    LARGE_INTEGER size = {};
    bool read = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= kLargestDatabase;
    if (read) {
        bytes.assign(static_cast<size_t>(size.QuadPart), 0);
        size_t done = 0;
        DWORD got = 0;
        while (read && done < bytes.size()) {
            read = ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr) &&
                   got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    if (!read)
        error = "cannot read " + ToUtf8(path) + " whole (larger than 1 GiB, or a read failed)";
    return read;
}

bool WriteWholeFile(const std::wstring& path, std::string_view text, std::string& error)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + ToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    const bool done = text.size() <= MAXDWORD &&
                      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                      written == text.size();
    const bool closed = CloseHandle(file);
    if (done && closed)
        return true;
    DeleteFileW(path.c_str());
    error = "cannot write " + ToUtf8(path) + " whole; nothing is left of it";
    return false;
}
