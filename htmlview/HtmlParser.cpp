/*
 * Builds a document tree from HTML source in one forward pass. Run cuts the source at each '<',
 * hands the stretches between to AddText and lets Markup decide what the '<' begins. open_ is the
 * stack of elements still open: new nodes become children of its last entry, start tags first
 * close what they imply, and end tags cut the stack back to the element they match. Nodes refer to
 * each other by index, and their characters lie as slices in one shared text buffer.
 */
#include "htmlview/HtmlParser.h"

#include "htmlview/HtmlEntities.h"

#include <algorithm>
#include <optional>

namespace {

// The tags the viewer knows, by their lower-case names.
struct TagName {
    std::wstring_view name;
    HtmlTag tag;
};

// Names must be lower-case, as Lookup compares them exactly with what ReadName returns. Several
// names may share a tag, and then they also close each other: an end tag for strong ends an open
// b.
constexpr TagName kTagNames[] = {
    {L"p", HtmlTag::P}, {L"br", HtmlTag::Br}, {L"div", HtmlTag::Div},
    {L"blockquote", HtmlTag::Blockquote}, {L"pre", HtmlTag::Pre}, {L"hr", HtmlTag::Hr},
    {L"h1", HtmlTag::H1}, {L"h2", HtmlTag::H2}, {L"h3", HtmlTag::H3},
    {L"h4", HtmlTag::H4}, {L"h5", HtmlTag::H5}, {L"h6", HtmlTag::H6},
    {L"b", HtmlTag::B}, {L"strong", HtmlTag::B}, {L"i", HtmlTag::I}, {L"em", HtmlTag::I},
    {L"cite", HtmlTag::I}, {L"var", HtmlTag::I}, {L"u", HtmlTag::U}, {L"ins", HtmlTag::U},
    {L"sup", HtmlTag::Sup}, {L"sub", HtmlTag::Sub}, {L"code", HtmlTag::Code},
    {L"tt", HtmlTag::Code}, {L"kbd", HtmlTag::Code}, {L"samp", HtmlTag::Code},
    {L"a", HtmlTag::A}, {L"ul", HtmlTag::Ul}, {L"ol", HtmlTag::Ol}, {L"li", HtmlTag::Li},
    {L"dl", HtmlTag::Dl}, {L"dt", HtmlTag::Dt}, {L"dd", HtmlTag::Dd},
    {L"table", HtmlTag::Table}, {L"tr", HtmlTag::Tr}, {L"td", HtmlTag::Td},
    {L"th", HtmlTag::Th}, {L"head", HtmlTag::Head},
};

// Longer than any name the parser knows: reading a longer name stops keeping it.
constexpr size_t kLongestTagName = 16;

// Elements whose content is never shown, skipped as raw text up to their end tag.
constexpr std::wstring_view kSkippedElements[] = {L"script", L"style", L"title"};

// Deeper nesting than this is malformed input; further elements are dropped
// so that the layout's recursion stays shallow.
constexpr size_t kMaxOpenElements = 64;

// Start tags that end an open paragraph.
bool ClosesParagraph(HtmlTag tag)
{
    switch (tag) {
    case HtmlTag::P: case HtmlTag::Div: case HtmlTag::Blockquote: case HtmlTag::Pre:
    case HtmlTag::Hr: case HtmlTag::Ul: case HtmlTag::Ol: case HtmlTag::Dl:
    case HtmlTag::Table: case HtmlTag::H1: case HtmlTag::H2: case HtmlTag::H3:
    case HtmlTag::H4: case HtmlTag::H5: case HtmlTag::H6:
        return true;
    default:
        return false;
    }
}

// An end tag or implied end for sought closes the open element.
bool Matches(HtmlTag sought, HtmlTag open)
{
    // Cells, headings, and the dt and dd pair each count as one kind, so a wrong end tag such as
    // </h2> after <h1> still closes the heading.
    return sought == open || (IsCell(sought) && IsCell(open)) || (IsHeading(sought) && IsHeading(open))
        || ((sought == HtmlTag::Dt || sought == HtmlTag::Dd) && (open == HtmlTag::Dt || open == HtmlTag::Dd));
}

// Looking down the open elements for sought stops at open: an end tag never
// reaches out of the table cell or list it was written in.
bool StopsSearch(HtmlTag sought, HtmlTag open)
{
    // A table's own end tag passes everything, so unclosed cells and rows go with it. Rows and
    // cells stop at the nearest table, which keeps a nested table from closing cells of the outer
    // one.
    switch (sought) {
    case HtmlTag::Table:
        return false;
    case HtmlTag::Tr: case HtmlTag::Td: case HtmlTag::Th:
        return open == HtmlTag::Table;
    case HtmlTag::Li:
        return open == HtmlTag::Ul || open == HtmlTag::Ol || IsCell(open) || open == HtmlTag::Table;
    case HtmlTag::Dt: case HtmlTag::Dd:
        return open == HtmlTag::Dl || IsCell(open) || open == HtmlTag::Table;
    default:
        return IsCell(open) || open == HtmlTag::Table;
    }
}

// Views into the source, still undecoded. An empty optional means the attribute was not written;
// an empty view means it was written without a value, which matters for border.
struct Attributes {
    std::optional<std::wstring_view> href, name, id, alt, start, border, cellPadding;
};

// Reads leading digits and ignores what follows: "5px" gives 5, while "", "-3" and "x" give the
// fallback.
int ParseNumber(std::wstring_view text, int fallback)
{
    size_t i = 0;
    while (i < text.size() && IsHtmlSpace(text[i]))
        ++i;
    if (i == text.size() || !IsAsciiDigit(text[i]))
        return fallback;
    int value = 0;
    // The limit is tested before each digit, so the value ends below 1,000,000 and cannot
    // overflow: "12345678" stops at 123456.
    for (; i < text.size() && IsAsciiDigit(text[i]) && value < 100000; ++i)
        value = value * 10 + (text[i] - L'0');
    return value;
}

// Holds the state of one parse: the read position, the tree so far and the stack of open elements.
class Parser {
public:
    explicit Parser(std::wstring_view source) : source_(source)
    {
        // The root is node 0 and the bottom of the stack. The searches stop above depth 0, so it
        // is never closed and open_.back() is always valid.
        document_.nodes.emplace_back();
        open_.push_back(0);
    }

