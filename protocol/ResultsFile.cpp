/*
 * Writes the results file as lines of tagged text closed by a NUL, and reads it back strictly,
 * refusing a file at the first line that differs from the format. ResultsWriter appends elements
 * to one growing buffer. Reading has two paths, one over bytes already in memory and one that
 * fetches pieces through a callback; both use the same size and end checks, LineReader and
 * ReadElement, so they accept the same files. Parsed names are views into the text until
 * ReadAllResults copies them. The rest matches elements to the names asked, builds sibling file
 * paths and converts text for messages.
 */
#include "protocol/ResultsFile.h"

#include "protocol/Protocol.h"
#include "protocol/RiskScale.h"

#include <windows.h>

#include <emmintrin.h>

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
    // N counts the terminating zero of the literal, so "<risk>" has N = 7 and gives 6.
    return N - 1;
}

// The Put functions copy without a terminator and return the place just behind the copy, so calls
// can be nested. They check no bounds: the caller must have reserved enough with Room first.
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
    // Digits come out lowest first and are written back in reverse: 305 is gathered as 5, 0, 3.
    // The loop runs its body before testing, so that 0 still gives one digit.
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
    // The minimum is tested only after a whole block, which keeps the inner loop free of branches;
    // a NUL early in a long text still ends the search within its block.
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
    // The text's first line is line firstLine of the file.
    explicit LineReader(std::wstring_view text, size_t firstLine = 1) : text_(text), number_(firstLine) {}

    bool AtEnd() const { return start_ >= text_.size(); }
    // Where the next line begins in the text, and its number in the file.
    size_t Position() const { return start_; }
    size_t LineNumber() const { return number_; }

    // Takes the next line when it is this one.
    bool Accept(std::wstring_view line)
    {
        // Nothing is taken on a mismatch, so a caller can try one line and then another at the
        // same place. The line feed is part of the test: a longer line that merely begins with
        // these characters is not accepted.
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
        // The length test keeps the two tags from sharing characters. An empty value passes:
        // "<name></name>" has exactly 6 + 7 characters. Only the line's beginning and end are
        // compared, so a value may itself contain tag text.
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
        // The loop takes up to eleven digits, one more than allowed, so that a number too long is
        // noticed and refused instead of being cut. Eleven digits fit in 64 bits, so the sum
        // cannot wrap before it is compared with limit. Leading zeros are accepted within the ten
        // digits: "007" reads as 7.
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
        // Failing takes no line, so Position and AtEnd still tell where reading stopped;
        // ResultsReader::Next relies on this to tell a wrong line from one not yet read.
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
        // The position is tested before the subtraction, which would otherwise wrap round for a
        // place beyond the end.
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
        // Eight characters at a time: a large file's lines are most of its reading.
        const wchar_t* const first = text_.data() + start_;
        const wchar_t* const last = text_.data() + text_.size();
        const __m128i feed = _mm_set1_epi16(L'\n');
        const wchar_t* at = first;
        for (; last - at >= 8; at += 8) {
            const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(characters, feed));
            // The mask has two bits for each character, one per byte, hence the halving: a line
            // feed at index 3 sets bits 6 and 7, the lowest set bit is 6, and 6 / 2 = 3. Fewer
            // than eight remaining characters are left to the loop below, so no load goes past the
            // text.
            if (found != 0)
                return std::wstring_view(first, at - first + __builtin_ctz(found) / 2);
        }
        while (at < last && *at != L'\n')
            ++at;
        return std::wstring_view(first, at - first);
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

const char kNulInsideError[] = "it holds a NUL character before its end";

// What a results file's size alone tells: false, with the reason, for no such file.
bool CheckFileSize(uint64_t bytes, std::string& error)
{
    if (bytes % sizeof(wchar_t) != 0) {
        error = "it has an odd number of bytes (" + std::to_string(bytes) + ")";
        return false;
    }
    if (bytes == 0) {
        error = "it is empty";
        return false;
    }
    return true;
}

