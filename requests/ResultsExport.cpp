#include "requests/ResultsExport.h"

#include "database/InteractionDatabase.h"
#include "protocol/Protocol.h"

#include <windows.h>

#include <string_view>
#include <unordered_map>

namespace {

// The text goes to the file in pieces of about this many characters: few
// WriteFile calls, and a buffer that stays small however large the file.
constexpr size_t kPieceCharacters = 1 << 17;

// Where each item's section starts in the rows: its first header row.
std::unordered_map<uint32_t, size_t> SectionStarts(std::span<const ResultRow> rows)
{
    std::unordered_map<uint32_t, size_t> starts;
    for (size_t position = 0; position < rows.size(); ++position)
        if (rows[position].kind == kRowHeader)
            starts.emplace(rows[position].itemNumber, position);
    return starts;
}

// The partners' names, each converted once: the rows of a request name the
// same few selected items over and over.
class PartnerNames {
public:
    explicit PartnerNames(const DatabaseView& view) : view_(view) {}

    std::wstring_view Of(uint32_t item)
    {
        const auto [entry, added] = names_.try_emplace(item);
        if (added) {
            const WideString name = ItemName(view_, item);
            entry->second = name ? name.get() : L"";
        }
        return entry->second;
    }

private:
    const DatabaseView& view_;
    std::unordered_map<uint32_t, std::wstring> names_;
};

// A file created anew for writing, closed however its writing ends.
class OutputFile {
public:
    explicit OutputFile(const std::wstring& path)
        : file_(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    // Writes the writer's text and empties it.
    bool Write(ResultsWriter& writer)
    {
        const std::wstring_view text = writer.Text();
        const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        DWORD written = 0;
        const bool whole = WriteFile(file_, text.data(), bytes, &written, nullptr) && written == bytes;
        writer.Empty();
        return whole;
    }

    bool Close()
    {
        const bool closed = IsOpen() && CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE file_;
};

}  // namespace

bool WriteRequestResults(const std::wstring& path, const std::vector<RequestedName>& names, const DatabaseView& view,
                         std::span<const ResultRow> rows)
{
    const std::unordered_map<uint32_t, size_t> sections = SectionStarts(rows);
    PartnerNames partners(view);
    OutputFile file(path);
    if (!file.IsOpen())
        return false;
    ResultsWriter writer;
    // Writes out what has formed once it is a piece's worth; false when that write failed.
    const auto pass = [&] { return writer.Text().size() < kPieceCharacters || file.Write(writer); };
    for (const RequestedName& name : names) {
        if (!name.writable)
            continue;
        writer.Drug(name.name, name.matched);
        if (!pass())
            return false;
        const auto section = name.matched ? sections.find(name.item) : sections.end();
        if (section == sections.end())
            continue;
        // The interaction rows of the section: from its header row to the next header row.
        for (size_t position = section->second + 1; position < rows.size() && rows[position].kind != kRowHeader;
             ++position) {
            const ResultRow& row = rows[position];
            if (row.kind > kRiskA)
                continue;
            writer.Interaction(partners.Of(row.itemNumber), row.kind, row.monographNumber);
            if (!pass())
                return false;
        }
    }
    writer.Finish();
    return file.Write(writer) && file.Close();
}
