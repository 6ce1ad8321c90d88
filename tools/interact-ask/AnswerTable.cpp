/*
 * Turns drug elements into lines of text that gather in one buffer and go to the output stream
 * whenever about a megabyte is ready. Elements must come in the order of the names asked: a cursor
 * over the names remembers how far the table has got, and the names skipped between two elements
 * are reported as left out. Finish covers the names after the last element, adds the notes and
 * flushes.
 */
#include "tools/interact-ask/AnswerTable.h"

#include "protocol/RiskScale.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr size_t kPrintPiece = 1 << 20;

}  // namespace

// The names are held by reference and must outlive the table. leastSevereShown must not exceed
// kHighestRiskCode, because it is what keeps the index into ratings_ in range.
AnswerTable::AnswerTable(std::FILE* out, const std::vector<std::wstring>& names, uint32_t leastSevereShown)
    : out_(out), names_(names), leastSevereShown_(leastSevereShown)
{
    // The unlettered most severe code shows as its number.
    for (uint32_t risk = 0; risk <= kHighestRiskCode; ++risk)
        ratings_[risk] = "risk " + RiskText(risk) + "  monograph ";
}

void AnswerTable::Flush()
{
    std::fwrite(text_.data(), 1, text_.size(), out_);
    std::fflush(out_);
    text_.clear();
}

void AnswerTable::Pass()
{
    if (text_.size() >= kPrintPiece)
        Flush();
}

void AnswerTable::LeftOutUpTo(size_t place)
{
    // With elements at places 0 and 3, the second call prints names 1 and 2 here. The cursor never
    // moves back, so no name is reported twice.
    for (; nextName_ < place && nextName_ < names_.size(); ++nextName_) {
        AppendUtf8(text_, names_[nextName_]);
        text_.append(": no element in the results (the program left the name out)\n");
    }
}

void AnswerTable::Element(size_t place, const DrugElement& drug)
{
    LeftOutUpTo(place);
    AppendUtf8(text_, names_[place]);
    nextName_ = place + 1;
    // A lower code is more severe, so "or above" in the text below means a code equal to
    // leastSevereShown_ or smaller.
    if (!drug.found)
        text_.append(": not found\n");
    else if (drug.interactions.empty())
        text_.append(": found, no interactions with the other names\n");
    else if (std::none_of(drug.interactions.begin(), drug.interactions.end(),
                          [&](const InteractionView& shown) { return shown.risk <= leastSevereShown_; }))
        text_.append(": found, no interactions rated ").append(RiskText(leastSevereShown_)).append(" or above\n");
    else
        text_.append(": found\n");
    PrintInteractions(drug.interactions);
    Pass();
}

// The partners rated at least as severely as the least severe code shown,
// their names padded to one column. A line is written in place: a large
// answer prints millions of them.
void AnswerTable::PrintInteractions(std::span<const InteractionView> interactions)
{
    size_t width = 0;
    // Hidden partners count towards the width too, so it is never less than a printed name's
    // length and the unsigned subtractions below cannot wrap.
    for (const InteractionView& interaction : interactions)
        width = std::max(width, interaction.partner.size());
    constexpr size_t kIndent = 4;
    constexpr size_t kNumberRoom = 10;
    for (const InteractionView& interaction : interactions) {
        if (interaction.risk > leastSevereShown_)
            continue;
        const std::wstring_view partner = interaction.partner;
        const std::string& rating = ratings_[interaction.risk];
        const size_t at = text_.size();
        // A name beyond ASCII takes up to three bytes a character in UTF-8.
        text_.resize(at + kIndent + 3 * partner.size() + width - partner.size() + 2 + rating.size() + kNumberRoom + 1);
        // Taken only after the resize, which may move the buffer.
        char* out = text_.data() + at;
        out = std::fill_n(out, kIndent, ' ');
        if (std::all_of(partner.begin(), partner.end(), [](wchar_t c) { return c < 0x80; })) {
            out = std::transform(partner.begin(), partner.end(), out, [](wchar_t c) { return static_cast<char>(c); });
        } else {
            const std::string utf8 = ToUtf8(partner);
            out = std::copy(utf8.begin(), utf8.end(), out);
        }
        // With a width of 9, a name of 7 characters gets 4 spaces, two of them the gap between
        // columns. Padding counts wide characters, not UTF-8 bytes.
        out = std::fill_n(out, width - partner.size() + 2, ' ');
        out = std::copy(rating.begin(), rating.end(), out);
        // Ten places hold the largest 32-bit number, 4294967295.
        out = std::to_chars(out, out + kNumberRoom, interaction.monograph).ptr;
        *out++ = '\n';
        // The room reserved was for the worst case; cut the text back to the end of the line.
        text_.resize(static_cast<size_t>(out - text_.data()));
        Pass();
    }
}

void AnswerTable::Finish(const TableNotes& notes)
{
    LeftOutUpTo(names_.size());
    for (const ReportDuplicate& duplicate : notes.duplicates) {
        text_.append("Duplicate therapy: ");
        for (size_t i = 0; i < duplicate.names.size(); ++i) {
            text_.append(i ? ", " : "");
            AppendUtf8(text_, duplicate.names[i]);
        }
        text_.append(" (one drug: ");
        AppendUtf8(text_, duplicate.generic);
        text_.append(")\n");
    }
    if (notes.pairsLeftOut > 0)
        text_.append(std::to_string(notes.pairsLeftOut))
            .append(notes.pairsLeftOut == 1 ? " lower-rated pair" : " lower-rated pairs")
            .append(" not shown\n");
    Flush();
}