// What the file's last two characters tell (the one before the last, a line
// feed when there is none): it ends with a NUL after a whole line.
bool CheckFileEnd(wchar_t last, wchar_t beforeLast, std::string& error)
{
    // A file that is a single NUL passes these checks, because its missing neighbour is given as a
    // line feed; it then fails on its first line, where the opening tag should follow.
    if (last != L'\0') {
        error = "incomplete: it does not end with a NUL character";
        return false;
    }
    if (beforeLast == L'\0') {
        error = kNulInsideError;
        return false;
    }
    if (beforeLast != L'\n') {
        error = "incomplete: its last line has no line feed";
        return false;
    }
    return true;
}

enum class ElementRead { Drug, ListEnd, Fault };

// Reads the drug element at the reader's place, its interactions appended to
// interactions; or the end of the list, which must end the text.
ElementRead ReadElement(LineReader& reader, DrugView& drug, std::vector<InteractionView>& interactions,
                        std::string& error)
{
    // Anything but an opening drug tag must be the closing line of the list, so the error for an
    // unexpected line names that closing tag.
    if (!reader.Accept(kDrugOpen))
        return reader.Expect(kDrugListClose, error) && reader.ExpectEnd(error) ? ElementRead::ListEnd
                                                                              : ElementRead::Fault;
    uint32_t found = 0;
    if (!reader.ExpectTagged(kNameOpen, kNameClose, drug.name, error) ||
        !reader.ExpectNumber(kFoundOpen, kFoundClose, 1, found, error))
        return ElementRead::Fault;
    drug.found = found == 1;
    // The drug's interactions are kept as a start index and a count, because pointers into the
    // vector would break when a later push_back moves it.
    drug.firstInteraction = interactions.size();
    // Interactions are allowed only for a drug that was found. After a found value of 0 an
    // interactions line is not accepted here and becomes a fault at the check for the closing drug
    // tag.
    while (drug.found && reader.Accept(kInteractionsOpen)) {
        InteractionView interaction;
        if (!reader.ExpectTagged(kNameOpen, kNameClose, interaction.partner, error) ||
            !reader.ExpectNumber(kRiskOpen, kRiskClose, kHighestRiskCode, interaction.risk, error) ||
            !reader.ExpectNumber(kMonographOpen, kMonographClose, UINT32_MAX, interaction.monograph, error) ||
            !reader.Expect(kInteractionsClose, error))
            return ElementRead::Fault;
        interactions.push_back(interaction);
    }
    drug.interactionCount = interactions.size() - drug.firstInteraction;
    return reader.Expect(kDrugClose, error) ? ElementRead::Drug : ElementRead::Fault;
}

// Whether the drug elements, named by name(drug), answer the names asked.
template <class Drug, class Name>
bool AnswerNames(const std::vector<Drug>& drugs, const std::vector<std::wstring>& names, Name name,
                 std::string& error)
{
    // One matcher serves the whole list, since its place among the names must carry over from
    // element to element. Names left over at the end are no error, so an empty list answers any
    // names.
    AnsweredNames answered(names);
    size_t place = 0;
    for (const Drug& drug : drugs)
        if (!answered.Answer(name(drug), place, error))
            return false;
    return true;
}

}  // namespace

// The opening line is written at once, so the calls that follow are Drug, then that drug's
// Interaction calls, repeated as needed, and Finish last.
ResultsWriter::ResultsWriter()
{
    wchar_t* at = Room(Length(kDrugListOpen) + 1);
    used_ = PutLine(at, kDrugListOpen) - buffer_.data();
}

wchar_t* ResultsWriter::Room(size_t characters)
{
    // Growing can move the buffer, so a pointer from an earlier Room call must not be used after
    // another one. Doubling keeps many small appends from copying the text each time; the other
    // bound serves a single request larger than that.
    if (buffer_.size() - used_ < characters)
        buffer_.resize(std::max(buffer_.size() * 2, used_ + characters));
    return buffer_.data() + used_;
}

