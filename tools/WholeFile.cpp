#include "tools/WholeFile.h"

#include <algorithm>

namespace {

// One ReadFile asks for at most this many bytes.
constexpr uint64_t kLargestRead = 1u << 30;

WholeFileRead ReadOpenFile(HANDLE file, uint64_t limit, size_t elementSize, void* context,
                           void* (*makeRoom)(void*, size_t))
{
    WholeFileRead result;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) {
        result.fault = WholeFileFault::NoSize;
        result.systemError = GetLastError();
        return result;
    }
    result.size = static_cast<uint64_t>(size.QuadPart);
    if (result.size > limit || result.size > SIZE_MAX) {
        result.fault = WholeFileFault::TooLarge;
        return result;
    }
    if (result.size % elementSize != 0) {
        result.fault = WholeFileFault::Uneven;
        return result;
    }
    auto* bytes = static_cast<uint8_t*>(makeRoom(context, static_cast<size_t>(result.size / elementSize)));
    while (result.bytesRead < result.size) {
        const DWORD wanted = static_cast<DWORD>(std::min(result.size - result.bytesRead, kLargestRead));
        DWORD got = 0;
        const bool read = ReadFile(file, bytes + result.bytesRead, wanted, &got, nullptr);
        if (!read || got == 0) {
            // Nothing read without an error: the file was cut short since its size was taken.
            result.fault = WholeFileFault::ReadFailed;
            result.systemError = read ? 0 : GetLastError();
            break;
        }
        result.bytesRead += got;
    }
    return result;
}

}  // namespace

WholeFileRead ReadWholeFileInto(const std::wstring& path, uint64_t limit, size_t elementSize, void* context,
                                void* (*makeRoom)(void* context, size_t count))
{
    // Others may read, write or delete it meanwhile: the reader takes a copy.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    WholeFileRead result;
    if (file == INVALID_HANDLE_VALUE) {
        result.systemError = GetLastError();
        result.fault = result.systemError == ERROR_FILE_NOT_FOUND || result.systemError == ERROR_PATH_NOT_FOUND
                           ? WholeFileFault::Missing
                           : WholeFileFault::CannotOpen;
    } else {
        result = ReadOpenFile(file, limit, elementSize, context, makeRoom);
        CloseHandle(file);
    }
    if (!result)
        makeRoom(context, 0);
    return result;
}
