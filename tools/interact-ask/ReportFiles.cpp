/*
 * Maps the database file for reading and writes a finished text to disk, reporting each failure as
 * a message that names the path. The two functions share no state.
 */
#include "tools/interact-ask/ReportFiles.h"

#include "protocol/ResultsFile.h"
#include "tools/WholeFile.h"

#include <windows.h>

namespace {

// A database file larger than this is no database of ours.
constexpr uint64_t kLargestDatabase = 1ull << 30;

}  // namespace

bool MapDatabaseFile(const std::wstring& path, MappedFile& file, std::string& error)
{
    // The size limit is applied by Map; a file beyond it ends in the second message below.
    const WholeFileRead read = file.Map(path, kLargestDatabase);
    if (read)
        return true;
    if (read.fault == WholeFileFault::Missing || read.fault == WholeFileFault::CannotOpen)
        error = "cannot open " + ToUtf8(path) + " (error " + std::to_string(read.systemError) + ")";
    else
        error = "cannot read " + ToUtf8(path) + " (larger than 1 GiB, or it cannot be mapped)";
    return false;
}

bool WriteWholeFile(const std::wstring& path, std::string_view text, std::string& error)
{
    // CREATE_ALWAYS empties an existing file at once, so its old content is lost even if the write
    // then fails. No other handle can open the file while it is written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + ToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so a longer text is refused before the cast could cut it
    // short.
    const bool done = text.size() <= MAXDWORD &&
                      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                      written == text.size();
    // Closed whether or not the write succeeded, and before the deletion: the handle does not
    // share delete access, so DeleteFileW would fail while it is open.
    const bool closed = CloseHandle(file);
    if (done && closed)
        return true;
    DeleteFileW(path.c_str());
    error = "cannot write " + ToUtf8(path) + " whole; nothing is left of it";
    return false;
}
