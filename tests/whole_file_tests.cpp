// The whole-file reader of the tools, the tests and the benchmarks.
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
    return {text.begin(), text.end()};
}

TEST(WholeFile, ReadsEveryByteIntoEachKindOfContainer)
{
    TestDevice device;
    const std::string bytes("a\0b\xFF\r\n", 6);
    device.WriteFile(L"six.bin", Bytes(bytes));
    device.WriteFile(L"empty.bin", {});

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
    EXPECT_EQ(wide, std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), 3));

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
    HANDLE locked = CreateFileW(L"\\locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);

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
        std::string bytes = "old";
        std::wstring wide = L"old";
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

}  // namespace
