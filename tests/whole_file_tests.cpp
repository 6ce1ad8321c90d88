// The file readers of the tools, the tests and the benchmarks: a whole file,
// a file mapped, an open file read at offsets.
#include "testing/DatabaseFixture.h"
#include "tools/WholeFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    // The iterator pair keeps a NUL inside the text, and each char above 0x7F becomes its byte
    // value, so '\xFF' arrives as 255.
    return {text.begin(), text.end()};
}

TEST(WholeFile, ReadsEveryByteIntoEachKindOfContainer)
{
    TestDevice device;
    // The explicit length of 6 is needed: built from the literal alone, the string would end at
    // the NUL after 'a'. The NUL, the 0xFF and the CR LF would each show up a reader that treats
    // the file as text.
    const std::string bytes("a\0b\xFF\r\n", 6);
    device.WriteFile(L"six.bin", Bytes(bytes));
    device.WriteFile(L"empty.bin", {});

    // The old content must be replaced, not appended to.
    std::string text = "old";
    WholeFileRead read = ReadWholeFile(L"\\six.bin", text);
    EXPECT_TRUE(read);
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(read.size, 6u);
    EXPECT_EQ(read.bytesRead, 6u);

    std::vector<uint8_t> vector;
    EXPECT_TRUE(ReadWholeFile(L"\\six.bin", vector));
    EXPECT_EQ(std::string(vector.begin(), vector.end()), bytes);

    std::wstring wide;
    EXPECT_TRUE(ReadWholeFile(L"\\six.bin", wide));
    // Six bytes fill three two-byte units, low byte first: 61 00, 62 FF and 0D 0A become 0x0061,
    // 0xFF62 and 0x0A0D.
    EXPECT_EQ(wide, std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), 3));

    // An empty file is a success, so only the cleared container tells that "old" was dropped.
    text = "old";
    EXPECT_TRUE(ReadWholeFile(L"\\empty.bin", text));
    EXPECT_EQ(text, "");

    // A limit the file just meets is not exceeded.
    EXPECT_TRUE(ReadWholeFile(L"\\six.bin", text, 6));
    EXPECT_EQ(text, bytes);
}

TEST(WholeFile, FailuresSayWhyAndLeaveNothing)
{
    TestDevice device;
    device.WriteFile(L"six.bin", Bytes("abcdef"));
    device.WriteFile(L"odd.txt", Bytes("abc"));
    device.MakeDirectory(L"folder");
    // Held open by another reader that shares nothing.
    device.WriteFile(L"locked.bin", Bytes("abc"));
    // With a share mode of 0 every later open fails until this handle is closed, even one that
    // offers to share everything.
    HANDLE locked = CreateFileW(L"\\locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);

    // A size of 0 is expected where the file never opens. The last two cases are refused after the
    // size was taken, so they report it, and carry no system error because no system call failed.
    struct Case {
        const wchar_t* path;
        uint64_t limit;
        bool wide;
        WholeFileFault fault;
        DWORD systemError;
        uint64_t size;
    } cases[] = {
        {L"\\missing.bin", kWholeFileLimit, false, WholeFileFault::Missing, ERROR_FILE_NOT_FOUND, 0},
        {L"\\no folder\\six.bin", kWholeFileLimit, false, WholeFileFault::Missing, ERROR_PATH_NOT_FOUND, 0},
        {L"\\folder", kWholeFileLimit, false, WholeFileFault::CannotOpen, ERROR_ACCESS_DENIED, 0},
        {L"\\locked.bin", kWholeFileLimit, false, WholeFileFault::CannotOpen, ERROR_SHARING_VIOLATION, 0},
        {L"\\six.bin", 5, false, WholeFileFault::TooLarge, 0, 6},
        {L"\\odd.txt", kWholeFileLimit, true, WholeFileFault::Uneven, 0, 3},
    };
    for (const Case& c : cases) {
        // Both containers start filled, so finding the one used empty proves that the failure
        // cleared it.
        std::string bytes = "old";
        std::wstring wide = L"old";
        // The wide container has two-byte elements: the three bytes of odd.txt leave a remainder
        // of 1 and are refused, though as plain bytes they would be read.
        const WholeFileRead read = c.wide ? ReadWholeFile(c.path, wide, c.limit) : ReadWholeFile(c.path, bytes, c.limit);
        EXPECT_FALSE(read) << c.path;
        EXPECT_EQ(read.fault, c.fault) << c.path;
        EXPECT_EQ(read.systemError, c.systemError) << c.path;
        EXPECT_EQ(read.size, c.size) << c.path;
        EXPECT_EQ(read.bytesRead, 0u) << c.path;
        EXPECT_TRUE(c.wide ? wide.empty() : bytes.empty()) << c.path;
    }
    CloseHandle(locked);
}

// An open file read at any offset, in any order; a read beyond its end fails.
// A mapped file is its bytes, and while mapped it is not written by others.
TEST(WholeFile, ReadsAtOffsetsAndMaps)
{
    TestDevice device;
    device.WriteFile(L"ten.bin", Bytes("0123456789"));
    FileHandle file(CreateFileW(L"\\ten.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.IsOpen());
    // The first read ends exactly at the end of the file, 6 + 4 = 10. The fourth finds only two of
    // its three bytes and the last starts past the end, so both fail; a count of 0 succeeds
    // without reading.
    const struct {
        uint64_t offset;
        size_t count;
        const char* read;  // null: the read fails
    } reads[] = {{6, 4, "6789"}, {0, 3, "012"}, {3, 0, ""}, {8, 3, nullptr}, {11, 1, nullptr}};
    for (const auto& r : reads) {
        std::string into(r.count, '?');
        EXPECT_EQ(ReadFileAt(file.Handle(), r.offset, into.data(), r.count), r.read != nullptr) << r.offset;
        if (r.read) {
            EXPECT_EQ(into, r.read) << r.offset;
        }
    }
    // The handle has one owner: the move hands it over and leaves the source closed.
    FileHandle moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.IsOpen());

    MappedFile mapped;
    ASSERT_TRUE(mapped.Map(L"\\ten.bin"));
    EXPECT_EQ(std::string(mapped.Bytes().begin(), mapped.Bytes().end()), "0123456789");
    EXPECT_EQ(CreateFileW(L"\\ten.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    // Mapping again releases the earlier view first, so this refusal, 10 bytes against a limit of
    // 9, leaves no bytes of the old mapping behind.
    const WholeFileRead tooLarge = mapped.Map(L"\\ten.bin", 9);
    EXPECT_EQ(tooLarge.fault, WholeFileFault::TooLarge);
    EXPECT_TRUE(mapped.Bytes().empty());
}

}  // namespace
