// The HTML viewer's engine: parser, fonts and layout (see HtmlLayout.h).
#include "platform/HtmlLayout.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// Character entities

struct NamedEntity {
    std::wstring_view name;
    char32_t code;
};

constexpr NamedEntity kEntities[] = {
    {L"amp", U'&'}, {L"lt", U'<'}, {L"gt", U'>'}, {L"quot", U'"'}, {L"apos", U'\''},
    {L"nbsp", 0x00A0}, {L"copy", 0x00A9}, {L"reg", 0x00AE}, {L"trade", 0x2122},
    {L"deg", 0x00B0}, {L"plusmn", 0x00B1}, {L"micro", 0x00B5}, {L"middot", 0x00B7},
    {L"ndash", 0x2013}, {L"mdash", 0x2014}, {L"hellip", 0x2026}, {L"bull", 0x2022},
    {L"lsquo", 0x2018}, {L"rsquo", 0x2019}, {L"ldquo", 0x201C}, {L"rdquo", 0x201D},
    {L"laquo", 0x00AB}, {L"raquo", 0x00BB}, {L"times", 0x00D7}, {L"divide", 0x00F7},
    {L"le", 0x2264}, {L"ge", 0x2265}, {L"ne", 0x2260}, {L"asymp", 0x2248},
    {L"larr", 0x2190}, {L"rarr", 0x2192}, {L"uarr", 0x2191}, {L"darr", 0x2193},
    {L"sup2", 0x00B2}, {L"sup3", 0x00B3}, {L"frac12", 0x00BD}, {L"frac14", 0x00BC},
    {L"frac34", 0x00BE}, {L"sect", 0x00A7}, {L"para", 0x00B6}, {L"euro", 0x20AC},
    {L"pound", 0x00A3}, {L"cent", 0x00A2}, {L"yen", 0x00A5}, {L"alpha", 0x03B1},
    {L"beta", 0x03B2}, {L"gamma", 0x03B3}, {L"delta", 0x03B4}, {L"mu", 0x03BC},
    {L"shy", 0x00AD},
};

bool IsAsciiAlpha(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

wchar_t AsciiLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsHtmlSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f';
}

void AppendCodePoint(std::wstring& out, char32_t code)
{
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = 0xFFFD;
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(code));
    }
}

// The character of the reference that starts at text[0] ('&'), and its length;
// none when it is not a reference this engine knows, so that it stays as typed.
std::optional<std::pair<char32_t, size_t>> DecodeReference(std::wstring_view text)
{
    size_t i = 1;
    if (i < text.size() && text[i] == L'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == L'x' || text[i] == L'X');
        if (hex)
            ++i;
        const size_t first = i;
        char32_t value = 0;
        for (; i < text.size() && i - first < 8; ++i) {
            const wchar_t c = text[i];
            int digit;
            if (IsAsciiDigit(c))
                digit = c - L'0';
            else if (hex && c >= L'a' && c <= L'f')
                digit = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F')
                digit = c - L'A' + 10;
            else
                break;
            value = value * (hex ? 16 : 10) + digit;
        }
        if (i == first || i >= text.size() || text[i] != L';')
            return std::nullopt;
        return std::pair{value, i + 1};
    }
    const size_t first = i;
    while (i < text.size() && i - first < 8 && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i])))
        ++i;
    if (i == first || i >= text.size() || text[i] != L';')
        return std::nullopt;
    const std::wstring_view name = text.substr(first, i - first);
    for (const NamedEntity& entity : kEntities) {
        if (entity.name == name)
            return std::pair{entity.code, i + 1};
    }
    return std::nullopt;
}

void AppendDecoded(std::wstring& out, std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find(L'&', i);
        if (amp == std::wstring_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, amp - i));
        if (const auto reference = DecodeReference(text.substr(amp))) {
            AppendCodePoint(out, reference->first);
            i = amp + reference->second;
        } else {
            out.push_back(L'&');
            i = amp + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Parser

struct TagName {
    std::wstring_view name;
    HtmlTag tag;
};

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

// Elements whose content is never shown, skipped as raw text up to their end tag.
constexpr std::wstring_view kSkippedElements[] = {L"script", L"style", L"title"};

// Deeper nesting than this is malformed input; further elements are dropped
// so that the layout's recursion stays shallow.
constexpr size_t kMaxOpenElements = 64;

bool IsHeading(HtmlTag tag)
{
    return tag >= HtmlTag::H1 && tag <= HtmlTag::H6;
}

bool IsCell(HtmlTag tag)
{
    return tag == HtmlTag::Td || tag == HtmlTag::Th;
}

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
    return sought == open || (IsCell(sought) && IsCell(open)) || (IsHeading(sought) && IsHeading(open))
        || ((sought == HtmlTag::Dt || sought == HtmlTag::Dd) && (open == HtmlTag::Dt || open == HtmlTag::Dd));
}

