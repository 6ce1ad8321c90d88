#include "protocol/ResultsFile.h"

#include "protocol/Protocol.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

// How much of a line an error message shows.
constexpr size_t kLineShown = 60;

void AppendLine(std::wstring& text, std::wstring_view line)
{
    text.append(line).append(1, L'\n');
}

void AppendLine(std::wstring& text, std::wstring_view open, std::wstring_view value, std::wstring_view close)
{
    text.append(open).append(value).append(close).append(1, L'\n');
}

// Reads the lines of a results file in order, each checked against what the format allows there.
class LineReader {
public:
    explicit LineReader(std::vector<std::wstring_view> lines) : lines_(std::move(lines)) {}

    bool AtEnd() const { return next_ >= lines_.size(); }

    // Takes the next line when it is this one.
    bool Accept(std::wstring_view line)
    {
        if (AtEnd() || lines_[next_] != line)
            return false;
        ++next_;
        return true;
    }

    bool Expect(std::wstring_view line, std::string& error)
    {
        return Accept(line) || Fail(line, error);
    }

    // A line "<tag>value</tag>": its value.
    bool ExpectTagged(std::wstring_view open, std::wstring_view close, std::wstring_view& value, std::string& error)
    {
        if (AtEnd() || lines_[next_].size() < open.size() + close.size() || !lines_[next_].starts_with(open) ||
            !lines_[next_].ends_with(close))
            return Fail(std::wstring(open).append(L"...").append(close), error);
        value = lines_[next_].substr(open.size(), lines_[next_].size() - open.size() - close.size());
        ++next_;
        return true;
    }

    // A line "<tag>number</tag>" with a decimal number from 0 to limit.
    bool ExpectNumber(std::wstring_view open, std::wstring_view close, uint32_t limit, uint32_t& number,
                      std::string& error)
    {
        const std::wstring expected = std::wstring(open) + L"0.." + std::to_wstring(limit) + std::wstring(close);
        std::wstring_view digits;
        if (!ExpectTagged(open, close, digits, error))
            return Fail(expected, error);
        uint64_t value = 0;
        bool valid = !digits.empty() && digits.size() <= 10;
        for (const wchar_t c : digits) {
            valid = valid && c >= L'0' && c <= L'9';
            value = value * 10 + static_cast<unsigned>(c - L'0');
        }
        if (!valid || value > limit) {
            --next_;
            return Fail(expected, error);
        }
        number = static_cast<uint32_t>(value);
        return true;
    }

    bool ExpectEnd(std::string& error)
    {
        if (AtEnd())
            return true;
        error = "it goes on after its last element, at line " + std::to_string(next_ + 1) + ": " +
                Quoted(lines_[next_]);
        return false;
    }

    // The error for the next line, which is not what should be there.
    bool Fail(std::wstring_view expected, std::string& error) const
    {
        if (AtEnd())
            error = "incomplete: it ends after line " + std::to_string(lines_.size()) + " where " +
                    Quoted(expected) + " should follow";
        else
            error = "line " + std::to_string(next_ + 1) + " is " + Quoted(lines_[next_]) + " where " +
                    Quoted(expected) + " should be";
        return false;
    }

private:
    std::vector<std::wstring_view> lines_;
    size_t next_ = 0;
};

}  // namespace

ResultsWriter::ResultsWriter()
{
    AppendLine(text_, kDrugListOpen);
}

void ResultsWriter::Drug(std::wstring_view name, bool found)
{
    if (inDrug_)
        AppendLine(text_, kDrugClose);
    inDrug_ = true;
    AppendLine(text_, kDrugOpen);
    AppendLine(text_, kNameOpen, name, kNameClose);
    AppendLine(text_, kFoundOpen, found ? L"1" : L"0", kFoundClose);
}

void ResultsWriter::Interaction(std::wstring_view partner, uint32_t risk, uint32_t monograph)
{
    AppendLine(text_, kInteractionsOpen);
    AppendLine(text_, kNameOpen, partner, kNameClose);
    AppendLine(text_, kRiskOpen, std::to_wstring(risk), kRiskClose);
    AppendLine(text_, kMonographOpen, std::to_wstring(monograph), kMonographClose);
    AppendLine(text_, kInteractionsClose);
}

