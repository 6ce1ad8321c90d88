#include "tools/interact-ask/Report.h"

#include "database/Dates.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "htmlview/HtmlParser.h"
#include "protocol/Protocol.h"
#include "protocol/Version.h"
#include "tools/WholeFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {

// A database file larger than this is no database of ours: it is not read whole.
constexpr uint64_t kLargestDatabase = 1ull << 30;

// Small print and narrow margins fit eight or more monographs of five short
// paragraphs on a page, on A4 and Letter alike; a monograph is never split.
constexpr char kStyle[] =
    "@page{size:auto;margin:10mm}"
    "body{font:8pt/1.15 'DejaVu Sans',Arial,sans-serif;color:#000;background:#fff;margin:0 auto;max-width:190mm;"
    "-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "@media screen{body{margin:1em auto;padding:0 1em}}"
    "h1{font-size:13pt;margin:0 0 3pt}"
    "h2{font-size:10pt;margin:8pt 0 3pt;border-bottom:1px solid #888;break-after:avoid;page-break-after:avoid}"
    "table{border-collapse:collapse}"
    "table.list{width:100%}"
    "table.list th,table.list td,table.facts th,table.facts td{text-align:left;vertical-align:top;"
    "padding:1pt 8pt 1pt 0;border-bottom:1px solid #ddd}"
    ".risk{display:inline-block;min-width:1.3em;text-align:center;font-weight:bold;border:1px solid #000}"
    ".severe{color:#f00;border-color:#f00}"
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
    for (const Element& element : kElements)
        if (element.tag == tag)
            return element.name;
    return nullptr;
}

void AppendSafeNode(const HtmlDocument& document, uint32_t index, std::string& out)
{
    const HtmlNode& node = document.nodes[index];
    if (node.tag == HtmlTag::Text) {
        out.append(HtmlEscaped(std::wstring_view(document.text).substr(node.textStart, node.textLength)));
        return;
    }
    if (node.tag == HtmlTag::Head || node.tag == HtmlTag::Anchor)
        return;
    const char* name = ElementName(node.tag);
    if (name) {
        out.append("<").append(name);
        if (node.tag == HtmlTag::Ol && node.number != 1)
            out.append(" start=\"").append(std::to_string(node.number)).append("\"");
        if (node.tag == HtmlTag::Table && node.border)
            out.append(" class=\"border\"");
        out.append(">");
    }
    if (node.tag == HtmlTag::Br || node.tag == HtmlTag::Hr)
        return;
    for (uint32_t child = node.firstChild; child != kNoNode; child = document.nodes[child].nextSibling)
        AppendSafeNode(document, child, out);
    if (name)
        out.append("</").append(name).append(">");
}

std::wstring ItemNameIn(const DatabaseView& view, uint32_t item)
{
    const WideString name = ToWide(view.ItemNameBytes(item));
    return name ? std::wstring(name.get()) : std::wstring();
}

bool SamePair(const ReportPair& a, const ReportPair& b)
{
    return a.risk == b.risk && a.monograph == b.monograph &&
           ((a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first));
}

// The name's outcome and item; fills report.pairs from its interactions.
bool GatherName(const DrugResult* drug, const DatabaseView& view, ReportName& name, AnalysisReport& report,
                std::string& error)
{
    if (!drug) {
        name.outcome = NameOutcome::NotAnalysed;
        return true;
    }
    if (!drug->found) {
        name.outcome = NameOutcome::NotFound;
        return true;
    }
    uint32_t item = 0;
    if (!MatchItemName(view, name.asked, &item)) {
        error = "the database " + ToUtf8(report.origin.databasePath) + " holds no item named " +
                Quoted(name.asked) + ", which the program found: is it the database the program has open?";
        return false;
    }
    name.outcome = NameOutcome::Matched;
    name.item = ItemNameIn(view, item);
    uint32_t generic = 0;
    if (view.FindGenericEquivalent(item, &generic))
        name.generic = ItemNameIn(view, generic);
    for (const InteractionResult& interaction : drug->interactions) {
        const ReportPair pair{name.item, interaction.partner, interaction.risk, interaction.monograph};
        if (std::none_of(report.pairs.begin(), report.pairs.end(),
                         [&pair](const ReportPair& known) { return SamePair(known, pair); }))
            report.pairs.push_back(pair);
    }
    return true;
}

