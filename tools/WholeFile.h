// Reads files for the tools, tests and benchmarks: a whole file into memory,
// a file mapped, or an open file piece by piece. The program itself maps its
// database.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>

// Files larger than this are refused unless the caller names another limit.
constexpr uint64_t kWholeFileLimit = 1ull << 30;

// Why a file was not read.
enum class WholeFileFault {
    None,
    Missing,     // no such file or folder
    CannotOpen,  // a folder, no access, locked by another process
    NoSize,      // opened, but its size cannot be had (a device)
    TooLarge,    // over the limit
    Uneven,      // not a whole number of the container's elements (an odd byte in 16-bit text)
    ReadFailed,  // a read failed or ended before the size
};

struct WholeFileRead {
    WholeFileFault fault = WholeFileFault::None;
    DWORD systemError = 0;  // GetLastError() of the call that failed, or 0
    uint64_t size = 0;      // the file's size in bytes, once known
    uint64_t bytesRead = 0;
    explicit operator bool() const { return fault == WholeFileFault::None; }
};

// Reads the file into room for count elements of elementSize bytes that
// makeRoom(context, count) gives; on failure it asks for room for none.
WholeFileRead ReadWholeFileInto(const std::wstring& path, uint64_t limit, size_t elementSize, void* context,
                                void* (*makeRoom)(void* context, size_t count));

// The file's bytes into a std::string or std::vector<uint8_t>, or its 16-bit
// text into a std::wstring; contents are empty after a failure.
template <typename Container>
WholeFileRead ReadWholeFile(const std::wstring& path, Container& contents, uint64_t limit = kWholeFileLimit)
{
    using Element = typename Container::value_type;
    static_assert(sizeof(Element) == 1 || sizeof(Element) == 2);
    return ReadWholeFileInto(path, limit, sizeof(Element), &contents, [](void* context, size_t count) -> void* {
        Container& room = *static_cast<Container*>(context);
        room.assign(count, Element());
        return room.data();
    });
}

// An open file, closed when its holder goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }

    HANDLE Handle() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (IsOpen())
            CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Reads count bytes of an open file from offset on; false when they cannot all be read.
bool ReadFileAt(HANDLE file, uint64_t offset, void* into, size_t count);

// A file mapped for reading, its bytes there until the holder goes. While it
// is mapped, others may read the file but not change or replace it.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file (an empty one as no bytes), in place of any mapped before.
    WholeFileRead Map(const std::wstring& path, uint64_t limit = kWholeFileLimit);
    std::span<const uint8_t> Bytes() const { return {view_, size_}; }

private:
    void Unmap();

    FileHandle file_;
    HANDLE mapping_ = nullptr;
    const uint8_t* view_ = nullptr;
    size_t size_ = 0;
};
