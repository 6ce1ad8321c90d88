/*
 * Turns HTML source into Markdown and finds a title in a document's first heading. Both start from
 * the tree that ParseHtml builds. The writer walks it recursively and collects text in line_;
 * ending a line moves it to out_, and ending a block adds one blank line, so block elements end
 * what is pending before they write their own. Titles come from a separate walk without recursion
 * and are not escaped. The test for markup characters is shared by the writer and the escaper for
 * plain strings.
 */
#include "htmlview/HtmlMarkdown.h"

#include "htmlview/HtmlParser.h"
#include "protocol/Utf8.h"
#include "protocol/Windows1252.h"

#include <string>
#include <vector>

namespace {

// What Markdown, or HTML inside it, would take as markup: escaped with a backslash.
constexpr std::string_view kMarkupCharacters = "\\`*_{}[]<>&#|~!";

bool IsMarkupCharacter(char32_t c)
{
    // The range test must come before the cast, which keeps only the low byte: U+012A would become
    // 0x2A, an asterisk, and be escaped.
    return c < 0x80 && kMarkupCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}

class MarkdownWriter {
public:
    // Only a reference to the document is kept, so it must outlive the writer.
    explicit MarkdownWriter(const HtmlDocument& document) : document_(document) {}

    std::string Write()
    {
        Children(0, 0);
        EndBlock();
        // The last EndBlock leaves a blank line that has nothing after it.
        while (!out_.empty() && out_.back() == '\n')
            out_.pop_back();
        return out_;
    }

private:
    static constexpr int kDeepest = 200;  // deeper nesting is written as text alone

    // Text with Markdown's and HTML's markup characters escaped, blanks made one space.
    void Text(std::wstring_view text)
    {
        for (const wchar_t c : text) {
            const bool blank = c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == 0xA0;
            if (blank) {
                // line_ is shared by neighbouring text nodes, so blanks collapse across element
                // borders too. Blanks at the start of a line are dropped, as are those after a
                // heading's or list item's marker, which ends in a space itself.
                if (!line_.empty() && line_.back() != ' ')
                    line_ += ' ';
                continue;
            }
            if (c < 0x20 || c == 0x7F)
                continue;
            if (IsMarkupCharacter(static_cast<char32_t>(c)))
                line_ += '\\';
            AppendUtf8(line_, static_cast<char32_t>(c));
        }
    }

    void EndLine()
    {
        // A line of nothing but blanks is empty after this and writes nothing, so white space
        // between block elements leaves no trace in the output.
        while (!line_.empty() && line_.back() == ' ')
            line_.pop_back();
        if (!line_.empty()) {
            out_ += prefix_;
            out_ += line_;
            out_ += '\n';
        }
        line_.clear();
    }

    // Ends the paragraph, list item or heading being written, with a blank line after it.
    void EndBlock()
    {
        EndLine();
        // Nested blocks end at the same place and call this in turn; the test keeps that to one
        // blank line. Nothing is added while the output is still empty, so it never starts with
        // one.
        if (!out_.empty() && !out_.ends_with("\n\n"))
            out_ += '\n';
    }

    void Children(uint32_t node, int depth)
    {
        for (uint32_t child = document_.nodes[node].firstChild; child != kNoNode && child < document_.nodes.size();
             child = document_.nodes[child].nextSibling)
            Node(child, depth + 1);
    }

    void Inline(uint32_t node, int depth, const char* mark)
    {
        line_ += mark;
        Children(node, depth);
        // A closing mark follows no blank: a blank inside goes after it.
        const bool blank = !line_.empty() && line_.back() == ' ';
        // Markdown does not take a mark that follows a blank as a closing one. For bold "word "
        // line_ goes from "**word " to "**word" to "**word** ", so the space still parts it from
        // the next word.
        while (!line_.empty() && line_.back() == ' ')
            line_.pop_back();
        line_ += mark;
        if (blank)
            line_ += ' ';
    }

    void Node(uint32_t node, int depth)
    {
        const HtmlNode& n = document_.nodes[node];
        if (n.tag == HtmlTag::Text) {
            Text(std::wstring_view(document_.text).substr(n.textStart, n.textLength));
            return;
        }
        // Past the limit only the marks and line ends are left out; the walk goes on, so no text
        // is lost. Trees from ParseHtml stay well below it, since the parser keeps at most 64
        // elements open, the root included.
        if (depth > kDeepest) {
            Children(node, depth);
            return;
        }
        switch (n.tag) {
        case HtmlTag::H1: case HtmlTag::H2: case HtmlTag::H3:
        case HtmlTag::H4: case HtmlTag::H5: case HtmlTag::H6: {
            EndBlock();
            // Relies on H1 to H6 standing in sequence in HtmlTag: H3 is two past H1, which gives
            // level 3 and "###".
            const int level = static_cast<int>(n.tag) - static_cast<int>(HtmlTag::H1) + 1;
            line_.assign(static_cast<size_t>(level), '#');
            line_ += ' ';
            Children(node, depth);
            EndBlock();
            return;
        }
        case HtmlTag::P: case HtmlTag::Div: case HtmlTag::Blockquote: case HtmlTag::Pre: case HtmlTag::Dl:
        case HtmlTag::Dt: case HtmlTag::Dd:
            EndBlock();
            Children(node, depth);
            EndBlock();
            return;
        case HtmlTag::Br:
            // A second break in a row finds line_ empty and adds nothing.
            EndLine();
            return;
        case HtmlTag::Hr:
            // The blank line before the rule matters: Markdown reads "---" right under a line of
            // text as the mark of a heading.
            EndBlock();
            out_ += "---\n\n";
            return;
        case HtmlTag::B:
            Inline(node, depth, "**");
            return;
        case HtmlTag::I:
            Inline(node, depth, "*");
            return;
        case HtmlTag::Ul: case HtmlTag::Ol: {
            EndBlock();
            // The parser has put the start attribute here, or 1 without one, so a list with
            // start="4" counts from 4.
            int number = n.tag == HtmlTag::Ol ? n.number : 0;
            for (uint32_t item = n.firstChild; item != kNoNode && item < document_.nodes.size();
                 item = document_.nodes[item].nextSibling) {
                line_ = n.tag == HtmlTag::Ol ? std::to_string(number++) + "\\. " : "- ";
                Node(item, depth + 1);
                EndLine();
            }
            EndBlock();
            return;
        }
        case HtmlTag::Li:
            // Ends no line or block of its own, because the list's loop has already put the item's
            // marker in line_ and the text must follow it there.
            Children(node, depth);
            return;
        case HtmlTag::Table:
            EndBlock();
            Table(node, depth);
            EndBlock();
            return;
        default:  // text-level elements without a Markdown form, and links: their text
            Children(node, depth);
            return;
        }
    }

