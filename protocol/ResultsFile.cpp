#include "protocol/ResultsFile.h"

#include "protocol/Protocol.h"
#include "protocol/RiskScale.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

// How much of a line an error message shows.
constexpr size_t kLineShown = 60;
// The most characters a 32-bit number takes in decimal.
constexpr size_t kNumberCharacters = 10;
// Characters of text looked at for a NUL between two looks whether one was found.
constexpr size_t kNulScanBlock = 4096;

// The characters of a tag, without its terminator.
template <size_t N>
constexpr size_t Length(const wchar_t (&)[N])
{
    return N - 1;
}

template <size_t N>
wchar_t* Put(wchar_t* at, const wchar_t (&text)[N])
{
    std::memcpy(at, text, (N - 1) * sizeof(wchar_t));
    return at + N - 1;
}

wchar_t* Put(wchar_t* at, std::wstring_view text)
{
    std::memcpy(at, text.data(), text.size() * sizeof(wchar_t));
    return at + text.size();
}

wchar_t* PutNumber(wchar_t* at, uint32_t number)
{
    wchar_t digits[kNumberCharacters];
    size_t count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + number % 10);
        number /= 10;
    } while (number);
    while (count)
        *at++ = digits[--count];
    return at;
}

template <size_t N>
wchar_t* PutLine(wchar_t* at, const wchar_t (&line)[N])
{
    at = Put(at, line);
    *at++ = L'\n';
    return at;
}

// Whether the text holds a NUL: its least character, block by block, which
// the compiler finds many characters at a time.
bool HoldsNul(std::wstring_view text)
{
    for (size_t start = 0; start < text.size(); start += kNulScanBlock) {
        const size_t end = std::min(text.size(), start + kNulScanBlock);
        uint16_t least = 0xFFFF;
        for (size_t i = start; i < end; ++i)
            least = std::min<uint16_t>(least, static_cast<uint16_t>(text[i]));
        if (least == 0)
            return true;
    }
    return false;
}

// Reads the lines of a results file in order, each checked against what the
// format allows there, in place: a line of fixed text is compared where it
// stands, and a line is looked for its end only when its content varies. The
// text ends with a line feed.
class LineReader {
public:
    explicit LineReader(std::wstring_view text) : text_(text) {}

    bool AtEnd() const { return start_ >= text_.size(); }

    // Takes the next line when it is this one.
    bool Accept(std::wstring_view line)
    {
        if (!Follows(start_, line) || !Follows(start_ + line.size(), L"\n"))
            return false;
        Take(start_ + line.size());
        return true;
    }

    bool Expect(std::wstring_view line, std::string& error)
    {
        return Accept(line) || Fail(line, error);
    }

    // A line "<tag>value</tag>": its value.
    bool ExpectTagged(std::wstring_view open, std::wstring_view close, std::wstring_view& value, std::string& error)
    {
        const std::wstring_view line = Line();
        if (AtEnd() || line.size() < open.size() + close.size() || !line.starts_with(open) || !line.ends_with(close))
            return Fail(std::wstring(open).append(L"...").append(close), error);
        value = line.substr(open.size(), line.size() - open.size() - close.size());
        Take(start_ + line.size());
        return true;
    }

    // A line "<tag>number</tag>" with a decimal number from 0 to limit.
    bool ExpectNumber(std::wstring_view open, std::wstring_view close, uint32_t limit, uint32_t& number,
                      std::string& error)
    {
        size_t at = start_ + open.size();
        uint64_t value = 0;
        bool valid = Follows(start_, open);
        for (; valid && at < text_.size() && text_[at] >= L'0' && text_[at] <= L'9' &&
               at - start_ - open.size() <= kNumberCharacters;
             ++at)
            value = value * 10 + static_cast<unsigned>(text_[at] - L'0');
        const size_t digits = at - start_ - open.size();
        valid = valid && digits > 0 && digits <= kNumberCharacters && value <= limit && Follows(at, close) &&
                Follows(at + close.size(), L"\n");
        if (!valid)
            return Fail(std::wstring(open) + L"0.." + std::to_wstring(limit) + std::wstring(close), error);
        number = static_cast<uint32_t>(value);
        Take(at + close.size());
        return true;
    }

    bool ExpectEnd(std::string& error)
    {
        if (AtEnd())
            return true;
        error = "it goes on after its last element, at line " + std::to_string(number_) + ": " + Quoted(Line());
        return false;
    }