// Looking down the open elements for sought stops at open: an end tag never
// reaches out of the table cell or list it was written in.
bool StopsSearch(HtmlTag sought, HtmlTag open)
{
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

struct Attributes {
    std::optional<std::wstring_view> href, name, id, alt, start, border, cellPadding;
};

int ParseNumber(std::wstring_view text, int fallback)
{
    size_t i = 0;
    while (i < text.size() && IsHtmlSpace(text[i]))
        ++i;
    if (i == text.size() || !IsAsciiDigit(text[i]))
        return fallback;
    int value = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]) && value < 100000; ++i)
        value = value * 10 + (text[i] - L'0');
    return value;
}

class Parser {
public:
    explicit Parser(std::wstring_view source) : source_(source)
    {
        document_.nodes.emplace_back();
        open_.push_back(0);
    }

    HtmlDocument Run()
    {
        while (pos_ < source_.size()) {
            const size_t lt = source_.find(L'<', pos_);
            const size_t end = lt == std::wstring_view::npos ? source_.size() : lt;
            if (end > pos_)
                AddText(source_.substr(pos_, end - pos_), true);
            pos_ = end;
            if (pos_ < source_.size())
                Markup();
        }
        return std::move(document_);
    }

private:
    wchar_t At(size_t i) const { return i < source_.size() ? source_[i] : L'\0'; }

