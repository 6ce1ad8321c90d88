// The results file of an analysis request, both ways: the text the program
// writes from its answer to each name, and the reading of a file's bytes back
// into those answers, checked line by line, as a requesting program does.
//
// The file is UTF-16LE lines, each ended by a line feed, without byte-order
// mark or declaration, and a final 16-bit NUL. Names are written as given,
// unescaped: readers take the file line by line.
#pragma once

#include <cstdint>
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
// Whether the drug elements answer these names: in order, each name either
// has its element or was left out (a name the program cannot convert gives none).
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
std::wstring DatabaseBeside(std::wstring_view resultsPath);

std::string ToUtf8(std::wstring_view text);
// Appends the text to out in UTF-8.
void AppendUtf8(std::string& out, std::wstring_view text);
// A text from the program in quotes, cut short, its control characters written as escapes.
std::string Quoted(std::wstring_view text);