    // The error for the next line, which is not what should be there.
    bool Fail(std::wstring_view expected, std::string& error) const
    {
        if (AtEnd())
            error = "incomplete: it ends after line " + std::to_string(number_ - 1) + " where " +
                    Quoted(expected) + " should follow";
        else
            error = "line " + std::to_string(number_) + " is " + Quoted(Line()) + " where " + Quoted(expected) +
                    " should be";
        return false;
    }

private:
    // Whether these characters stand in the text at position at.
    bool Follows(size_t at, std::wstring_view characters) const
    {
        if (at > text_.size() || text_.size() - at < characters.size())
            return false;
        for (size_t i = 0; i < characters.size(); ++i)
            if (text_[at + i] != characters[i])
                return false;
        return true;
    }

    // The next line, without its line feed.
    std::wstring_view Line() const
    {
        size_t end = start_;
        while (end < text_.size() && text_[end] != L'\n')
            ++end;
        return text_.substr(start_, end - start_);
    }

    // Takes the line that ends at the line feed at end.
    void Take(size_t end)
    {
        start_ = end + 1;
        ++number_;
    }

    std::wstring_view text_;
    size_t start_ = 0;   // where the next line begins
    size_t number_ = 1;  // the next line's number, from 1
};

// Whether the drug elements, named by name(drug), answer the names asked.
template <class Drug, class Name>
bool AnswerNames(const std::vector<Drug>& drugs, const std::vector<std::wstring>& names, Name name,
                 std::string& error)
{
    size_t asked = 0;
    for (size_t drug = 0; drug < drugs.size(); ++drug) {
        const std::wstring_view answered = name(drugs[drug]);
        while (asked < names.size() && names[asked] != answered)
            ++asked;
        if (asked == names.size()) {
            error = "its drug element " + std::to_string(drug + 1) + " is " + Quoted(answered) +
                    ", which is not among the names asked in that order (did another program change \"DrugList\"?)";
            return false;
        }
        ++asked;
    }
    return true;
}

}  // namespace

ResultsWriter::ResultsWriter()
{
    wchar_t* at = Room(Length(kDrugListOpen) + 1);
    used_ = PutLine(at, kDrugListOpen) - buffer_.data();
}

wchar_t* ResultsWriter::Room(size_t characters)
{
    if (buffer_.size() - used_ < characters)
        buffer_.resize(std::max(buffer_.size() * 2, used_ + characters));
    return buffer_.data() + used_;
}

void ResultsWriter::Drug(std::wstring_view name, bool found)
{
    wchar_t* at = Room(Length(kDrugClose) + Length(kDrugOpen) + Length(kNameOpen) + name.size() +
                       Length(kNameClose) + Length(kFoundOpen) + 1 + Length(kFoundClose) + 5);
    if (inDrug_)
        at = PutLine(at, kDrugClose);
    inDrug_ = true;
    at = PutLine(at, kDrugOpen);
    at = Put(Put(at, kNameOpen), name);
    at = PutLine(at, kNameClose);
    at = Put(at, kFoundOpen);
    *at++ = found ? L'1' : L'0';
    at = PutLine(at, kFoundClose);
    used_ = at - buffer_.data();
}

void ResultsWriter::Interaction(std::wstring_view partner, uint32_t risk, uint32_t monograph)
{
    wchar_t* at = Room(Length(kInteractionsOpen) + Length(kNameOpen) + partner.size() + Length(kNameClose) +
                       Length(kRiskOpen) + kNumberCharacters + Length(kRiskClose) + Length(kMonographOpen) +
                       kNumberCharacters + Length(kMonographClose) + Length(kInteractionsClose) + 5);
    at = PutLine(at, kInteractionsOpen);
    at = Put(Put(at, kNameOpen), partner);
    at = PutLine(at, kNameClose);
    at = PutLine(PutNumber(Put(at, kRiskOpen), risk), kRiskClose);
    at = PutLine(PutNumber(Put(at, kMonographOpen), monograph), kMonographClose);
    at = PutLine(at, kInteractionsClose);
    used_ = at - buffer_.data();
}

void ResultsWriter::Finish()
{
    wchar_t* at = Room(Length(kDrugClose) + Length(kDrugListClose) + 3);
    if (inDrug_)
        at = PutLine(at, kDrugClose);
    inDrug_ = false;
    at = PutLine(at, kDrugListClose);
    *at++ = L'\0';
    used_ = at - buffer_.data();
}

std::wstring FormatResults(std::span<const DrugResult> drugs)
{
    ResultsWriter writer;
    for (const DrugResult& drug : drugs) {
        writer.Drug(drug.name, drug.found);
        for (const InteractionResult& interaction : drug.interactions)
            writer.Interaction(interaction.partner, interaction.risk, interaction.monograph);
    }
    writer.Finish();
    return std::wstring(writer.Text());
}