    void Markup()
    {
        const wchar_t next = At(pos_ + 1);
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
            AddText(source_.substr(pos_, 1), false);
            ++pos_;
        }
    }

    void SkipPast(wchar_t c)
    {
        const size_t at = source_.find(c, pos_);
        pos_ = at == std::wstring_view::npos ? source_.size() : at + 1;
    }

    // Reads a tag name at pos_, lower-cased; names longer than any known one come back empty.
    std::wstring ReadName()
    {
        std::wstring name;
        bool tooLong = false;
        while (pos_ < source_.size() && !IsHtmlSpace(source_[pos_]) && source_[pos_] != L'/' && source_[pos_] != L'>') {
            const wchar_t c = source_[pos_++];
            if (name.size() < 16)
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
            const size_t nameStart = pos_++;
            while (pos_ < source_.size() && !IsHtmlSpace(source_[pos_]) && source_[pos_] != L'='
                   && source_[pos_] != L'>' && source_[pos_] != L'/')
                ++pos_;
            const std::wstring_view name = source_.substr(nameStart, pos_ - nameStart);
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
            pos_ = closed ? close + 1 : end;
            return value;
        }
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
            if (name.size() == known.name.size()
                && std::equal(name.begin(), name.end(), known.name.begin(),
                              [](wchar_t a, wchar_t b) { return AsciiLower(a) == b; })) {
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
        for (const std::wstring_view skipped : kSkippedElements) {
            if (name == skipped) {
                if (!selfClosing)
                    SkipRawText(skipped);
                return;
            }
        }
        if (name == L"img") {
            if (attributes.alt)
                AddText(*attributes.alt, true);
            return;
        }
        const std::optional<HtmlTag> tag = Lookup(name);
        if (name == L"body" || (tag && *tag != HtmlTag::Head))
            CloseHead();
        if (tag)
            CloseImplied(*tag);
        if (attributes.id)
            AddAnchor(*attributes.id);
        if (tag == HtmlTag::A && attributes.name && attributes.name != attributes.id)
            AddAnchor(*attributes.name);
        if (!tag || (*tag != HtmlTag::Br && *tag != HtmlTag::Hr && !selfClosing && open_.size() >= kMaxOpenElements))
            return;

        HtmlNode node;
        node.tag = *tag;
        if (*tag == HtmlTag::A && attributes.href)
            SetText(node, *attributes.href);
        if (*tag == HtmlTag::Ol)
            node.number = attributes.start ? ParseNumber(*attributes.start, 1) : 1;
        if (*tag == HtmlTag::Table) {
            node.number = attributes.cellPadding ? ParseNumber(*attributes.cellPadding, -1) : -1;
            node.border = attributes.border && ParseNumber(*attributes.border, 1) != 0;
        }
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
        for (size_t at = source_.find(L"</", pos_); at != std::wstring_view::npos; at = source_.find(L"</", at + 2)) {
            const size_t after = at + 2 + name.size();
            if (after > source_.size())
                break;
            bool same = true;
            for (size_t k = 0; k < name.size() && same; ++k)
                same = AsciiLower(source_[at + 2 + k]) == name[k];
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
        if (ClosesParagraph(tag))
            CloseOpen(HtmlTag::P);
        if (IsHeading(tag) && IsHeading(OpenTag(open_.size() - 1)))
            open_.pop_back();
        switch (tag) {
        case HtmlTag::Li: case HtmlTag::Dt: case HtmlTag::Dd: case HtmlTag::Tr:
        case HtmlTag::Td: case HtmlTag::Th: case HtmlTag::A:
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
        HtmlNode& node = document_.nodes[index];
        node.textLength = static_cast<uint32_t>(document_.text.size() - node.textStart);
    }

    uint32_t Append(const HtmlNode& node)
    {
        const uint32_t index = static_cast<uint32_t>(document_.nodes.size());
        const uint32_t parentIndex = open_.back();
        document_.nodes.push_back(node);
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

} // namespace

HtmlDocument ParseHtml(std::wstring_view source)
{
    return Parser(source).Run();
}

// ---------------------------------------------------------------------------
// Fonts

namespace {

constexpr uint16_t kFontStyles = kHtmlBold | kHtmlItalic | kHtmlUnderline | kHtmlFixed;
constexpr size_t kSmallSizeClass = 7;
// Font heights in percent of the base font: the body text, <h1>-<h6>, and
// superscripts and subscripts.
constexpr int kSizePercent[] = {100, 160, 140, 120, 110, 100, 90, 75};
constexpr wchar_t kFixedFace[] = L"Courier New";
constexpr int kBasePoints = 9;

} // namespace

HtmlFonts::HtmlFonts(const LOGFONTW& base) : base_(base) {}

HtmlFonts::~HtmlFonts()
{
    for (Entry& entry : entries_) {
        if (entry.font)
            DeleteObject(entry.font);
    }
}

size_t HtmlFonts::IndexOf(uint16_t style, uint8_t heading)
{
    size_t sizeClass = 0;
    if (heading >= 1 && heading <= 6)
        sizeClass = heading;
    else if (style & (kHtmlSuperscript | kHtmlSubscript))
        sizeClass = kSmallSizeClass;
    return (style & kFontStyles) + 16 * sizeClass;
}

HFONT HtmlFonts::Font(uint16_t style, uint8_t heading)
{
    const size_t index = IndexOf(style, heading);
    Entry& entry = entries_[index];
    if (!entry.font) {
        LOGFONTW font = base_;
        font.lfHeight = MulDiv(base_.lfHeight, kSizePercent[index / 16], 100);
        font.lfWidth = 0;
        font.lfWeight = (style & kHtmlBold) ? FW_BOLD : FW_NORMAL;
        font.lfItalic = (style & kHtmlItalic) ? TRUE : FALSE;
        font.lfUnderline = (style & kHtmlUnderline) ? TRUE : FALSE;
        if (style & kHtmlFixed) {
            wcscpy_s(font.lfFaceName, kFixedFace);
            font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        }
        entry.font = CreateFontIndirectW(&font);
    }
    return entry.font;
}

const HtmlFonts::Metrics& HtmlFonts::MetricsOf(uint16_t style, uint8_t heading, HDC dc)
{
    Entry& entry = entries_[IndexOf(style, heading)];
    if (!entry.measured) {
        const HFONT font = Font(style, heading);
        const HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW metrics{};
        SIZE space{};
        GetTextMetricsW(dc, &metrics);
        GetTextExtentPoint32W(dc, L" ", 1, &space);
        SelectObject(dc, previous);
        entry.metrics = {metrics.tmAscent, metrics.tmDescent, space.cx};
        entry.measured = true;
    }
    return entry.metrics;
}

LOGFONTW HtmlBaseFont(HDC dc)
{
    LOGFONTW font{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) == 0)
        wcscpy_s(font.lfFaceName, L"Tahoma");
    font.lfHeight = -MulDiv(kBasePoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    return font;
}

// ---------------------------------------------------------------------------
// Layout

namespace {

constexpr wchar_t kBullet[] = L"\x2022";
constexpr int kTabColumns = 8;
constexpr int kListIndent = 3;   // in half the base font's height
constexpr int kDefaultCellPadding = 2;
// Tables inside tables cost a measuring pass per level; deeper ones are laid
// out as plain blocks.
constexpr int kMaxTableDepth = 3;
// Width given to table cells while their natural width is measured.
constexpr int kUnbounded = 1 << 24;

struct Style {
    uint16_t bits = 0;
    uint8_t heading = 0;
    int32_t link = -1;
    bool pre = false;
};

// Where one block context places its lines: a document, or a table cell.
struct Flow {
    int left = 0;
    int right = 0;
    int y = 0;                // the top of the current line, or of the next block
    int gap = 0;              // vertical space owed before the next content
    bool started = false;     // content placed: later content keeps its gap
    bool lineOpen = false;
    int x = 0;                // where the next piece of the line goes
    size_t lineFirst = 0;     // the line's first run
    int strutAscent = 0;      // the font of the line's opening style sets its least height
    int strutDescent = 0;
    bool space = false;       // collapsed white space waits before the next word
    int spaceWidth = 0;
    // The line ends in a word that text in another style may continue, with no
    // place to break between: where that word starts.
    bool glued = false;
    size_t wordRun = 0;
    size_t wordText = 0;
    int wordX = 0;
    int column = 0;           // preformatted: characters since the line's start, for tabs
    std::wstring marker;      // a list item's bullet or number waiting for its first line
    int markerRight = 0;
    Style markerStyle;
};

// Natural widths of a table cell, gathered while it is laid out unbounded
// from x = 0.
struct Measure {
    int least = 0;     // the widest piece that cannot break, with its indent
    int natural = 0;   // the right edge of the longest line
};

struct List {
    bool ordered = false;
    int next = 1;
};

// A run's placement within its line until the line's height is known.
struct LineItem {
    int ascent;
    int descent;
    int raise;
};

struct Cell {
    uint32_t node;
    bool whole;   // stray table content: the node itself is the cell's content
};

class Engine {
public:
    Engine(const HtmlDocument& document, HDC dc, HtmlFonts& fonts, HtmlLayout& out)
        : document_(document), dc_(dc), fonts_(fonts), out_(out)
    {
        const HtmlFonts::Metrics& base = fonts_.MetricsOf(0, 0, dc_);
        em_ = std::max(1, base.ascent + base.descent);
        baseAscent_ = base.ascent;
        baseDescent_ = base.descent;
    }

    int Em() const { return em_; }

    void Children(Flow& f, uint32_t parent, const Style& style)
    {
        for (uint32_t child = document_.nodes[parent].firstChild; child != kNoNode;
             child = document_.nodes[child].nextSibling)
            Node(f, child, style);
    }

    void FinishFlow(Flow& f)
    {
        FinishLine(f);
        if (!f.marker.empty())
            MarkerLine(f);
    }

private:
    std::wstring_view TextOf(const HtmlNode& node) const
    {
        return std::wstring_view(document_.text).substr(node.textStart, node.textLength);
    }

    void Node(Flow& f, uint32_t index, Style style)
    {
        const HtmlNode& node = document_.nodes[index];
        switch (node.tag) {
        case HtmlTag::Text:
            if (style.pre)
                PreText(f, TextOf(node), style);
            else
                Text(f, TextOf(node), style);
            break;
        case HtmlTag::Anchor:
            out_.anchors.push_back({std::wstring(TextOf(node)), f.lineOpen ? f.y : f.y + (f.started ? f.gap : 0)});
            break;
        case HtmlTag::Root:   // never anyone's child
        case HtmlTag::Head:
            break;
        case HtmlTag::Br:
            LineBreak(f, style);
            break;
        case HtmlTag::P:
            Block(f, index, style, em_ / 2, em_ / 2);
            break;
        case HtmlTag::Div: case HtmlTag::Dt: case HtmlTag::Tr: case HtmlTag::Td:
            Block(f, index, style, 0, 0);
            break;
        case HtmlTag::Th:
            style.bits |= kHtmlBold;
            Block(f, index, style, 0, 0);
            break;
        case HtmlTag::Dl:
            Block(f, index, style, em_ / 2, em_ / 2);
            break;
        case HtmlTag::Blockquote:
            Indented(f, em_ / 2, em_ * 3 / 2, em_, [&] { Children(f, index, style); });
            break;
        case HtmlTag::Dd:
            Indented(f, 0, em_ * 3 / 2, 0, [&] { Children(f, index, style); });
            break;
        case HtmlTag::Pre:
            style.bits |= kHtmlFixed;
            style.pre = true;
            Block(f, index, style, em_ / 2, em_ / 2);
            break;
        case HtmlTag::Hr:
            Rule(f);
            break;
        case HtmlTag::H1: case HtmlTag::H2: case HtmlTag::H3:
        case HtmlTag::H4: case HtmlTag::H5: case HtmlTag::H6:
            style.bits |= kHtmlBold;
            style.heading = static_cast<uint8_t>(static_cast<int>(node.tag) - static_cast<int>(HtmlTag::H1) + 1);
            Block(f, index, style, em_ * 3 / 4, em_ / 3);
            break;
        case HtmlTag::B:
            style.bits |= kHtmlBold;
            Children(f, index, style);
            break;
        case HtmlTag::I:
            style.bits |= kHtmlItalic;
            Children(f, index, style);
            break;
        case HtmlTag::U:
            style.bits |= kHtmlUnderline;
            Children(f, index, style);
            break;
        case HtmlTag::Code:
            style.bits |= kHtmlFixed;
            Children(f, index, style);
            break;
        case HtmlTag::Sup:
            style.bits = static_cast<uint16_t>((style.bits & ~kHtmlSubscript) | kHtmlSuperscript);
            Children(f, index, style);
            break;
        case HtmlTag::Sub:
            style.bits = static_cast<uint16_t>((style.bits & ~kHtmlSuperscript) | kHtmlSubscript);
            Children(f, index, style);
            break;
        case HtmlTag::A:
            if (node.textLength > 0) {
                style.link = static_cast<int32_t>(out_.links.size());
                out_.links.emplace_back(TextOf(node));
                style.bits |= kHtmlLink | kHtmlUnderline;
            }
            Children(f, index, style);
            break;
        case HtmlTag::Ul: case HtmlTag::Ol:
            ListBlock(f, index, style);
            break;
        case HtmlTag::Li:
            ListItem(f, index, style);
            break;
        case HtmlTag::Table:
            if (tableDepth_ < kMaxTableDepth)
                Table(f, index, style);
            else
                Block(f, index, style, em_ / 2, em_ / 2);
            break;
        }
    }

    void Block(Flow& f, uint32_t index, const Style& style, int before, int after)
    {
        BlockEdge(f, before);
        Children(f, index, style);
        BlockEdge(f, after);
    }

    // Lays content out in a block narrowed by the indents, as far as a few
    // words' width still fits.
    template <typename Content>
    void Indented(Flow& f, int gap, int indentLeft, int indentRight, Content content)
    {
        BlockEdge(f, gap);
        const int room = std::max(0, f.right - f.left - 4 * em_);
        const int left = std::min(indentLeft, room);
        const int right = std::min(indentRight, room - left);
        f.left += left;
        f.right -= right;
        content();
        BlockEdge(f, gap);
        f.left -= left;
        f.right += right;
    }

    void BlockEdge(Flow& f, int gap)
    {
        FinishLine(f);
        f.gap = std::max(f.gap, gap);
    }

    // Moves past the gap owed, before a line or block content is placed.
    void Advance(Flow& f)
    {
        if (f.started)
            f.y += f.gap;
        f.gap = 0;
        f.started = true;
    }

    void ListBlock(Flow& f, uint32_t index, const Style& style)
    {
        if (!f.marker.empty())
            MarkerLine(f);
        const bool nested = !lists_.empty();
        lists_.push_back({document_.nodes[index].tag == HtmlTag::Ol, document_.nodes[index].number});
        Indented(f, nested ? 0 : em_ / 2, kListIndent * em_ / 2, 0, [&] { Children(f, index, style); });
        lists_.pop_back();
    }

    void ListItem(Flow& f, uint32_t index, const Style& style)
    {
        if (lists_.empty()) {
            // An item outside any list is drawn as in a bulleted list of its own.
            lists_.push_back({});
            Indented(f, 0, kListIndent * em_ / 2, 0, [&] { Item(f, index, style); });
            lists_.pop_back();
            return;
        }
        Item(f, index, style);
    }

    void Item(Flow& f, uint32_t index, const Style& style)
    {
        BlockEdge(f, 0);
        if (!f.marker.empty())
            MarkerLine(f);
        List& list = lists_.back();
        f.marker = list.ordered ? std::to_wstring(list.next++).append(L".") : std::wstring(kBullet);
        f.markerRight = f.left - em_ / 3;
        f.markerStyle = style;
        Children(f, index, style);
        FinishFlow(f);
    }

    // A line holding only a list item's marker, for an item that starts with
    // another list or has no content.
    void MarkerLine(Flow& f)
    {
        OpenLine(f, f.markerStyle);
        FinishLine(f);
    }

    void Rule(Flow& f)
    {
        BlockEdge(f, em_ / 3);
        Advance(f);
        HtmlRun run;
        run.kind = HtmlRunKind::Rule;
        run.rect = {f.left, f.y, f.right, f.y + std::max(1, em_ / 12)};
        out_.runs.push_back(run);
        f.y = run.rect.bottom;
        BlockEdge(f, em_ / 3);
    }

    const HtmlFonts::Metrics& Select(const Style& style)
    {
        const HFONT font = fonts_.Font(style.bits, style.heading);
        if (font)
            SelectObject(dc_, font);
        return fonts_.MetricsOf(style.bits, style.heading, dc_);
    }

    int Raise(const Style& style) const
    {
        if (style.bits & kHtmlSuperscript)
            return baseAscent_ * 2 / 5;
        if (style.bits & kHtmlSubscript)
            return -std::max(1, baseDescent_);
        return 0;
    }

    void OpenLine(Flow& f, const Style& style)
    {
        if (f.lineOpen)
            return;
        Advance(f);
        const HtmlFonts::Metrics& metrics = fonts_.MetricsOf(style.bits, style.heading, dc_);
        f.lineOpen = true;
        f.x = f.left;
        f.lineFirst = out_.runs.size();
        f.strutAscent = metrics.ascent;
        f.strutDescent = metrics.descent;
        f.column = 0;
        line_.clear();
        if (!f.marker.empty()) {
            // The text being placed goes on measuring in its own font.
            const HGDIOBJ textFont = GetCurrentObject(dc_, OBJ_FONT);
            const HtmlFonts::Metrics& markerMetrics = Select(f.markerStyle);
            SIZE size{};
            GetTextExtentPoint32W(dc_, f.marker.data(), static_cast<int>(f.marker.size()), &size);
            SelectObject(dc_, textFont);
            AddRun(f.markerStyle, f.marker, f.markerRight - size.cx, size.cx, markerMetrics);
            f.marker.clear();
        }
    }

    void AddRun(const Style& style, std::wstring_view text, int left, int width, const HtmlFonts::Metrics& metrics)
    {
        HtmlRun run;
        run.rect.left = left;
        run.rect.right = left + width;
        run.textStart = static_cast<uint32_t>(out_.text.size());
        run.textLength = static_cast<uint32_t>(text.size());
        run.link = style.link;
        run.style = style.bits;
        run.heading = style.heading;
        out_.text.append(text);
        out_.runs.push_back(run);
        line_.push_back({metrics.ascent, metrics.descent, Raise(style)});
    }

    // Places text of one style on the current line, after the white space owed
    // (spaceBefore), joining the previous run when it can.
    void Emit(Flow& f, const Style& style, const HtmlFonts::Metrics& metrics, std::wstring_view text, int width,
              int spaceBefore)
    {
        const bool continuesWord = f.lineOpen && f.glued && spaceBefore == 0;
        OpenLine(f, style);
        const int left = f.x + spaceBefore;
        HtmlRun* last = out_.runs.size() > f.lineFirst ? &out_.runs.back() : nullptr;
        if (last && last->kind == HtmlRunKind::Text && last->rect.right == f.x && last->style == style.bits
            && last->heading == style.heading && last->link == style.link
            && last->textStart + last->textLength == out_.text.size()
            && (spaceBefore == 0 || spaceBefore == metrics.spaceWidth)) {
            if (spaceBefore > 0)
                out_.text.push_back(L' ');
            out_.text.append(text);
            last->textLength = static_cast<uint32_t>(out_.text.size() - last->textStart);
            last->rect.right = left + width;
        } else {
            AddRun(style, text, left, width, metrics);
        }
        f.x = left + width;
        if (!continuesWord) {
            f.wordRun = out_.runs.size() - 1;
            f.wordText = out_.text.size() - text.size();
            f.wordX = left;
        }
        f.glued = true;
        if (measure_) {
            measure_->natural = std::max(measure_->natural, f.x);
            measure_->least = std::max(measure_->least, style.pre ? f.x : f.left + f.x - f.wordX);
        }
    }

    int Extent(size_t from, size_t to) const
    {
        return extents_[to - 1] - (from > 0 ? extents_[from - 1] : 0);
    }

    // Collapsed, wrapped text: words go to the next line when they do not fit,
    // and a word wider than a whole line is broken at the width.
    void Text(Flow& f, std::wstring_view text, const Style& style)
    {
        if (text.empty())
            return;
        const HtmlFonts::Metrics& metrics = Select(style);
        extents_.resize(text.size());
        SIZE size{};
        GetTextExtentExPointW(dc_, text.data(), static_cast<int>(text.size()), 0, nullptr, extents_.data(), &size);
        size_t i = 0;
        while (i < text.size()) {
            if (IsHtmlSpace(text[i])) {
                while (i < text.size() && IsHtmlSpace(text[i]))
                    ++i;
                f.space = true;
                f.spaceWidth = metrics.spaceWidth;
                f.glued = false;
                continue;
            }
            size_t end = i;
            while (end < text.size() && !IsHtmlSpace(text[end]))
                ++end;
            int width = Extent(i, end);
            int space = f.lineOpen && f.space ? f.spaceWidth : 0;
            if (f.lineOpen && f.x + space + width > f.right) {
                if (space == 0 && f.glued && f.wordX > f.left && f.x - f.wordX + width <= f.right - f.left)
                    CarryWord(f);
                else
                    FinishLine(f);
                space = 0;
            }
            while (width > f.right - f.left && end - i > 1) {
                const size_t fit = Fit(text, i, end, f.right - f.left);
                Emit(f, style, metrics, text.substr(i, fit), Extent(i, i + fit), 0);
                FinishLine(f);
                i += fit;
                width = Extent(i, end);
            }
            Emit(f, style, metrics, text.substr(i, end - i), width, space);
            f.space = false;
            i = end;
        }
    }

    // How many characters of text[from, to) fit in width: at least one
    // character, and never half of a surrogate pair.
    size_t Fit(std::wstring_view text, size_t from, size_t to, int width) const
    {
        const int base = from > 0 ? extents_[from - 1] : 0;
        const auto past = std::upper_bound(extents_.begin() + static_cast<ptrdiff_t>(from),
                                           extents_.begin() + static_cast<ptrdiff_t>(to), base + width);
        size_t fit = static_cast<size_t>(past - extents_.begin()) - from;
        if (fit == 0)
            fit = 1;
        if (fit < to - from && text[from + fit - 1] >= 0xD800 && text[from + fit - 1] <= 0xDBFF)
            fit = fit > 1 ? fit - 1 : fit + 1;
        return fit;
    }

    // Preformatted text: every space kept, tabs to the next stop, a line per
    // line break, never wrapped.
    void PreText(Flow& f, std::wstring_view text, const Style& style)
    {
        const HtmlFonts::Metrics& metrics = Select(style);
        std::wstring piece;
        const auto flush = [&] {
            if (piece.empty())
                return;
            SIZE size{};
            GetTextExtentPoint32W(dc_, piece.data(), static_cast<int>(piece.size()), &size);
            const int column = f.lineOpen ? f.column : 0;
            Emit(f, style, metrics, piece, size.cx, 0);
            f.column = column + static_cast<int>(piece.size());
            piece.clear();
        };
        for (const wchar_t c : text) {
            if (c == L'\n') {
                flush();
                LineBreak(f, style);
            } else if (c == L'\t') {
                const int column = (f.lineOpen ? f.column : 0) + static_cast<int>(piece.size());
                piece.append(static_cast<size_t>(kTabColumns - column % kTabColumns), L' ');
            } else if (c != L'\r') {
                piece.push_back(c);
            }
        }
        flush();
        f.space = false;
    }

    void LineBreak(Flow& f, const Style& style)
    {
        OpenLine(f, style);
        FinishLine(f);
    }

    // Moves the word at the line's end, begun in another style (as in
    // "H<sub>2</sub>O"), to the next line whole.
    void CarryWord(Flow& f)
    {
        size_t first = f.wordRun;
        const HtmlRun head = out_.runs[first];
        if (f.wordText > head.textStart) {
            // The word starts inside a run: split the run there.
            HtmlRun tail = head;
            tail.textStart = static_cast<uint32_t>(f.wordText);
            tail.textLength = static_cast<uint32_t>(head.textStart + head.textLength - f.wordText);
            tail.rect.left = f.wordX;
            out_.runs[first].textLength = static_cast<uint32_t>(f.wordText - head.textStart);
            out_.runs[first].rect.right = f.wordX;
            out_.runs.insert(out_.runs.begin() + static_cast<ptrdiff_t>(first + 1), tail);
            const LineItem item = line_[first - f.lineFirst];
            line_.insert(line_.begin() + static_cast<ptrdiff_t>(first + 1 - f.lineFirst), item);
            ++first;
        }
        FinishLine(f, out_.runs.size() - first);
    }

    // Sets the line's height from its tallest pieces, aligns them on one
    // baseline, and moves below it. The last carry runs are not part of it:
    // they start the next line.
    void FinishLine(Flow& f, size_t carry = 0)
    {
        f.space = false;
        f.glued = false;
        if (!f.lineOpen)
            return;
        const size_t count = line_.size() - carry;
        int ascent = f.strutAscent;
        int descent = f.strutDescent;
        for (size_t k = 0; k < count; ++k) {
            ascent = std::max(ascent, line_[k].ascent + line_[k].raise);
            descent = std::max(descent, line_[k].descent - line_[k].raise);
        }
        for (size_t k = 0; k < count; ++k) {
            HtmlRun& run = out_.runs[f.lineFirst + k];
            run.rect.top = f.y + ascent - line_[k].raise - line_[k].ascent;
            run.rect.bottom = run.rect.top + line_[k].ascent + line_[k].descent;
        }
        f.y += ascent + descent + kLeading;
        if (carry == 0) {
            f.lineOpen = false;
            line_.clear();
            return;
        }
        const int shift = f.left - out_.runs[f.lineFirst + count].rect.left;
        for (size_t k = count; k < line_.size(); ++k) {
            out_.runs[f.lineFirst + k].rect.left += shift;
            out_.runs[f.lineFirst + k].rect.right += shift;
        }
        f.x += shift;
        f.lineFirst += count;
        line_.erase(line_.begin(), line_.begin() + static_cast<ptrdiff_t>(count));
        f.glued = true;
        f.wordRun = f.lineFirst;
        f.wordText = out_.runs[f.lineFirst].textStart;
        f.wordX = f.left;
    }

    std::vector<std::vector<Cell>> Rows(uint32_t table) const
    {
        std::vector<std::vector<Cell>> rows;
        bool looseCells = false;   // cells written without a row gather in one
        for (uint32_t child = document_.nodes[table].firstChild; child != kNoNode;
             child = document_.nodes[child].nextSibling) {
            const HtmlNode& node = document_.nodes[child];
            if (node.tag == HtmlTag::Tr) {
                rows.emplace_back();
                looseCells = false;
                for (uint32_t cell = node.firstChild; cell != kNoNode; cell = document_.nodes[cell].nextSibling) {
                    if (IsCell(document_.nodes[cell].tag))
                        rows.back().push_back({cell, false});
                    else if (Shows(cell))
                        rows.back().push_back({cell, true});
                }
            } else if (IsCell(node.tag)) {
                if (!looseCells)
                    rows.emplace_back();
                rows.back().push_back({child, false});
                looseCells = true;
            } else if (Shows(child)) {
                rows.push_back({{child, true}});
                looseCells = false;
            }
        }
        return rows;
    }

    // Whether stray table content has anything to show: white space has not.
    bool Shows(uint32_t index) const
    {
        const HtmlNode& node = document_.nodes[index];
        if (node.tag != HtmlTag::Text)
            return true;
        const std::wstring_view text = TextOf(node);
        return !std::all_of(text.begin(), text.end(), IsHtmlSpace);
    }

    void LayCell(Flow& cellFlow, const Cell& cell, const Style& style)
    {
        Style cellStyle = style;
        if (document_.nodes[cell.node].tag == HtmlTag::Th)
            cellStyle.bits |= kHtmlBold;
        if (cell.whole)
            Node(cellFlow, cell.node, cellStyle);
        else
            Children(cellFlow, cell.node, cellStyle);
        FinishFlow(cellFlow);
    }

    // Columns as wide as their content wants, narrowed towards their longest
    // words when the table would not fit; each row as high as its tallest cell.
    void Table(Flow& f, uint32_t index, const Style& style)
    {
        BlockEdge(f, em_ / 2);
        const std::vector<std::vector<Cell>> rows = Rows(index);
        size_t columns = 0;
        for (const auto& row : rows)
            columns = std::max(columns, row.size());
        if (columns == 0) {
            BlockEdge(f, em_ / 2);
            return;
        }
        const HtmlNode& node = document_.nodes[index];
        const int padding = node.number >= 0 ? std::min(node.number, em_) : kDefaultCellPadding;
        const int border = node.border ? 1 : 0;
        const int columnCount = static_cast<int>(columns);
        const int frame = columnCount * (2 * padding + border) + border;

        Measure* const outer = measure_;
        std::vector<List> savedLists;
        savedLists.swap(lists_);
        ++tableDepth_;

        std::vector<int> least(columns, 1);
        std::vector<int> natural(columns, 1);
        for (const auto& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                Measure measure;
                const size_t runs = out_.runs.size();
                const size_t text = out_.text.size();
                const size_t links = out_.links.size();
                const size_t anchors = out_.anchors.size();
                Flow cellFlow;
                cellFlow.right = kUnbounded;
                measure_ = &measure;
                LayCell(cellFlow, row[c], style);
                out_.runs.resize(runs);
                out_.text.resize(text);
                out_.links.resize(links);
                out_.anchors.resize(anchors);
                least[c] = std::max(least[c], measure.least);
                natural[c] = std::max(natural[c], measure.natural);
            }
        }
        measure_ = nullptr;
        const std::vector<int> widths = ColumnWidths(least, natural, f.right - f.left - frame);

        Advance(f);
        int top = f.y;
        std::vector<size_t> frames;
        for (const auto& row : rows) {
            int bottom = top + border + 2 * padding;
            frames.clear();
            int x = f.left;
            for (size_t c = 0; c < row.size(); ++c) {
                Flow cellFlow;
                cellFlow.left = x + border + padding;
                cellFlow.right = cellFlow.left + widths[c];
                cellFlow.y = top + border + padding;
                LayCell(cellFlow, row[c], style);
                bottom = std::max(bottom, cellFlow.y + padding);
                if (border) {
                    HtmlRun frame;
                    frame.kind = HtmlRunKind::CellBorder;
                    frame.rect = {x, top, x + 2 * border + 2 * padding + widths[c], 0};
                    frames.push_back(out_.runs.size());
                    out_.runs.push_back(frame);
                }
                x += widths[c] + 2 * padding + border;
            }
            // Cell borders reach the row's bottom, known only now.
            for (const size_t frame : frames)
                out_.runs[frame].rect.bottom = bottom + border;
            top = bottom;
        }
        f.y = top + border;

        --tableDepth_;
        lists_.swap(savedLists);
        measure_ = outer;
        if (measure_) {
            int leastTotal = frame;
            int width = frame;
            for (size_t c = 0; c < columns; ++c) {
                leastTotal += least[c];
                width += widths[c];
            }
            measure_->least = std::max(measure_->least, f.left + leastTotal);
            measure_->natural = std::max(measure_->natural, f.left + width);
        }
        BlockEdge(f, em_ / 2);
    }

    static std::vector<int> ColumnWidths(const std::vector<int>& least, const std::vector<int>& natural,
                                         int available)
    {
        const size_t columns = least.size();
        available = std::max(available, static_cast<int>(columns));
        int64_t leastTotal = 0;
        int64_t naturalTotal = 0;
        for (size_t c = 0; c < columns; ++c) {
            leastTotal += least[c];
            naturalTotal += std::max(least[c], natural[c]);
        }
        std::vector<int> widths(columns);
        for (size_t c = 0; c < columns; ++c) {
            const int want = std::max(least[c], natural[c]);
            if (naturalTotal <= available)
                widths[c] = want;
            else if (leastTotal >= available)
                widths[c] = std::max(1, static_cast<int>(int64_t{least[c]} * available / leastTotal));
            else
                widths[c] = least[c]
                    + static_cast<int>(int64_t{want - least[c]} * (available - leastTotal) / (naturalTotal - leastTotal));
        }
        return widths;
    }

    static constexpr int kLeading = 1;

    const HtmlDocument& document_;
    HDC dc_;
    HtmlFonts& fonts_;
    HtmlLayout& out_;
    int em_ = 1;
    int baseAscent_ = 0;
    int baseDescent_ = 0;
    std::vector<int> extents_;
    std::vector<LineItem> line_;
    std::vector<List> lists_;
    Measure* measure_ = nullptr;
    int tableDepth_ = 0;
};

} // namespace

HtmlLayout LayOutHtml(const HtmlDocument& document, int width, HDC dc, HtmlFonts& fonts)
{
    HtmlLayout layout;
    if (document.nodes.empty())
        return layout;
    const int saved = SaveDC(dc);
    Engine engine(document, dc, fonts, layout);
    const int margin = std::max(2, engine.Em() / 4);
    Flow flow;
    flow.left = margin;
    flow.right = std::max(margin + 1, width - margin);
    flow.y = margin;
    engine.Children(flow, 0, Style{});
    engine.FinishFlow(flow);
    layout.width = width;
    layout.height = flow.y + margin;
    layout.lineHeight = engine.Em();
    RestoreDC(dc, saved);
    return layout;
}

std::wstring_view RunText(const HtmlLayout& layout, const HtmlRun& run)
{
    return std::wstring_view(layout.text).substr(run.textStart, run.textLength);
}

const wchar_t* HtmlLinkAt(const HtmlLayout& layout, POINT point)
{
    for (const HtmlRun& run : layout.runs) {
        if (run.link >= 0 && run.kind == HtmlRunKind::Text && PtInRect(&run.rect, point))
            return layout.links[static_cast<size_t>(run.link)].c_str();
    }
    return nullptr;
}

std::optional<int> HtmlAnchorY(const HtmlLayout& layout, std::wstring_view name)
{
    for (const HtmlAnchor& anchor : layout.anchors) {
        if (anchor.name == name)
            return anchor.y;
    }
    return std::nullopt;
}