std::wstring ResultsWriter::Finish()
{
    if (inDrug_)
        AppendLine(text_, kDrugClose);
    inDrug_ = false;
    AppendLine(text_, kDrugListClose);
    text_.append(1, L'\0');
    return std::move(text_);
}

std::wstring FormatResults(std::span<const DrugResult> drugs)
{
    ResultsWriter writer;
    for (const DrugResult& drug : drugs) {
        writer.Drug(drug.name, drug.found);
        for (const InteractionResult& interaction : drug.interactions)
            writer.Interaction(interaction.partner, interaction.risk, interaction.monograph);
    }
    return writer.Finish();
}

bool ParseResults(std::span<const uint8_t> bytes, std::vector<DrugResult>& drugs, std::string& error)
{
    drugs.clear();
    if (bytes.size() % sizeof(wchar_t) != 0) {
        error = "it has an odd number of bytes (" + std::to_string(bytes.size()) + ")";
        return false;
    }
    if (bytes.empty()) {
        error = "it is empty";
        return false;
    }
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    if (text.back() != L'\0') {
        error = "incomplete: it does not end with a NUL character";
        return false;
    }
    text.pop_back();
    if (text.find(L'\0') != std::wstring::npos) {
        error = "it holds a NUL character before its end";
        return false;
    }
    if (!text.empty() && text.back() != L'\n') {
        error = "incomplete: its last line has no line feed";
        return false;
    }
    std::vector<std::wstring_view> lines;
    const std::wstring_view all(text);
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find(L'\n', start);
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }

    LineReader reader(std::move(lines));
    if (!reader.Expect(kDrugListOpen, error))
        return false;
    while (reader.Accept(kDrugOpen)) {
        DrugResult drug;
        std::wstring_view name;
        uint32_t found = 0;
        if (!reader.ExpectTagged(kNameOpen, kNameClose, name, error) ||
            !reader.ExpectNumber(kFoundOpen, kFoundClose, 1, found, error))
            return false;
        drug.name = name;
        drug.found = found == 1;
        while (drug.found && reader.Accept(kInteractionsOpen)) {
            InteractionResult interaction;
            if (!reader.ExpectTagged(kNameOpen, kNameClose, name, error) ||
                !reader.ExpectNumber(kRiskOpen, kRiskClose, kHighestRiskCode, interaction.risk, error) ||
                !reader.ExpectNumber(kMonographOpen, kMonographClose, UINT32_MAX, interaction.monograph, error) ||
                !reader.Expect(kInteractionsClose, error))
                return false;
            interaction.partner = name;
            drug.interactions.push_back(std::move(interaction));
        }
        if (!reader.Expect(kDrugClose, error))
            return false;
        drugs.push_back(std::move(drug));
    }
    return reader.Expect(kDrugListClose, error) && reader.ExpectEnd(error);
}

std::string ResultsAsUtf8(std::span<const uint8_t> bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    return ToUtf8(text);
}

bool ResultsAnswerNames(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                        std::string& error)
{
    size_t name = 0;
    for (size_t drug = 0; drug < drugs.size(); ++drug) {
        while (name < names.size() && names[name] != drugs[drug].name)
            ++name;
        if (name == names.size()) {
            error = "its drug element " + std::to_string(drug + 1) + " is " + Quoted(drugs[drug].name) +
                    ", which is not among the names asked in that order (did another program change \"DrugList\"?)";
            return false;
        }
        ++name;
    }
    return true;
}

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(length > 0 ? length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                        nullptr);
    return out;
}

// A text from the program in quotes, cut short, its control characters written as escapes.
std::string Quoted(std::wstring_view text)
{
    std::wstring shown;
    for (const wchar_t c : text.substr(0, kLineShown)) {
        if (c >= L' ') {
            shown.push_back(c);
            continue;
        }
        wchar_t escape[8];
        std::swprintf(escape, 8, c == L'\r' ? L"\\r" : c == L'\t' ? L"\\t" : L"\\x%02X", c);
        shown.append(escape);
    }
    std::string out = "\"";
    out.append(ToUtf8(shown));
    if (text.size() > kLineShown)
        out.append("...");
    return out.append("\"");
}