void ResultsWriter::Drug(std::wstring_view name, bool found)
{
    // An upper bound, reserved once for everything written below: the 1 is the found digit, and
    // the 5 covers the line feeds, at most four of them. The previous drug's closing tag is
    // counted even when none is due.
    wchar_t* at = Room(Length(kDrugClose) + Length(kDrugOpen) + Length(kNameOpen) + name.size() +
                       Length(kNameClose) + Length(kFoundOpen) + 1 + Length(kFoundClose) + 5);
    // A drug is closed only when the next one starts or in Finish, because its interactions arrive
    // in later calls.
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
    // Both numbers are reserved at their greatest width of ten digits, and the 5 is one line feed
    // for each of the five lines.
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
    // The 3 stands for two line feeds and the closing NUL, which the readers require directly
    // after the last line feed.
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

// The names in view point into bytes, or into view.copy when a copy was needed, so bytes must stay
// alive and unchanged as long as the view is used. After a failure the view can still hold the
// elements read before the fault.
bool ParseResultsInPlace(std::span<const uint8_t> bytes, ResultsView& view, std::string& error)
{
    view.drugs.clear();
    view.interactions.clear();
    view.copy.clear();
    if (!CheckFileSize(bytes.size(), error))
        return false;
    std::wstring_view text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    // Characters can be read in place only from an address aligned for wchar_t; other input is
    // copied first, and the views then refer to that copy.
    if (reinterpret_cast<uintptr_t>(bytes.data()) % alignof(wchar_t) != 0) {
        view.copy.resize(text.size());
        std::memcpy(view.copy.data(), bytes.data(), bytes.size());
        text = std::wstring_view(view.copy.data(), view.copy.size());
    }
    if (!CheckFileEnd(text.back(), text.size() > 1 ? text[text.size() - 2] : L'\n', error))
        return false;
    // The closing NUL is dropped before the search, so that any NUL found is one inside the text.
    text.remove_suffix(1);
    if (HoldsNul(text)) {
        error = kNulInsideError;
        return false;
    }

    LineReader reader(text);
    if (!reader.Expect(kDrugListOpen, error))
        return false;
    for (;;) {
        DrugView drug;
        switch (ReadElement(reader, drug, view.interactions, error)) {
        case ElementRead::Drug:
            view.drugs.push_back(drug);
            break;
        case ElementRead::ListEnd:
            return true;
        case ElementRead::Fault:
            return false;
        }
    }
}

bool ParseResults(std::span<const uint8_t> bytes, std::vector<DrugResult>& drugs, std::string& error)
{
    ResultsReader reader = ResultsReaderOf(bytes);
    return ReadAllResults(reader, drugs, error);
}

// The callback holds the span and not its bytes: the memory must outlive the reader. The offsets
// need no check in it, because the reader stays within the size given here.
ResultsReader ResultsReaderOf(std::span<const uint8_t> bytes, size_t pieceBytes)
{
    return ResultsReader(
        bytes.size(),
        [bytes](uint64_t offset, void* into, size_t count) {
            std::memcpy(into, bytes.data() + offset, count);
            return true;
        },
        pieceBytes);
}

bool ReadAllResults(ResultsReader& reader, std::vector<DrugResult>& drugs, std::string& error)
{
    drugs.clear();
    DrugElement element;
    while (reader.Next(element)) {
        // The names are copied into strings because the element's views last only until the next
        // call of Next. When reading fails midway, drugs keeps the elements read so far, so the
        // result must be checked before they are used.
        DrugResult& drug = drugs.emplace_back();
        drug.name = element.name;
        drug.found = element.found;
        for (const InteractionView& interaction : element.interactions)
            drug.interactions.push_back({std::wstring(interaction.partner), interaction.risk, interaction.monograph});
    }
    error = reader.Error();
    return reader.Finished();
}

// A constructor cannot return false, so a bad size or end puts the reader in its failed state;
// Next then returns false at once and Error holds the reason.
ResultsReader::ResultsReader(uint64_t size, ReadAt readAt, size_t pieceBytes)
    : readAt_(std::move(readAt))
{
    std::string error;
    if (!CheckFileSize(size, error)) {
        Fail(std::move(error));
        return;
    }
    // The end is looked at first, as a reader of the whole file does.
    wchar_t tail[2] = {L'\n', L'\0'};
    const size_t tailBytes = static_cast<size_t>(std::min<uint64_t>(size, sizeof tail));
    // The bytes read are placed at the end of tail. A file of one character fills only tail[1],
    // and tail[0] keeps its line feed, which is what CheckFileEnd expects when nothing stands
    // before the last character.
    if (!readAt_(size - tailBytes, reinterpret_cast<uint8_t*>(tail) + sizeof tail - tailBytes, tailBytes)) {
        readFailed_ = true;
        Fail("cannot read its last bytes");
        return;
    }
    if (!CheckFileEnd(tail[1], tail[0], error)) {
        Fail(std::move(error));
        return;
    }
    textBytes_ = size - sizeof(wchar_t);
    const uint64_t pieceCharacters = std::max<size_t>(pieceBytes / sizeof(wchar_t), 1);
    // The buffer is no larger than the text, and holds at least one character even for an empty
    // text or a tiny piece size: Refill grows it by what it holds, which would never enlarge an
    // empty one.
    buffer_.resize(static_cast<size_t>(std::clamp<uint64_t>(textBytes_ / sizeof(wchar_t), 1, pieceCharacters)));
}

bool ResultsReader::Fail(std::string error)
{
    state_ = State::Failed;
    error_ = std::move(error);
    return false;
}

bool ResultsReader::Refill()
{
    // The characters not yet consumed move to the front, an unfinished line included. This
    // overwrites what earlier elements' names point to, so those views end here.
    std::memmove(buffer_.data(), buffer_.data() + nextLine_, (held_ - nextLine_) * sizeof(wchar_t));
    held_ -= nextLine_;
    nextLine_ = 0;
    do {
        const uint64_t unread = (textBytes_ - bytesRead_) / sizeof(wchar_t);
        // Only an element or a line longer than the buffer fills it: it grows for that.
        if (held_ == buffer_.size())
            buffer_.resize(held_ + static_cast<size_t>(std::min<uint64_t>(held_, unread)));
        const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - held_, unread));
        wchar_t* const into = buffer_.data() + held_;
        if (!readAt_(bytesRead_, into, count * sizeof(wchar_t))) {
            readFailed_ = true;
            return Fail("cannot read it past byte " + std::to_string(bytesRead_) + " of " +
                        std::to_string(textBytes_ + sizeof(wchar_t)));
        }
        // Only the new characters are searched; those already held were searched when they were
        // read.
        if (HoldsNul(std::wstring_view(into, count)))
            return Fail(kNulInsideError);
        bytesRead_ += count * sizeof(wchar_t);
        held_ += count;
        // Parsing may go up to wholeEnd_, just behind the last line feed held: with "ab", a line
        // feed and "cd" held it is 3, and "cd" waits for its rest. Once all text is read
        // everything held counts, as the constructor has seen the final line feed.
        wholeEnd_ = held_;
        if (bytesRead_ < textBytes_)
            while (wholeEnd_ > 0 && buffer_[wholeEnd_ - 1] != L'\n')
                --wholeEnd_;
    } while (wholeEnd_ == 0 && bytesRead_ < textBytes_);
    return true;
}

