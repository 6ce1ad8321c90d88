/*
 * Writes a gathered report as one HTML page with its style sheet inside, so that it needs no other
 * file. ReportHtml fixes the order of the parts, and each Append function adds one part to the
 * same growing string. Wide text is converted to UTF-8 and escaped on its way in. Monograph texts
 * are HTML already, so they are parsed and written anew from the parsed tree instead.
 */
#include "tools/interact-ask/ReportHtml.h"

#include "htmlview/HtmlParser.h"
#include "protocol/ResultsFile.h"
#include "protocol/RiskScale.h"
#include "tools/formats/Escaping.h"

namespace {

// Wide text as HTML, in UTF-8.
std::string HtmlText(std::wstring_view text)
{
    return HtmlEscaped(ToUtf8(text));
}

// Small print and narrow margins fit eight or more monographs of five short
// paragraphs on a page, on A4 and Letter alike; a monograph is split only when
// it is longer than a page, and no heading ends a page. The page's size comes
// before these rules (PageRule).
constexpr char kStyle[] =
    "body{font:8pt/1.15 'DejaVu Sans',Arial,sans-serif;color:#000;background:#fff;margin:0 auto;max-width:190mm;"
    "-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "@media screen{body{margin:1em auto;padding:0 1em}}"
    "h1{font-size:13pt;margin:0 0 3pt}"
    "h2{font-size:10pt;margin:8pt 0 3pt;border-bottom:1px solid #888}"
    "h1,h2,h3,.mono h1,.mono h2,.mono h3,.mono h4,.mono h5,.mono h6{break-after:avoid;page-break-after:avoid}"
    "tr{break-inside:avoid;page-break-inside:avoid}"
    "table{border-collapse:collapse}"
    "table.list{width:100%}"
    "table.list th,table.list td,table.facts th,table.facts td{text-align:left;vertical-align:top;"
    "padding:1pt 8pt 1pt 0;border-bottom:1px solid #ddd}"
    ".risk{display:inline-block;min-width:1.3em;text-align:center;font-weight:bold;border:1px solid #000}"
    ".severe{color:#f00;border-color:#f00}"
    ".word{font-style:italic}"
    "section{break-inside:avoid;page-break-inside:avoid;margin:0 0 5pt}"
    "section h3{font-size:8pt;margin:0 0 1pt}"
    ".mono p,.mono ul,.mono ol,.mono dl,.mono table,.mono pre,.mono blockquote{margin:1pt 0}"
    ".mono h1,.mono h2,.mono h3,.mono h4,.mono h5,.mono h6{font-size:8pt;margin:1pt 0}"
    ".mono ul,.mono ol{padding-left:1.6em}"
    ".mono table.border td,.mono table.border th{border:1px solid #000;padding:0 3pt}"
    "p.legend{font-size:7pt;color:#333}";

// The HTML element that shows each element of the viewer; null: its content alone.
const char* ElementName(HtmlTag tag)
{
    struct Element {
        HtmlTag tag;
        const char* name;
    };
    static constexpr Element kElements[] = {
        {HtmlTag::P, "p"}, {HtmlTag::Br, "br"}, {HtmlTag::Div, "div"}, {HtmlTag::Blockquote, "blockquote"},
        {HtmlTag::Pre, "pre"}, {HtmlTag::Hr, "hr"}, {HtmlTag::H1, "h1"}, {HtmlTag::H2, "h2"},
        {HtmlTag::H3, "h3"}, {HtmlTag::H4, "h4"}, {HtmlTag::H5, "h5"}, {HtmlTag::H6, "h6"},
        {HtmlTag::B, "b"}, {HtmlTag::I, "i"}, {HtmlTag::U, "u"}, {HtmlTag::Sup, "sup"},
        {HtmlTag::Sub, "sub"}, {HtmlTag::Code, "code"}, {HtmlTag::Ul, "ul"}, {HtmlTag::Ol, "ol"},
        {HtmlTag::Li, "li"}, {HtmlTag::Dl, "dl"}, {HtmlTag::Dt, "dt"}, {HtmlTag::Dd, "dd"},
        {HtmlTag::Table, "table"}, {HtmlTag::Tr, "tr"}, {HtmlTag::Td, "td"}, {HtmlTag::Th, "th"},
    };
    // A linear search is enough for so short a table. To let another element through, add its row
    // here; until then only its content is shown.
    for (const Element& element : kElements)
        if (element.tag == tag)
            return element.name;
    return nullptr;
}

// Writes a node and everything under it, calling itself for each child. Tags come from the names
// in ElementName and text is escaped, so no markup is copied from the source. The only attributes
// written are a list's start and a table's border class.
void AppendSafeNode(const HtmlDocument& document, uint32_t index, std::string& out)
{
    const HtmlNode& node = document.nodes[index];
    if (node.tag == HtmlTag::Text) {
        out.append(HtmlText(std::wstring_view(document.text).substr(node.textStart, node.textLength)));
        return;
    }
    // Dropped with all their content, unlike elements that merely have no name in the table.
    if (node.tag == HtmlTag::Head || node.tag == HtmlTag::Anchor)
        return;
    const char* name = ElementName(node.tag);
    if (name) {
        out.append("<").append(name);
        // A list that starts at 1 needs no attribute, as that is HTML's default; one that starts
        // at 4 gets start="4".
        if (node.tag == HtmlTag::Ol && node.number != 1)
            out.append(" start=\"").append(std::to_string(node.number)).append("\"");
        // The style sheet draws cell borders for this class alone.
        if (node.tag == HtmlTag::Table && node.border)
            out.append(" class=\"border\"");
        out.append(">");
    }
    // These elements have no content and no closing tag in HTML.
    if (node.tag == HtmlTag::Br || node.tag == HtmlTag::Hr)
        return;
    // Siblings form a chain of indices into document.nodes that ends with kNoNode.
    for (uint32_t child = node.firstChild; child != kNoNode; child = document.nodes[child].nextSibling)
        AppendSafeNode(document, child, out);
    if (name)
        out.append("</").append(name).append(">");
}

// A rating as its letter (its number for code 0) and its word: never by colour alone.
std::string RiskBadge(uint32_t risk)
{
    // The severe class only adds red; the letter and the word carry the meaning in a black and
    // white print.
    return std::string("<span class=\"risk") + (IsSevereRisk(risk) ? " severe" : "") + "\">" + RiskText(risk) +
           "</span> <span class=\"word\">" + RiskWordOf(risk) + "</span>";
}

const char* PageRule(PaperSize paper)
{
    switch (paper) {
    case PaperSize::A4:
        return "@page{size:A4;margin:10mm}";
    case PaperSize::Letter:
        return "@page{size:letter;margin:10mm}";
    case PaperSize::Any:
        // Any leaves the switch for the rule with size auto, which lets the printer's own paper
        // decide. A value outside the enumeration gets the same rule.
        break;
    }
    return "@page{size:auto;margin:10mm}";
}

// One pair as a monograph's heading shows it: the rating, then both items joined by a plus sign.
std::string PairHtml(const ReportPair& pair)
{
    return RiskBadge(pair.risk) + " " + HtmlText(pair.first) + " + " + HtmlText(pair.second);
}

void AppendFacts(const AnalysisReport& report, std::string& out)
{
    out.append("<table class=\"facts\">");
    // Each append closes the row before it and opens the next, and the last one closes the table.
    // A new row must keep to this pattern.
    out.append("<tr><th>Made</th><td>").append(HtmlEscaped(report.origin.made));
    out.append("</td></tr><tr><th>Program</th><td>interact ").append(report.programVersion);
    out.append("</td></tr><tr><th>Database</th><td>").append(HtmlText(report.origin.databasePath));
    out.append("</td></tr><tr><th>Database updated</th><td>").append(report.databaseUpdated);
    // The row appears only when a minimum was asked for: at kHighestRiskCode no rating is filtered
    // out. It opens by closing the row above, so the table is well formed with or without it.
    if (report.leastSevereShown < kHighestRiskCode)
        out.append("</td></tr><tr><th>Minimum rating</th><td>").append(RiskBadge(report.leastSevereShown));
    out.append("</td></tr></table>");
}

void AppendDuplicates(const AnalysisReport& report, std::string& out)
{
    out.append("<h2>Duplicate therapy</h2>");
    // Says so in words when there are none, so that an empty section is not taken for a check that
    // was not made.
    if (report.duplicates.empty()) {
        out.append("<p>No drug is named twice (by itself, by brands of one generic, or by a brand and its "
                   "generic).</p>");
        return;
    }
    out.append("<table class=\"list\"><tr><th>Names asked</th><th>One drug: the generic</th></tr>");
    for (const ReportDuplicate& duplicate : report.duplicates) {
        out.append("<tr><td>");
        // Empty before the first name and "; " after it, so three names read "a; b; c".
        const char* separator = "";
        for (const std::wstring& name : duplicate.names) {
            out.append(separator).append(HtmlText(name));
            separator = "; ";
        }
        out.append("</td><td>").append(HtmlText(duplicate.generic)).append("</td></tr>");
    }
    out.append("</table>");
}

// How many pairs the minimum rating left out, when it left out any.
std::string LeftOutText(const AnalysisReport& report)
{
    // Callers take the empty string to mean that nothing was left out.
    if (report.pairsLeftOut == 0)
        return {};
    return std::to_string(report.pairsLeftOut) + (report.pairsLeftOut == 1 ? " lower-rated pair" : " lower-rated pairs") +
           " not shown";
}

void AppendNames(const AnalysisReport& report, std::string& out)
{
    out.append("<h2>Names asked</h2><table class=\"list\"><tr><th>Name asked</th><th>Outcome</th>"
               "<th>Item in the database</th><th>Generic equivalent</th></tr>");
    for (const ReportName& name : report.names) {
        out.append("<tr><td>").append(HtmlText(name.asked));
        out.append("</td><td>").append(OutcomeText(name.outcome));
        // The outcome's wording alone does not tell why there is none, so the reason follows it.
        if (name.outcome == NameOutcome::NotAnalysed)
            out.append(" (left out of the program's answer)");
        // Empty for a name that was not matched; the cell is still written to keep the columns in
        // line.
        out.append("</td><td>").append(HtmlText(name.item));
        out.append("</td><td>").append(HtmlText(name.generic)).append("</td></tr>");
    }
    out.append("</table>");
}

void AppendPairs(const AnalysisReport& report, std::string& out)
{
    out.append("<h2>Interacting pairs</h2>");
    // Worked out first because it also chooses the sentence for an empty list.
    const std::string leftOut = LeftOutText(report);
    if (report.pairs.empty()) {
        // With no pair left out, there are no interactions at all. With some left out, the page
        // must not claim that, so it speaks of the minimum rating and gives the number hidden.
        out.append(leftOut.empty() ? "<p>No interactions between the items matched.</p>"
                                   : "<p>No interactions at or above the minimum rating.</p>");
        if (!leftOut.empty())
            out.append("<p>").append(leftOut).append(".</p>");
        return;
    }
    out.append("<table class=\"list\"><tr><th>Rating</th><th>Item</th><th>Interacts with</th>"
               "<th>Monograph</th></tr>");
    // The pairs are already sorted, the most severe first, and are printed as they come.
    for (const ReportPair& pair : report.pairs) {
        out.append("<tr><td>").append(RiskBadge(pair.risk));
        out.append("</td><td>").append(HtmlText(pair.first));
        out.append("</td><td>").append(HtmlText(pair.second));
        out.append("</td><td>").append(std::to_string(pair.monograph)).append("</td></tr>");
    }
    out.append("</table>");
    if (!leftOut.empty())
        out.append("<p>").append(leftOut).append(".</p>");
}

// Each monograph once, headed by the pairs it describes.
void AppendMonographs(const AnalysisReport& report, std::string& out)
{
    // Without monographs the heading is left out too.
    if (report.monographs.empty())
        return;
    out.append("<h2>Monographs</h2>");
    for (const ReportMonograph& monograph : report.monographs) {
        out.append("<section><h3>");
        const char* separator = "";
        // Searches all the pairs for each monograph. If two pairs both name monograph 12, its text
        // appears once under a heading that lists both, in the order of the pairs.
        for (const ReportPair& pair : report.pairs) {
            if (pair.monograph != monograph.number)
                continue;
            out.append(separator).append(PairHtml(pair));
            separator = "; ";
        }
        out.append(" <small>(monograph ").append(std::to_string(monograph.number)).append(")</small></h3>");
        // The mono class confines the style rules for monographs to this text. HtmlText would be
        // wrong here, as it would show the monograph's tags as text.
        out.append("<div class=\"mono\">").append(SafeMonographHtml(monograph.text)).append("</div></section>");
    }
}

}  // namespace