    HtmlDocument Run()
    {
        // Each turn moves pos_ forward, because every branch of Markup goes past the '<' it was
        // called on. The loop therefore ends on any input.
        while (pos_ < source_.size()) {
            const size_t lt = source_.find(L'<', pos_);
            const size_t end = lt == std::wstring_view::npos ? source_.size() : lt;
            if (end > pos_)
                AddText(source_.substr(pos_, end - pos_), true);
            pos_ = end;
            if (pos_ < source_.size())
                Markup();
        }
        // Hands the tree over, so a Parser can run only once.
        return std::move(document_);
    }

private:
    // Past the end it gives a null character, which matches none of the tests made on it, so
    // looking ahead needs no bounds checks.
    wchar_t At(size_t i) const { return i < source_.size() ? source_[i] : L'\0'; }

    void Markup()
    {
        const wchar_t next = At(pos_ + 1);
        // Tested before the general "<!" case, since a comment may contain '>' and ends only at
        // "-->". One left open takes the rest of the source with it.
        if (source_.substr(pos_, 4) == L"<!--") {
            const size_t close = source_.find(L"-->", pos_ + 4);
            pos_ = close == std::wstring_view::npos ? source_.size() : close + 3;
        } else if (next == L'!' || next == L'?') {
            SkipPast(L'>');
        } else if (IsAsciiAlpha(next)) {
            ++pos_;
            StartTag();
        } else if (next == L'/' && IsAsciiAlpha(At(pos_ + 2))) {
            pos_ += 2;
            EndTag();
        } else if (next == L'/' && At(pos_ + 2) == L'>') {
            pos_ += 3;
        } else {
            // A '<' that begins no tag is text, as in "a < b". It is added as it stands, without
            // decoding.
            AddText(source_.substr(pos_, 1), false);
            ++pos_;
        }
    }

    void SkipPast(wchar_t c)
    {
        const size_t at = source_.find(c, pos_);
        pos_ = at == std::wstring_view::npos ? source_.size() : at + 1;
    }

    // Reads a tag name at pos_, lower-cased; names longer than kLongestTagName come back empty.
    std::wstring ReadName()
    {
        std::wstring name;
        bool tooLong = false;
        while (pos_ < source_.size() && !IsHtmlSpace(source_[pos_]) && source_[pos_] != L'/' && source_[pos_] != L'>') {
            // Characters beyond the limit are still consumed, so pos_ ends after the whole name
            // and the rest is not read as an attribute.
            const wchar_t c = source_[pos_++];
            if (name.size() < kLongestTagName)
                name.push_back(AsciiLower(c));
            else
                tooLong = true;
        }
        return tooLong ? std::wstring() : name;
    }

