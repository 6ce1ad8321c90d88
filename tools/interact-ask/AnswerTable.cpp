#include "tools/interact-ask/AnswerTable.h"

#include "protocol/RiskScale.h"

#include <algorithm>
#include <charconv>

namespace {

// Printed text gathers here and goes out in large pieces.
class Printer {
public:
    explicit Printer(std::FILE* out) : out_(out) {}
    ~Printer() { Flush(); }
    std::string& Text() { return text_; }
    // Writes out what has gathered once it is a piece's worth.
    void Pass()
    {
        if (text_.size() >= kPrintPiece)
            Flush();
    }
    void Flush()
    {
        std::fwrite(text_.data(), 1, text_.size(), out_);
        text_.clear();
    }

private:
    static constexpr size_t kPrintPiece = 1 << 20;
    std::FILE* out_;
    std::string text_;
};

// The partners of one drug element rated at least as severely as the least
// severe code shown, their names padded to one column.
void PrintInteractions(std::span<const InteractionView> interactions, uint32_t leastSevereShown, Printer& printer)
{
    size_t width = 0;
    for (const InteractionView& interaction : interactions)
        width = std::max(width, interaction.partner.size());
    for (const InteractionView& interaction : interactions) {
        if (interaction.risk > leastSevereShown)
            continue;
        std::string& line = printer.Text();
        line.append("    ");
        AppendUtf8(line, interaction.partner);
        line.append(width - interaction.partner.size() + 2, ' ');
        // The unlettered most severe code shows as its number.
        line.append("risk ").append(RiskText(interaction.risk));
        char monograph[16];
        char* end = std::to_chars(monograph, monograph + sizeof monograph, interaction.monograph).ptr;
        line.append("  monograph ").append(monograph, end).append("\n");
        printer.Pass();
    }
}

}  // namespace

void PrintTable(std::FILE* out, const ResultsView& results, const std::vector<std::wstring>& names,
                uint32_t leastSevereShown, const TableNotes& notes)
{
    Printer printer(out);
    size_t next = 0;
    for (const std::wstring& name : names) {
        std::string& line = printer.Text();
        AppendUtf8(line, name);
        if (next == results.drugs.size() || results.drugs[next].name != name) {
            line.append(": no element in the results (the program left the name out)\n");
            continue;
        }
        const DrugView& drug = results.drugs[next++];
        const std::span<const InteractionView> interactions = results.InteractionsOf(drug);
        if (!drug.found)
            line.append(": not found\n");
        else if (drug.interactionCount == 0)
            line.append(": found, no interactions with the other names\n");
        else if (std::none_of(interactions.begin(), interactions.end(),
                              [&](const InteractionView& shown) { return shown.risk <= leastSevereShown; }))
            line.append(": found, no interactions rated ").append(RiskText(leastSevereShown)).append(" or above\n");
        else
            line.append(": found\n");
        PrintInteractions(interactions, leastSevereShown, printer);
    }
    for (const ReportDuplicate& duplicate : notes.duplicates) {
        std::string& line = printer.Text();
        line.append("Duplicate therapy: ");
        for (size_t i = 0; i < duplicate.names.size(); ++i) {
            line.append(i ? ", " : "");
            AppendUtf8(line, duplicate.names[i]);
        }
        line.append(" (one drug: ");
        AppendUtf8(line, duplicate.generic);
        line.append(")\n");
    }
    if (notes.pairsLeftOut > 0)
        printer.Text()
            .append(std::to_string(notes.pairsLeftOut))
            .append(notes.pairsLeftOut == 1 ? " lower-rated pair" : " lower-rated pairs")
            .append(" not shown\n");
}