std::string ReportHtml(const AnalysisReport& report, PaperSize paper)
{
    // The policy forbids the page to load or run anything, scripts and images included. Inline
    // style is the one exception, as the style element below depends on it.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<title>Interaction report</title><style>";
    // The style text goes in unescaped, being made of constants alone.
    out.append(PageRule(paper)).append(kStyle).append("</style></head>\n<body><h1>Interaction report</h1>");
    AppendFacts(report, out);
    out.append("\n");
    AppendNames(report, out);
    out.append("\n");
    AppendDuplicates(report, out);
    out.append("\n");
    AppendPairs(report, out);
    out.append("\n");
    AppendMonographs(report, out);
    // The legend is fixed text: a change to the risk scale's letters or words must be made here as
    // well.
    out.append("\n<p class=\"legend\">Ratings, the most severe first: 0 (unlettered), X contraindicated, "
               "D major, C moderate, B minor, A none known. "
               "A name is matched when an item of the database has that name, letter case aside.</p>"
               "</body></html>\n");
    return out;
}

// Parses the source and writes it again from the root, node 0. The root has to be there, as the
// node list is indexed without a check.
std::string SafeMonographHtml(std::wstring_view source)
{
    const HtmlDocument document = ParseHtml(source);
    std::string out;
    AppendSafeNode(document, 0, out);
    return out;
}