bool ParseResultsInPlace(std::span<const uint8_t> bytes, ResultsView& view, std::string& error)
{
    view.drugs.clear();
    view.interactions.clear();
    view.copy.clear();
    if (bytes.size() % sizeof(wchar_t) != 0) {
        error = "it has an odd number of bytes (" + std::to_string(bytes.size()) + ")";
        return false;
    }
    if (bytes.empty()) {
        error = "it is empty";
        return false;
    }
    std::wstring_view text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    if (reinterpret_cast<uintptr_t>(bytes.data()) % alignof(wchar_t) != 0) {
        view.copy.resize(text.size());
        std::memcpy(view.copy.data(), bytes.data(), bytes.size());
        text = std::wstring_view(view.copy.data(), view.copy.size());
    }
    if (text.back() != L'\0') {
        error = "incomplete: it does not end with a NUL character";
        return false;
    }
    text.remove_suffix(1);
    if (HoldsNul(text)) {
        error = "it holds a NUL character before its end";
        return false;
    }
    if (!text.empty() && text.back() != L'\n') {
        error = "incomplete: its last line has no line feed";
        return false;
    }

    LineReader reader(text);
    if (!reader.Expect(kDrugListOpen, error))
        return false;
    while (reader.Accept(kDrugOpen)) {
        DrugView drug;
        uint32_t found = 0;
        if (!reader.ExpectTagged(kNameOpen, kNameClose, drug.name, error) ||
            !reader.ExpectNumber(kFoundOpen, kFoundClose, 1, found, error))
            return false;
        drug.found = found == 1;
        drug.firstInteraction = view.interactions.size();
        while (drug.found && reader.Accept(kInteractionsOpen)) {
            InteractionView interaction;
            if (!reader.ExpectTagged(kNameOpen, kNameClose, interaction.partner, error) ||
                !reader.ExpectNumber(kRiskOpen, kRiskClose, kHighestRiskCode, interaction.risk, error) ||
                !reader.ExpectNumber(kMonographOpen, kMonographClose, UINT32_MAX, interaction.monograph, error) ||
                !reader.Expect(kInteractionsClose, error))
                return false;
            view.interactions.push_back(interaction);
        }
        drug.interactionCount = view.interactions.size() - drug.firstInteraction;
        if (!reader.Expect(kDrugClose, error))
            return false;
        view.drugs.push_back(drug);
    }
    return reader.Expect(kDrugListClose, error) && reader.ExpectEnd(error);
}

bool ParseResults(std::span<const uint8_t> bytes, std::vector<DrugResult>& drugs, std::string& error)
{
    drugs.clear();
    ResultsView view;
    if (!ParseResultsInPlace(bytes, view, error))
        return false;
    for (const DrugView& drug : view.drugs) {
        DrugResult& result = drugs.emplace_back();
        result.name = drug.name;
        result.found = drug.found;
        for (const InteractionView& interaction : view.InteractionsOf(drug))
            result.interactions.push_back({std::wstring(interaction.partner), interaction.risk,
                                           interaction.monograph});
    }
    return true;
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
    return AnswerNames(drugs, names, [](const DrugResult& drug) { return std::wstring_view(drug.name); }, error);
}

bool ResultsAnswerNames(const std::vector<DrugView>& drugs, const std::vector<std::wstring>& names,
                        std::string& error)
{
    return AnswerNames(drugs, names, [](const DrugView& drug) { return drug.name; }, error);
}

namespace {

std::wstring FileBeside(std::wstring_view path, const wchar_t* name)
{
    const size_t separator = path.find_last_of(L"\\/:");
    return std::wstring(separator == std::wstring_view::npos ? std::wstring_view() : path.substr(0, separator + 1)) +
           name;
}

}  // namespace

std::wstring ResultsFileBeside(std::wstring_view databasePath)
{
    return FileBeside(databasePath, kResultsFileName);
}

std::wstring ResultsTempFileBeside(std::wstring_view databasePath)
{
    return FileBeside(databasePath, kResultsTempFileName);
}

std::wstring DatabaseBeside(std::wstring_view resultsPath)
{
    return FileBeside(resultsPath, kDatabaseFileName);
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

void AppendUtf8(std::string& out, std::wstring_view text)
{
    size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    if (ascii < text.size()) {
        out.append(ToUtf8(text));
        return;
    }
    const size_t at = out.size();
    out.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i)
        out[at + i] = static_cast<char>(text[i]);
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
