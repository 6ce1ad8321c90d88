/*
 * Builds the tagged text of a request's results in memory, then writes it out. FormatResults
 * locates the sections in the shared result list, emits one block per convertible name and nests
 * the item's interaction blocks inside it; both AppendLine overloads supply the line feed that
 * separates lines. WriteResultsFile stores the string's 16-bit units as they are, so whatever must
 * end the file has to be in the text already.
 */
#include "analysis/ResultsFile.h"

#include "analysis/InteractionAnalysis.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"

#include <windows.h>

#include <unordered_map>

namespace {

void AppendLine(std::wstring& text, const wchar_t* open, const std::wstring& value, const wchar_t* close)
{
    text.append(open).append(value).append(close).append(1, L'\n');
}

void AppendLine(std::wstring& text, const wchar_t* line)
{
    text.append(line).append(1, L'\n');
}

// Where each item's section starts in the result list: its first header row.
std::unordered_map<uint32_t, int64_t> SectionStarts()
{
    std::unordered_map<uint32_t, int64_t> starts;
    ResultRow row;
    // An item with a second header keeps its first position, because emplace does not replace an
    // existing key.
    for (int64_t position = 0; RowAt(position, &row); ++position)
        if (row.kind == kRowHeader)
            starts.emplace(row.itemNumber, position);
    return starts;
}

// The interaction rows of a section: from its header row to the next header row.
void AppendInteractions(std::wstring& text, int64_t header)
{
    ResultRow row;
    for (int64_t position = header + 1; RowAt(position, &row) && row.kind != kRowHeader; ++position) {
        if (row.kind > kRiskA)
            continue;
        // A partner without a name still gets its block, with an empty name line, so its risk and
        // monograph stay listed.
        const WideString partner = ItemName(row.itemNumber);
        AppendLine(text, L"<interactions>");
        AppendLine(text, L"<name>", partner ? partner.get() : L"", L"</name>");
        AppendLine(text, L"<risk>", std::to_wstring(row.kind), L"</risk>");
        AppendLine(text, L"<monoID>", std::to_wstring(row.monographNumber), L"</monoID>");
        AppendLine(text, L"</interactions>");
    }
}

}  // namespace

std::wstring FormatResults(const std::vector<RequestedName>& names)
{
    const std::unordered_map<uint32_t, int64_t> sections = SectionStarts();
    std::wstring text;
    AppendLine(text, L"<DrugList>");
    for (const RequestedName& name : names) {
        if (!name.convertible)
            continue;
        AppendLine(text, L"<drug>");
        AppendLine(text, L"<name>", name.name, L"</name>");
        AppendLine(text, L"<found>", name.matched ? L"1" : L"0", L"</found>");
        // The item number counts only for a matched name. A matched item with no section still
        // gets its block, just without interactions.
        const auto section = name.matched ? sections.find(name.item) : sections.end();
        if (section != sections.end())
            AppendInteractions(text, section->second);
        AppendLine(text, L"</drug>");
    }
    AppendLine(text, L"</DrugList>");
    // Appended by count, the NUL belongs to size() and so reaches the file.
    text.append(1, L'\0');
    return text;
}

std::wstring ResultsFilePath()
{
    std::wstring path = DatabasePath();
    const size_t separator = path.find_last_of(L'\\');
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
        // WriteFile takes a 32-bit count, so long data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes writes of 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(bytes - at < (1u << 30) ? bytes - at : (1u << 30));
        DWORD done = 0;
        // A short write counts as a failure and ends the loop.
        written = WriteFile(file, data + at, chunk, &done, nullptr) && done == chunk;
        at += chunk;
    }
    return CloseHandle(file) && written;
}