bool GatherMonographs(const DatabaseView& view, AnalysisReport& report, std::string& error)
{
    for (const ReportPair& pair : report.pairs) {
        if (std::any_of(report.monographs.begin(), report.monographs.end(),
                        [&pair](const ReportMonograph& known) { return known.number == pair.monograph; }))
            continue;
        const WideString text = ToWide(view.MonographTextBytes(pair.monograph));
        if (!text) {
            error = "the database " + ToUtf8(report.origin.databasePath) + " holds no monograph " +
                    std::to_string(pair.monograph) +
                    ", which the program named: is it the database the program has open?";
            return false;
        }
        report.monographs.push_back({pair.monograph, text.get()});
    }
    return true;
}

// The rating as the report shows it: its letter, or 0 for the unlettered most severe code.
std::string RiskShown(uint32_t risk)
{
    const char letter = RiskLetter(risk);
    return letter ? std::string(1, letter) : std::to_string(risk);
}

std::string RiskBadge(uint32_t risk)
{
    // The screens draw codes 0 and X in red.
    const bool severe = risk <= 1;
    return std::string("<span class=\"risk") + (severe ? " severe" : "") + "\">" + RiskShown(risk) + "</span>";
}

std::string PairHtml(const ReportPair& pair)
{
    return RiskBadge(pair.risk) + " " + HtmlEscaped(pair.first) + " + " + HtmlEscaped(pair.second);
}

const char* OutcomeText(NameOutcome outcome)
{
    switch (outcome) {
    case NameOutcome::Matched:
        return "matched";
    case NameOutcome::NotFound:
        return "not found";
    case NameOutcome::NotAnalysed:
        return "not analysed";
    }
    return "";
}

void AppendFacts(const AnalysisReport& report, std::string& out)
{
    out.append("<table class=\"facts\">");
    out.append("<tr><th>Made</th><td>").append(HtmlEscaped(std::wstring(report.origin.made.begin(),
                                                                          report.origin.made.end())));
    out.append("</td></tr><tr><th>Program</th><td>interact ").append(report.programVersion);
    out.append("</td></tr><tr><th>Database</th><td>").append(HtmlEscaped(report.origin.databasePath));
    out.append("</td></tr><tr><th>Database updated</th><td>").append(report.databaseUpdated);
    out.append("</td></tr></table>");
}

void AppendNames(const AnalysisReport& report, std::string& out)
{
    out.append("<h2>Names asked</h2><table class=\"list\"><tr><th>Name asked</th><th>Outcome</th>"
               "<th>Item in the database</th><th>Generic equivalent</th></tr>");
    for (const ReportName& name : report.names) {
        out.append("<tr><td>").append(HtmlEscaped(name.asked));
        out.append("</td><td>").append(OutcomeText(name.outcome));
        if (name.outcome == NameOutcome::NotAnalysed)
            out.append(" (not in the database's code page)");
        out.append("</td><td>").append(HtmlEscaped(name.item));
        out.append("</td><td>").append(HtmlEscaped(name.generic)).append("</td></tr>");
    }
    out.append("</table>");
}