    // Reads attributes up to and past the closing '>'. False when the source
    // ends first: the unfinished tag is then dropped.
    bool ReadAttributes(Attributes& attributes, bool& selfClosing)
    {
        selfClosing = false;
        for (;;) {
            while (pos_ < source_.size() && (IsHtmlSpace(source_[pos_]) || source_[pos_] == L'/')) {
                // Only a slash directly before the '>' counts: "<b/>" is self-closing, "<b/ >" is
                // not, since the blank after the slash sets this back to false.
                selfClosing = source_[pos_] == L'/';
                ++pos_;
            }
            if (pos_ >= source_.size())
                return false;
            if (source_[pos_] == L'>') {
                ++pos_;
                return true;
            }
            selfClosing = false;
            // Takes the first character whatever it is, even a stray '=', so that the loop always
            // advances.
            const size_t nameStart = pos_++;
            while (pos_ < source_.size() && !IsHtmlSpace(source_[pos_]) && source_[pos_] != L'='
                   && source_[pos_] != L'>' && source_[pos_] != L'/')
                ++pos_;
            const std::wstring_view name = source_.substr(nameStart, pos_ - nameStart);
            // Blanks may stand on either side of the '=', as in "border = 1". Without an '=' pos_
            // stays at the end of the name and the value is empty.
            size_t look = pos_;
            while (look < source_.size() && IsHtmlSpace(source_[look]))
                ++look;
            std::wstring_view value;
            if (At(look) == L'=') {
                pos_ = look + 1;
                while (pos_ < source_.size() && IsHtmlSpace(source_[pos_]))
                    ++pos_;
                value = ReadValue();
            }
            Keep(attributes, name, value);
        }
    }

    std::wstring_view ReadValue()
    {
        // In title="a > b" no '<' lies between the '>' and the closing quote, so the whole value
        // is kept. In href="x>text<b id="y"> the next quote lies beyond a '<', so the value is
        // only x.
        const wchar_t quote = At(pos_);
        if (quote == L'"' || quote == L'\'') {
            const size_t close = source_.find(quote, pos_ + 1);
            const size_t gt = source_.find(L'>', pos_ + 1);
            // A quote left open would swallow the markup that follows: a value
            // that runs past the tag's end into another tag ends at the '>'.
            const bool closed = close != std::wstring_view::npos
                && (gt == std::wstring_view::npos || close < gt
                    || source_.substr(gt, close - gt).find(L'<') == std::wstring_view::npos);
            const size_t end = closed ? close : (gt == std::wstring_view::npos ? source_.size() : gt);
            const std::wstring_view value = source_.substr(pos_ + 1, end - pos_ - 1);
            // For a quote left open pos_ stays on the '>', where ReadAttributes must find it to
            // end the tag.
            pos_ = closed ? close + 1 : end;
            return value;
        }
        // An unquoted value runs through slashes, as addresses need, so a slash at its end belongs
        // to the value and does not make the tag self-closing.
        const size_t start = pos_;
        while (pos_ < source_.size() && !IsHtmlSpace(source_[pos_]) && source_[pos_] != L'>')
            ++pos_;
        return source_.substr(start, pos_ - start);
    }

    static void Keep(Attributes& attributes, std::wstring_view name, std::wstring_view value)
    {
        struct Known {
            std::wstring_view name;
            std::optional<std::wstring_view> Attributes::*field;
        };
        static constexpr Known kKnown[] = {
            {L"href", &Attributes::href}, {L"name", &Attributes::name}, {L"id", &Attributes::id},
            {L"alt", &Attributes::alt}, {L"start", &Attributes::start}, {L"border", &Attributes::border},
            {L"cellpadding", &Attributes::cellPadding},
        };
        for (const Known& known : kKnown) {
            // The sizes must be equal first, because std::equal reads as many characters of the
            // known name as the written one has.
            if (name.size() == known.name.size()
                && std::equal(name.begin(), name.end(), known.name.begin(),
                              [](wchar_t a, wchar_t b) { return AsciiLower(a) == b; })) {
                // When an attribute is written twice the first one counts, as in HTML.
                if (!(attributes.*known.field))
                    attributes.*known.field = value;
                return;
            }
        }
    }