    // Each row as a line of cells between bars; the first row is the header.
    void Table(uint32_t table, int depth)
    {
        bool first = true;
        size_t columns = 0;
        std::vector<uint32_t> rows;
        for (uint32_t row = document_.nodes[table].firstChild; row != kNoNode && row < document_.nodes.size();
             row = document_.nodes[row].nextSibling) {
            // White space between rows is a text node under the table and must not make a row.
            // Tags such as tbody are unknown to the parser and leave no node, so rows stand
            // directly under the table.
            if (document_.nodes[row].tag == HtmlTag::Tr)
                rows.push_back(row);
        }
        for (const uint32_t row : rows) {
            line_.assign(1, '|');
            size_t cells = 0;
            for (uint32_t cell = document_.nodes[row].firstChild; cell != kNoNode && cell < document_.nodes.size();
                 cell = document_.nodes[cell].nextSibling) {
                line_ += ' ';
                Children(cell, depth + 1);
                while (!line_.empty() && line_.back() == ' ')
                    line_.pop_back();
                // A bar inside the cell's text was escaped by Text, so only the bars written here
                // part the cells.
                line_ += " |";
                ++cells;
            }
            EndLine();
            // Markdown takes the lines for a table only when this rule follows the first row with
            // as many cells as it has: two cells give "| --- | --- |".
            if (first) {
                columns = cells;
                std::string rule = "|";
                for (size_t c = 0; c < columns; ++c)
                    rule += " --- |";
                out_ += prefix_ + rule + "\n";
                first = false;
            }
        }
    }

    const HtmlDocument& document_;
    std::string out_;
    std::string line_;
    std::string prefix_;
};

// The text under node, its runs of blanks made one space.
std::wstring NodeText(const HtmlDocument& document, uint32_t node)
{
    std::wstring text;
    // Starts at the first child, so the siblings of node itself are never visited.
    std::vector<uint32_t> pending{document.nodes[node].firstChild};
    while (!pending.empty()) {
        const uint32_t at = pending.back();
        pending.pop_back();
        if (at == kNoNode || at >= document.nodes.size())
            continue;
        const HtmlNode& child = document.nodes[at];
        // The sibling goes on the stack before the child, so the child comes off first and the
        // text is gathered in document order. Missing links are pushed too and dropped by the test
        // above.
        pending.push_back(child.nextSibling);
        if (child.tag == HtmlTag::Text) {
            for (const wchar_t c : std::wstring_view(document.text).substr(child.textStart, child.textLength)) {
                const bool blank = c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == 0xA0;
                if (!blank)
                    text += c;
                else if (!text.empty() && text.back() != L' ')
                    text += L' ';
            }
        } else if (child.tag == HtmlTag::Br && !text.empty() && text.back() != L' ') {
            text += L' ';
        }
        pending.push_back(child.firstChild);
    }
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return text;
}

}  // namespace

std::string HtmlToMarkdown(std::wstring_view html)
{
    // The document is a temporary that lives until the end of this statement. Keeping the writer
    // in a variable would leave it with a dangling reference.
    return MarkdownWriter(ParseHtml(html)).Write();
}

std::string HtmlHeadingTitle(std::wstring_view html)
{
    const HtmlDocument document = ParseHtml(html);
    // The parser numbers nodes in the order it meets them, so the lowest index is the first
    // heading in the source. Later headings are not tried when that one is blank.
    for (uint32_t node = 0; node < document.nodes.size(); ++node) {
        if (IsHeading(document.nodes[node].tag))
            return WideToUtf8(NodeText(document, node));
    }
    return {};
}

std::string MonographTitle(const char* windows1252Html, uint32_t monograph)
{
    if (windows1252Html) {
        std::string title = HtmlHeadingTitle(Windows1252ToWide(windows1252Html));
        if (!title.empty())
            return title;
    }
    return "Monograph " + std::to_string(monograph);
}

std::string MarkdownEscaped(std::string_view utf8)
{
    std::string escaped;
    for (const char c : utf8) {
        // The bytes of a multi-byte UTF-8 character are all 0x80 or above and pass unchanged.
        if (IsMarkupCharacter(static_cast<unsigned char>(c)))
            escaped += '\\';
        escaped += c == '\n' || c == '\r' ? ' ' : c;
    }
    return escaped;
}
