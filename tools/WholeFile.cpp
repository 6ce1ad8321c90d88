/*
 * Reads files through the Windows API in three ways: whole into a caller's container, in pieces at
 * given offsets, or as a read-only view. For a whole file, ReadWholeFileInto owns the handle while
 * ReadOpenFile checks the size, asks the makeRoom callback for memory and fills it. MappedFile
 * keeps its file, mapping and view together until Unmap, which also runs before each new Map and
 * on destruction. Whole reads and mappings explain a failure in a WholeFileRead; ReadFileAt only
 * says whether it got every byte.
 */
#include "tools/WholeFile.h"

#include <algorithm>

namespace {

// One ReadFile asks for at most this many bytes.
constexpr uint64_t kLargestRead = 1u << 30;

// The caller keeps ownership of the handle. makeRoom takes a count of elements, not bytes, and is
// called only once the size has passed every check, so a refused file costs no memory.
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
    // The second test matters where size_t has 32 bits: a larger size would be cut by the cast
    // below.
    if (result.size > limit || result.size > SIZE_MAX) {
        result.fault = WholeFileFault::TooLarge;
        return result;
    }
    if (result.size % elementSize != 0) {
        result.fault = WholeFileFault::Uneven;
        return result;
    }
    // For an empty file this asks for 0 elements and the loop never runs, so the returned pointer
    // is not used.
    auto* bytes = static_cast<uint8_t*>(makeRoom(context, static_cast<size_t>(result.size / elementSize)));
    while (result.bytesRead < result.size) {
        // ReadFile counts in 32 bits. The cap keeps the cast exact, and a file of 2.5 GiB takes at
        // least three rounds.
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
    // Drops old content and anything partly read. This also runs when the open failed, so makeRoom
    // must accept a count of 0 without an earlier call.
    if (!result)
        makeRoom(context, 0);
    return result;
}

// Expects a handle opened without FILE_FLAG_OVERLAPPED, so that each ReadFile finishes before it
// returns. On failure the buffer may already hold the first bytes: reading 3 at offset 8 of a
// ten-byte file stores 2, then fails at offset 10.
bool ReadFileAt(HANDLE file, uint64_t offset, void* into, size_t count)
{
    auto* bytes = static_cast<uint8_t*>(into);
    while (count > 0) {
        OVERLAPPED at = {};
        // The offset travels as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(count, kLargestRead));
        DWORD got = 0;
        if (!ReadFile(file, bytes, wanted, &got, &at) || got == 0)
            return false;
        bytes += got;
        offset += got;
        count -= got;
    }
    return true;
}

MappedFile::~MappedFile()
{
    Unmap();
}

void MappedFile::Unmap()
{
    if (view_)
        UnmapViewOfFile(view_);
    if (mapping_)
        CloseHandle(mapping_);
    // Resetting the fields keeps a later call, such as the destructor's, from releasing the same
    // view or mapping twice.
    view_ = nullptr;
    mapping_ = nullptr;
    size_ = 0;
    file_.Close();
}

WholeFileRead MappedFile::Map(const std::wstring& path, uint64_t limit)
{
    Unmap();
    WholeFileRead result;
    // Not shared for writing: the bytes must not change under the reader.
    file_ = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_RANDOM_ACCESS, nullptr));
    if (!file_.IsOpen()) {
        result.systemError = GetLastError();
        result.fault = result.systemError == ERROR_FILE_NOT_FOUND || result.systemError == ERROR_PATH_NOT_FOUND
                           ? WholeFileFault::Missing
                           : WholeFileFault::CannotOpen;
        return result;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file_.Handle(), &size)) {
        result.fault = WholeFileFault::NoSize;
        // Saved before Unmap, whose own system calls may overwrite the last error.
        result.systemError = GetLastError();
        Unmap();
        return result;
    }
    result.size = static_cast<uint64_t>(size.QuadPart);
    if (result.size > limit || result.size > SIZE_MAX) {
        result.fault = WholeFileFault::TooLarge;
        Unmap();
        return result;
    }
    // Windows refuses to create a mapping of an empty file, so this counts as success with no view
    // and a size of 0.
    if (result.size == 0)
        return result;  // nothing to map
    // The zeros for the maximum size mean the file's current size, and the zero length in the next
    // call maps all of it.
    mapping_ = CreateFileMappingW(file_.Handle(), nullptr, PAGE_READONLY, 0, 0, nullptr);
    view_ = mapping_ ? static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    if (!view_) {
        result.fault = WholeFileFault::ReadFailed;
        result.systemError = GetLastError();
        Unmap();
        return result;
    }
    // Set only once the view exists, so after any failure the size stays 0.
    size_ = static_cast<size_t>(result.size);
    result.bytesRead = result.size;
    return result;
}