    void StartTag()
    {
        const std::wstring name = ReadName();
        Attributes attributes;
        bool selfClosing = false;
        if (!ReadAttributes(attributes, selfClosing)) {
            pos_ = source_.size();
            return;
        }
        // Comes before anything touches the tree, so a title or script in the head neither ends
        // the head nor leaves a node.
        for (const std::wstring_view skipped : kSkippedElements) {
            if (name == skipped) {
                if (!selfClosing)
                    SkipRawText(skipped);
                return;
            }
        }
        // An image is replaced by its alternative text, which joins the text around it.
        if (name == L"img") {
            if (attributes.alt)
                AddText(*attributes.alt, true);
            return;
        }
        const std::optional<HtmlTag> tag = Lookup(name);
        // body has no tag of its own and is tested by name. Unknown tags such as meta leave the
        // head open.
        if (name == L"body" || (tag && *tag != HtmlTag::Head))
            CloseHead();
        // Closing comes before the anchors and the new node are added; otherwise both would land
        // inside the element that this tag ends.
        if (tag)
            CloseImplied(*tag);
        if (attributes.id)
            AddAnchor(*attributes.id);
        // Equal name and id would give two anchors for one place.
        if (tag == HtmlTag::A && attributes.name && attributes.name != attributes.id)
            AddAnchor(*attributes.name);
        // Unknown tags end here, after their id has made an anchor, and their content goes to the
        // parent. At the nesting limit, elements that do not stay open are still added, as they
        // make the stack no deeper.
        if (!tag || (*tag != HtmlTag::Br && *tag != HtmlTag::Hr && !selfClosing && open_.size() >= kMaxOpenElements))
            return;

        HtmlNode node;
        node.tag = *tag;
        if (*tag == HtmlTag::A && attributes.href)
            SetText(node, *attributes.href);
        if (*tag == HtmlTag::Ol)
            node.number = attributes.start ? ParseNumber(*attributes.start, 1) : 1;
        if (*tag == HtmlTag::Table) {
            // -1 records that no padding was given, so that an explicit 0 stays distinct from the
            // default.
            node.number = attributes.cellPadding ? ParseNumber(*attributes.cellPadding, -1) : -1;
            // A bare border attribute has an empty value, which falls back to 1 and draws borders;
            // only a number equal to 0 turns them off.
            node.border = attributes.border && ParseNumber(*attributes.border, 1) != 0;
        }
        // Must come before the push, because Append takes the last open element as the parent.
        const uint32_t index = Append(node);
        if (*tag != HtmlTag::Br && *tag != HtmlTag::Hr && !selfClosing)
            open_.push_back(index);
    }

    void EndTag()
    {
        const std::wstring name = ReadName();
        SkipPast(L'>');
        const std::optional<HtmlTag> tag = Lookup(name);
        if (!tag)
            return;
        // An end tag for br counts as a line break, as it does in browsers.
        if (*tag == HtmlTag::Br) {
            Append(HtmlNode{.tag = HtmlTag::Br});
            return;
        }
        CloseOpen(*tag);
    }

    static std::optional<HtmlTag> Lookup(std::wstring_view name)
    {
        for (const TagName& known : kTagNames) {
            if (known.name == name)
                return known.tag;
        }
        return std::nullopt;
    }

    void SkipRawText(std::wstring_view name)
    {
        // Nothing but the element's own end tag is looked for, so a '<' or a quote in a script has
        // no effect. Without that end tag the rest of the source is dropped.
        for (size_t at = source_.find(L"</", pos_); at != std::wstring_view::npos; at = source_.find(L"</", at + 2)) {
            const size_t after = at + 2 + name.size();
            if (after > source_.size())
                break;
            bool same = true;
            for (size_t k = 0; k < name.size() && same; ++k)
                same = AsciiLower(source_[at + 2 + k]) == name[k];
            // The name must end here, so "</scripts>" does not end a script.
            if (same && (after == source_.size() || IsHtmlSpace(source_[after]) || source_[after] == L'>'
                         || source_[after] == L'/')) {
                pos_ = after;
                SkipPast(L'>');
                return;
            }
        }
        pos_ = source_.size();
    }

    HtmlTag OpenTag(size_t depth) const { return document_.nodes[open_[depth]].tag; }

    // Closes the nearest open element that sought matches, unless a boundary lies between.
    void CloseOpen(HtmlTag sought)
    {
        for (size_t depth = open_.size() - 1; depth > 0; --depth) {
            const HtmlTag open = OpenTag(depth);
            if (Matches(sought, open)) {
                // Drops the match and all that was opened inside it: in "<b><i>x</b>y" the i
                // closes with the b, and y stands outside both.
                open_.resize(depth);
                return;
            }
            if (StopsSearch(sought, open))
                return;
        }
    }

