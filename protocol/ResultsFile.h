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

// Writes the file's text element by element, as the answers become known,
// so that the program need not gather them first.
class ResultsWriter {
public:
    ResultsWriter();
    // Starts the element of one requested name, ending the one before.
    void Drug(std::wstring_view name, bool found);
    // An interaction of the drug element last started.
    void Interaction(std::wstring_view partner, uint32_t risk, uint32_t monograph);
    // The whole text, final NUL included; the writer is done.
    std::wstring Finish();

private:
    std::wstring text_;
    bool inDrug_ = false;
};

// The file's text for these answers, final NUL included.
std::wstring FormatResults(std::span<const DrugResult> drugs);

// Reads a results file; on failure a one-line reason in error.
bool ParseResults(std::span<const uint8_t> bytes, std::vector<DrugResult>& drugs, std::string& error);
// Whether the drug elements answer these names: in order, each name either
// has its element or was left out (a name the program cannot convert gives none).
bool ResultsAnswerNames(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                        std::string& error);
// The file's text (up to its final NUL) in UTF-8, odd bytes and NULs left out.
std::string ResultsAsUtf8(std::span<const uint8_t> bytes);

std::string ToUtf8(std::wstring_view text);
// A text from the program in quotes, cut short, its control characters written as escapes.
std::string Quoted(std::wstring_view text);