bool ResultsReader::Next(DrugElement& element)
{
    while (state_ == State::Opening || state_ == State::Elements) {
        // Each attempt starts a new LineReader at the first unconsumed line, and nextLine_ and
        // lineNumber_ advance only on success. An element cut off by the end of the buffer is
        // therefore read again from its start, with the right line numbers in errors.
        LineReader reader(std::wstring_view(buffer_.data() + nextLine_, wholeEnd_ - nextLine_), lineNumber_);
        std::string error;
        DrugView drug;
        // Cleared on every attempt, so that a retried element does not get its interactions twice.
        // It also ends the interactions handed out by the previous call.
        interactions_.clear();
        const ElementRead read = state_ == State::Opening
                                     ? (reader.Expect(kDrugListOpen, error) ? ElementRead::Drug : ElementRead::Fault)
                                     : ReadElement(reader, drug, interactions_, error);
        // What ran into the end of the lines at hand is read again with more of them.
        if (read != ElementRead::Drug && reader.AtEnd() && bytesRead_ < textBytes_) {
            if (!Refill())
                return false;
            continue;
        }
        if (read == ElementRead::Fault)
            return Fail(std::move(error));
        nextLine_ += reader.Position();
        lineNumber_ = reader.LineNumber();
        if (read == ElementRead::ListEnd) {
            state_ = State::Finished;
            return false;
        }
        if (state_ == State::Opening) {
            state_ = State::Elements;
            continue;
        }
        // The element only refers to buffer_ and interactions_, so the caller must copy what it
        // needs before calling Next again.
        element = {drug.name, drug.found, interactions_};
        return true;
    }
    return false;
}