void AppendPairs(const AnalysisReport& report, std::string& out)
{
    out.append("<h2>Interacting pairs</h2>");
    if (report.pairs.empty()) {
        out.append("<p>No interactions between the items matched.</p>");
        return;
    }
    out.append("<table class=\"list\"><tr><th>Rating</th><th>Item</th><th>Interacts with</th>"
               "<th>Monograph</th></tr>");
    for (const ReportPair& pair : report.pairs) {
        out.append("<tr><td>").append(RiskBadge(pair.risk));
        out.append("</td><td>").append(HtmlEscaped(pair.first));
        out.append("</td><td>").append(HtmlEscaped(pair.second));
        out.append("</td><td>").append(std::to_string(pair.monograph)).append("</td></tr>");
    }
    out.append("</table>");
}

// Each monograph once, headed by the pairs it describes.
void AppendMonographs(const AnalysisReport& report, std::string& out)
{
    if (report.monographs.empty())
        return;
    out.append("<h2>Monographs</h2>");
    for (const ReportMonograph& monograph : report.monographs) {
        out.append("<section><h3>");
        const char* separator = "";
        for (const ReportPair& pair : report.pairs) {
            if (pair.monograph != monograph.number)
                continue;
            out.append(separator).append(PairHtml(pair));
            separator = "; ";
        }
        out.append(" <small>(monograph ").append(std::to_string(monograph.number)).append(")</small></h3>");
        out.append("<div class=\"mono\">").append(SafeMonographHtml(monograph.text)).append("</div></section>");
    }
}

void AppendJsonMember(std::string& out, const char* name, const std::string& value, bool last = false)
{
    out.append(JsonQuoted(name)).append(":").append(value).append(last ? "" : ",");
}

std::string JsonText(std::wstring_view text)
{
    return JsonQuoted(ToUtf8(text));
}

// An empty text is none.
std::string JsonOptionalText(std::wstring_view text)
{
    return text.empty() ? "null" : JsonText(text);
}

}  // namespace

bool GatherReport(const std::vector<DrugResult>& drugs, const std::vector<std::wstring>& names,
                  const DatabaseView& view, const ReportOrigin& origin, AnalysisReport& report, std::string& error)
{
    report = AnalysisReport();
    report.origin = origin;
    report.programVersion = kProgramVersion;
    if (!view.Header()) {
        error = "the database " + ToUtf8(origin.databasePath) + " is too short to be a database";
        return false;
    }
    report.databaseUpdated = FormatDate(view.DatabaseUpdateDay());
    size_t next = 0;
    for (const std::wstring& asked : names) {
        // A name the program could not convert has no element (ResultsAnswerNames allows for it).
        const DrugResult* drug = next < drugs.size() && drugs[next].name == asked ? &drugs[next++] : nullptr;
        ReportName name;
        name.asked = asked;
        if (!GatherName(drug, view, name, report, error))
            return false;
        report.names.push_back(std::move(name));
    }
    std::stable_sort(report.pairs.begin(), report.pairs.end(),
                     [](const ReportPair& a, const ReportPair& b) { return a.risk < b.risk; });
    return GatherMonographs(view, report, error);
}

std::string ReportHtml(const AnalysisReport& report)
{
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<title>Interaction report</title><style>";
    out.append(kStyle).append("</style></head>\n<body><h1>Interaction report</h1>");
    AppendFacts(report, out);
    out.append("\n");
    AppendNames(report, out);
    out.append("\n");
    AppendPairs(report, out);
    out.append("\n");
    AppendMonographs(report, out);
    out.append("\n<p class=\"legend\">Ratings, the most severe first: 0 (no letter), X, D, C, B, A. "
               "A name is matched when an item of the database has that name, letter case aside.</p>"
               "</body></html>\n");
    return out;
}