    // The end tags that a start tag implies, as readers of loose HTML expect.
    void CloseImplied(HtmlTag tag)
    {
        // The search stops at a cell or table, so a paragraph inside a cell does not end one that
        // was open around the table.
        if (ClosesParagraph(tag))
            CloseOpen(HtmlTag::P);
        // Only a heading that is the innermost open element is ended; one with another element
        // open inside it stays.
        if (IsHeading(tag) && IsHeading(OpenTag(open_.size() - 1)))
            open_.pop_back();
        switch (tag) {
        case HtmlTag::Li: case HtmlTag::Dt: case HtmlTag::Dd: case HtmlTag::Tr:
        case HtmlTag::Td: case HtmlTag::Th: case HtmlTag::A:
            // In "<li>a<li>b" the second item ends the first and becomes its sibling. In a nested
            // list the search stops at the inner ul or ol, so the outer item stays open.
            CloseOpen(tag);
            break;
        default:
            break;
        }
    }

    void CloseHead()
    {
        for (size_t depth = open_.size() - 1; depth > 0; --depth) {
            if (OpenTag(depth) == HtmlTag::Head) {
                open_.resize(depth);
                return;
            }
        }
    }

    bool InHead() const
    {
        return std::any_of(open_.begin(), open_.end(),
                           [this](uint32_t index) { return document_.nodes[index].tag == HtmlTag::Head; });
    }

    void SetText(HtmlNode& node, std::wstring_view encoded)
    {
        // Targets and anchor names go into the same buffer as the visible text, so the buffer as a
        // whole is not the document's text; read it through the nodes' slices.
        node.textStart = static_cast<uint32_t>(document_.text.size());
        AppendDecoded(document_.text, encoded);
        node.textLength = static_cast<uint32_t>(document_.text.size() - node.textStart);
    }

    void AddAnchor(std::wstring_view name)
    {
        HtmlNode node;
        node.tag = HtmlTag::Anchor;
        SetText(node, name);
        Append(node);
    }

    void AddText(std::wstring_view text, bool decode)
    {
        // Blank text between the tags of the head is dropped, while any other text shows that the
        // head is over, even without its end tag.
        if (InHead()) {
            if (std::all_of(text.begin(), text.end(), IsHtmlSpace))
                return;
            CloseHead();
        }
        HtmlNode& parent = document_.nodes[open_.back()];
        // The line break that follows <pre> at once only separates the tag from the text.
        if (parent.tag == HtmlTag::Pre && parent.firstChild == kNoNode) {
            if (!text.empty() && text[0] == L'\r')
                text.remove_prefix(1);
            if (!text.empty() && text[0] == L'\n')
                text.remove_prefix(1);
            if (text.empty())
                return;
        }
        // Text that arrives in pieces becomes one node: "a < b" comes as "a ", "<" and " b". The
        // last node can grow only while its slice ends at the end of the buffer, since a slice has
        // no gaps.
        uint32_t index = parent.lastChild;
        if (index == kNoNode || document_.nodes[index].tag != HtmlTag::Text
            || document_.nodes[index].textStart + document_.nodes[index].textLength != document_.text.size()) {
            HtmlNode node;
            node.tag = HtmlTag::Text;
            node.textStart = static_cast<uint32_t>(document_.text.size());
            index = Append(node);
        }
        if (decode)
            AppendDecoded(document_.text, text);
        else
            document_.text.append(text);
        // Looked up again by index, as Append may have moved the nodes in memory. The length is
        // taken from the buffer because decoding can change the number of characters.
        HtmlNode& node = document_.nodes[index];
        node.textLength = static_cast<uint32_t>(document_.text.size() - node.textStart);
    }

    uint32_t Append(const HtmlNode& node)
    {
        const uint32_t index = static_cast<uint32_t>(document_.nodes.size());
        const uint32_t parentIndex = open_.back();
        document_.nodes.push_back(node);
        // References are taken only after push_back, which can move the whole vector. lastChild
        // saves a walk along the siblings for each new node.
        HtmlNode& parent = document_.nodes[parentIndex];
        if (parent.lastChild == kNoNode)
            parent.firstChild = index;
        else
            document_.nodes[parent.lastChild].nextSibling = index;
        parent.lastChild = index;
        return index;
    }

    std::wstring_view source_;
    size_t pos_ = 0;
    HtmlDocument document_;
    std::vector<uint32_t> open_;   // indexes of the open elements, the root first
};

}  // namespace

HtmlDocument ParseHtml(std::wstring_view source)
{
    // The tree holds its own characters, so the source need not outlive this call.
    return Parser(source).Run();
}