std::string ResultsAsUtf8(std::span<const uint8_t> bytes)
{
    // Copying allows bytes at any alignment, and the division drops an odd last byte. Nothing of
    // the format is checked, so this also works on a file the parsers refuse.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    return ToUtf8(text);
}

bool AnsweredNames::Answer(std::wstring_view element, size_t& place, std::string& error)
{
    ++elements_;
    // The search only moves forward, passing over names that have no element, and each name
    // answers one element at most. For the names A, B, A the elements A, A get places 0 and 2; a
    // third A fails. After a failure next_ stays at the end, so later calls fail too.
    while (next_ < names_.size() && names_[next_] != element)
        ++next_;
    if (next_ == names_.size()) {
        error = "its drug element " + std::to_string(elements_) + " is " + Quoted(element) +
                ", which is not among the names asked in that order (did another program change \"DrugList\"?)";
        return false;
    }
    place = next_++;
    return true;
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
    // The separator is kept with the folder: "C:\data\x.orv" gives "C:\data\" before the name, and
    // "C:x.orv" gives "C:". A path without one gives the bare name, relative to the current
    // directory.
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

std::wstring ResultsAsideFileBeside(std::wstring_view databasePath)
{
    return FileBeside(databasePath, kResultsAsideFileName);
}

std::wstring DatabaseBeside(std::wstring_view resultsPath)
{
    return FileBeside(resultsPath, kDatabaseFileName);
}

std::string ToUtf8(std::wstring_view text)
{
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered first.
    // The first call below only measures; as the length is passed explicitly, no terminator is
    // counted or written.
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
    // Text wholly below 0x80 has the same values in UTF-8, one byte a character, and can be
    // appended without a conversion or a temporary string. A single other character sends the
    // whole text through ToUtf8.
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
        // Only characters below 0x20 come here, so two hexadecimal digits suffice: a line feed
        // becomes \x0A, four characters and a terminator in the eight available.
        std::swprintf(escape, 8, c == L'\r' ? L"\\r" : c == L'\t' ? L"\\t" : L"\\x%02X", c);
        shown.append(escape);
    }
    std::string out = "\"";
    out.append(ToUtf8(shown));
    // The dots depend on the original length, not on the shown one, which escapes can make longer
    // than kLineShown.
    if (text.size() > kLineShown)
        out.append("...");
    return out.append("\"");
}
