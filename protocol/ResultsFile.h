// The results file of an analysis request, both ways: the text the program
// writes from its answer to each name, and the reading of a file's bytes back
// into those answers, checked line by line, as a requesting program does.
//
// The file is UTF-16LE lines, each ended by a line feed, without byte-order
// mark or declaration, and a final 16-bit NUL. Names are written as given,
// unescaped: readers take the file line by line.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct InteractionResult {
    std::wstring partner;
    uint32_t risk = 0;  // 0 to kHighestRiskCode
    uint32_t monograph = 0;

    bool operator==(const InteractionResult&) const = default;
};

// One name of the request: whether it matched an item, and that item's interactions.
struct DrugResult {
    std::wstring name;
    bool found = false;
    std::vector<InteractionResult> interactions;  // only for a name found

    bool operator==(const DrugResult&) const = default;
};

// Forms the file's text element by element, as the answers become known, so
// that the program need not gather them first. The text builds up in the
// writer until the caller takes it (Text) and empties it (Empty): a large file
// goes out in pieces while it is formed.
class ResultsWriter {
public:
    ResultsWriter();
    // Starts the element of one requested name, ending the one before.
    void Drug(std::wstring_view name, bool found);
    // An interaction of the drug element last started.
    void Interaction(std::wstring_view partner, uint32_t risk, uint32_t monograph);
    // Ends the text: the last closing lines and the final NUL.
    void Finish();
    // The text formed since the writer began or was last emptied.
    std::wstring_view Text() const { return {buffer_.data(), used_}; }
    // Forgets the text formed so far; the next text follows on from it.
    void Empty() { used_ = 0; }

private:
    // Room for this many more characters at the end of the text.
    wchar_t* Room(size_t characters);

    std::vector<wchar_t> buffer_;
    size_t used_ = 0;
    bool inDrug_ = false;
};

// The file's text for these answers, final NUL included.
std::wstring FormatResults(std::span<const DrugResult> drugs);

// A results file read in place: every name and partner is a view into the
// file's text, and the interactions of all drugs lie in one list. Reading a
// large file so costs no allocation per element.
struct InteractionView {
    std::wstring_view partner;
    uint32_t risk = 0;
    uint32_t monograph = 0;
};

struct DrugView {
    std::wstring_view name;
    bool found = false;
    size_t firstInteraction = 0;  // in ResultsView::interactions
    size_t interactionCount = 0;
};

struct ResultsView {
    std::vector<DrugView> drugs;
    std::vector<InteractionView> interactions;
    // The text the views point into when the bytes could not serve as text
    // themselves (not aligned for 16-bit characters).
    std::vector<wchar_t> copy;

    std::span<const InteractionView> InteractionsOf(const DrugView& drug) const
    {
        return std::span(interactions).subspan(drug.firstInteraction, drug.interactionCount);
    }
};

// Reads a results file; on failure a one-line reason in error. The views
// point into bytes (or into view.copy), which must outlive them.
bool ParseResultsInPlace(std::span<const uint8_t> bytes, ResultsView& view, std::string& error);
// The same, into answers of their own.
bool ParseResults(std::span<const uint8_t> bytes, std::vector<DrugResult>& drugs, std::string& error);

// One drug element as a ResultsReader reads it: views into the reader's
// buffer, good until its next Next.
struct DrugElement {
    std::wstring_view name;
    bool found = false;
    std::span<const InteractionView> interactions;
};

// Reads a results file one drug element at a time through a buffer of its
// own, which holds a piece of the file and grows only for an element larger
// than that: a file of hundreds of megabytes is checked and read without
// ever being in memory whole. It checks what ParseResultsInPlace checks and
// says so alike, except that a fault is found where the reading reaches it,
// after the elements before it were read.
class ResultsReader {
public:
    // Reads count bytes of the file at offset into into; false when it cannot.
    using ReadAt = std::function<bool(uint64_t offset, void* into, size_t count)>;
    static constexpr size_t kPieceBytes = size_t{4} << 20;

    // A reader of a file of size bytes, read through readAt in pieces of about pieceBytes.
    ResultsReader(uint64_t size, ReadAt readAt, size_t pieceBytes = kPieceBytes);

    // The next drug element; false after the last one, or at a fault.
    bool Next(DrugElement& drug);
    // Whether the file has been read to its end without fault.
    bool Finished() const { return state_ == State::Finished; }
    // The fault, when there was one: a one-line reason, as ParseResultsInPlace gives it.
    const std::string& Error() const { return error_; }
    // Whether the fault was that the file could not be read, rather than what it holds.
    bool ReadFailed() const { return readFailed_; }

private:
    enum class State { Opening, Elements, Finished, Failed };

    bool Fail(std::string error);
    // Brings more of the file into the buffer, keeping the text from the next
    // line on, and ends the text looked at after its last whole line.
    bool Refill();

    uint64_t textBytes_ = 0;  // the file's text, without its final NUL
    uint64_t bytesRead_ = 0;
    ReadAt readAt_;
    std::vector<wchar_t> buffer_;
    size_t held_ = 0;      // characters of the buffer holding text
    size_t wholeEnd_ = 0;  // the end of the buffer's last whole line
    size_t nextLine_ = 0;  // where, in the buffer, the next line to read begins
    size_t lineNumber_ = 1;
    std::vector<InteractionView> interactions_;
    State state_ = State::Opening;
    std::string error_;
    bool readFailed_ = false;
};

// A reader of a file's bytes held in memory, which must outlive it.
ResultsReader ResultsReaderOf(std::span<const uint8_t> bytes, size_t pieceBytes = ResultsReader::kPieceBytes);
// Reads every element left into answers of their own; false, with the reader's error, at a fault.
bool ReadAllResults(ResultsReader& reader, std::vector<DrugResult>& drugs, std::string& error);
// Whether the drug elements answer these names: in order, each name either
// has its element or was left out (a name the program cannot convert gives none).
// Follows the names asked through the drug elements of their answer, in turn:
// each element answers one of the names after the last one answered.
class AnsweredNames {
public:
    explicit AnsweredNames(const std::vector<std::wstring>& names) : names_(names) {}
    // The place in the names of the one the next element answers (the names
    // between were left out); false, with the reason, when it answers none.
    bool Answer(std::wstring_view element, size_t& place, std::string& error);

private:
    const std::vector<std::wstring>& names_;
    size_t next_ = 0;
    size_t elements_ = 0;
};
bool ResultsAnswerNames(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                        std::string& error);
bool ResultsAnswerNames(const std::vector<DrugView>& drugs, const std::vector<std::wstring>& names,
                        std::string& error);
// The file's text (up to its final NUL) in UTF-8, odd bytes and NULs left out.
std::string ResultsAsUtf8(std::span<const uint8_t> bytes);

// The program writes the results file into its database file's folder: the
// one's path from the other's, the file name after the last '\\', '/' or ':'
// swapped (a path without a folder gives the bare name).
std::wstring ResultsFileBeside(std::wstring_view databasePath);
// The name the results file is written under before it is renamed, beside it.
std::wstring ResultsTempFileBeside(std::wstring_view databasePath);
// The name the previous results file is moved aside to, beside it.
std::wstring ResultsAsideFileBeside(std::wstring_view databasePath);
std::wstring DatabaseBeside(std::wstring_view resultsPath);

std::string ToUtf8(std::wstring_view text);
// Appends the text to out in UTF-8.
void AppendUtf8(std::string& out, std::wstring_view text);
// A text from the program in quotes, cut short, its control characters written as escapes.
std::string Quoted(std::wstring_view text);