std::string ReportJson(const AnalysisReport& report)
{
    std::string out = "{";
    AppendJsonMember(out, "made", JsonQuoted(report.origin.made));
    AppendJsonMember(out, "program", "{" + JsonQuoted("name") + ":" + JsonQuoted("interact") + "," +
                                         JsonQuoted("version") + ":" + JsonQuoted(report.programVersion) + "}");
    AppendJsonMember(out, "database", "{" + JsonQuoted("path") + ":" + JsonText(report.origin.databasePath) + "," +
                                          JsonQuoted("updated") + ":" + JsonQuoted(report.databaseUpdated) + "}");
    out.append(JsonQuoted("names")).append(":[");
    for (size_t i = 0; i < report.names.size(); ++i) {
        const ReportName& name = report.names[i];
        out.append(i ? ",{" : "{");
        AppendJsonMember(out, "asked", JsonText(name.asked));
        AppendJsonMember(out, "outcome", JsonQuoted(OutcomeText(name.outcome)));
        AppendJsonMember(out, "item", JsonOptionalText(name.item));
        AppendJsonMember(out, "generic", JsonOptionalText(name.generic), true);
        out.append("}");
    }
    out.append("],").append(JsonQuoted("pairs")).append(":[");
    for (size_t i = 0; i < report.pairs.size(); ++i) {
        const ReportPair& pair = report.pairs[i];
        const char letter = RiskLetter(pair.risk);
        out.append(i ? ",{" : "{");
        std::string items = "[";
        items.append(JsonText(pair.first)).append(",").append(JsonText(pair.second)).append("]");
        AppendJsonMember(out, "items", items);
        AppendJsonMember(out, "risk", std::to_string(pair.risk));
        AppendJsonMember(out, "letter", letter ? JsonQuoted(std::string(1, letter)) : "null");
        AppendJsonMember(out, "monograph", std::to_string(pair.monograph), true);
        out.append("}");
    }
    out.append("],").append(JsonQuoted("monographs")).append(":[");
    for (size_t i = 0; i < report.monographs.size(); ++i) {
        out.append(i ? ",{" : "{");
        AppendJsonMember(out, "number", std::to_string(report.monographs[i].number));
        AppendJsonMember(out, "html", JsonQuoted(SafeMonographHtml(report.monographs[i].text)), true);
        out.append("}");
    }
    return out.append("]}\n");
}

std::string SafeMonographHtml(std::wstring_view source)
{
    const HtmlDocument document = ParseHtml(source);
    std::string out;
    AppendSafeNode(document, 0, out);
    return out;
}

std::string HtmlEscaped(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            out.append(L"&amp;");
            break;
        case L'<':
            out.append(L"&lt;");
            break;
        case L'>':
            out.append(L"&gt;");
            break;
        case L'"':
            out.append(L"&quot;");
            break;
        default:
            if (c >= L' ' || c == L'\t' || c == L'\n' || c == L'\r')
                out.push_back(c);
        }
    }
    return ToUtf8(out);
}

std::string JsonQuoted(std::string_view utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out.append(escape);
            } else {
                out.push_back(c);
            }
        }
    }
    return out.append("\"");
}

std::wstring DatabaseBeside(const std::wstring& resultsPath)
{
    const size_t separator = resultsPath.find_last_of(L"\\/:");
    return (separator == std::wstring::npos ? std::wstring() : resultsPath.substr(0, separator + 1)) +
           kDatabaseFileName;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error)
{
    const WholeFileRead read = ReadWholeFile(path, bytes, kLargestDatabase);
    if (read)
        return true;
    if (read.fault == WholeFileFault::Missing || read.fault == WholeFileFault::CannotOpen)
        error = "cannot open " + ToUtf8(path) + " (error " + std::to_string(read.systemError) + ")";
    else
        error = "cannot read " + ToUtf8(path) + " whole (larger than 1 GiB, or a read failed)";
    return false;
}

bool WriteWholeFile(const std::wstring& path, std::string_view text, std::string& error)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + ToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    const bool done = text.size() <= MAXDWORD &&
                      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                      written == text.size();
    const bool closed = CloseHandle(file);
    if (done && closed)
        return true;
    DeleteFileW(path.c_str());
    error = "cannot write " + ToUtf8(path) + " whole; nothing is left of it";
    return false;
}
