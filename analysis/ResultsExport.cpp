/*
 * Turns the rows of an analysis into the text that answers a request, and saves text to a file
 * beside the database. FormatRequestResults indexes the rows by item once, then takes the names in
 * request order and hands the partner rows of each matched item to a ResultsWriter. It reads the
 * shared result list, so it has to run before that list is cleared.
 */
#include "analysis/ResultsExport.h"

#include "analysis/InteractionAnalysis.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "protocol/Protocol.h"

#include <windows.h>

#include <unordered_map>

namespace {

// Where each item's section starts in the result list: its first header row.
std::unordered_map<uint32_t, int64_t> SectionStarts()
{
    std::unordered_map<uint32_t, int64_t> starts;
    ResultRow row;
    for (int64_t position = 0; RowAt(position, &row); ++position)
        if (row.kind == kRowHeader)
            starts.emplace(row.itemNumber, position);
    return starts;
}

// The interaction rows of a section: from its header row to the next header row.
void WriteInteractions(ResultsWriter& writer, int64_t header)
{
    ResultRow row;
    for (int64_t position = header + 1; RowAt(position, &row) && row.kind != kRowHeader; ++position) {
        // Kinds past the risk codes, such as kRowNoInteractions (6), name no partner, so a section
        // holding just that row adds nothing under its drug.
        if (row.kind > kRiskA)
            continue;
        const WideString partner = ItemName(row.itemNumber);
        writer.Interaction(partner ? partner.get() : L"", row.kind, row.monographNumber);
    }
}

}  // namespace

std::wstring FormatRequestResults(const std::vector<RequestedName>& names)
{
    const std::unordered_map<uint32_t, int64_t> sections = SectionStarts();
    ResultsWriter writer;
    for (const RequestedName& name : names) {
        if (!name.convertible)
            continue;
        writer.Drug(name.name, name.matched);
        const auto section = name.matched ? sections.find(name.item) : sections.end();
        if (section != sections.end())
            WriteInteractions(writer, section->second);
    }
    return writer.Finish();
}

std::wstring ResultsFilePath()
{
    std::wstring path = DatabasePath();
    const size_t separator = path.find_last_of(L'\\');
    // The backslash itself is kept: in C:\data\a.db it is found at 7, so 8 characters remain.
    // Without one, the result is the bare file name.
    path.resize(separator == std::wstring::npos ? 0 : separator + 1);
    return path + kResultsFileName;
}

bool WriteResultsFile(const std::wstring& path, const std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const size_t bytes = text.size() * sizeof(wchar_t);
    const char* data = reinterpret_cast<const char*>(text.data());
    bool written = true;
    for (size_t at = 0; written && at < bytes;) {
        const DWORD chunk = static_cast<DWORD>(bytes - at < (1u << 30) ? bytes - at : (1u << 30));
        DWORD done = 0;
        written = WriteFile(file, data + at, chunk, &done, nullptr) && done == chunk;
        at += chunk;
    }
    // The close comes first in the condition so that the handle is released even after a failed
    // write.
    return CloseHandle(file) && written;
}
