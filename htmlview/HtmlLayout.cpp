// Blocks, lists, lines and text: the flow of a layout, whose tables HtmlTables.cpp lays out.
#include "htmlview/HtmlLayout.h"

#include "htmlview/HtmlEntities.h"
#include "htmlview/LayoutEngine.h"

#include <algorithm>

namespace {

constexpr wchar_t kBullet[] = L"\x2022";
constexpr int kTabColumns = 8;
// With a font height of 16, a list is indented by 3 * 16 / 2 = 24 pixels.
constexpr int kListIndent = 3;   // in half the base font's height
// Tables inside tables cost a measuring pass per level; deeper ones are laid
// out as plain blocks.
constexpr int kMaxTableDepth = 3;
// Pixels between one line's lowest descent and the next line's top.
constexpr int kLeading = 1;

}  // namespace

HtmlLayoutEngine::HtmlLayoutEngine(const HtmlDocument& document, HDC dc, HtmlFonts& fonts, HtmlLayout& out)
    : document_(document), dc_(dc), fonts_(fonts), out_(out)
{
    const HtmlFonts::Metrics& base = fonts_.MetricsOf(0, 0, dc_);
    // Most spacing is a fraction of em_, the body font's height. At least 1 keeps it usable if
    // measuring yields zeros.
    em_ = std::max(1, base.ascent + base.descent);
    baseAscent_ = base.ascent;
    baseDescent_ = base.descent;
}

void HtmlLayoutEngine::Children(Flow& f, uint32_t parent, const Style& style)
{
    // Node takes its style by value, so what an element changes reaches its descendants but not
    // its siblings.
    for (uint32_t child = document_.nodes[parent].firstChild; child != kNoNode;
         child = document_.nodes[child].nextSibling)
        Node(f, child, style);
}

void HtmlLayoutEngine::FinishFlow(Flow& f)
{
    // The gap still owed stays in f.gap and is not added to f.y, so space after the last block
    // does not count towards the height.
    FinishLine(f);
    if (!f.marker.empty())
        MarkerLine(f);
}

std::wstring_view HtmlLayoutEngine::TextOf(const HtmlNode& node) const
{
    return std::wstring_view(document_.text).substr(node.textStart, node.textLength);
}

void HtmlLayoutEngine::Node(Flow& f, uint32_t index, Style style)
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
        // On an open line the anchor is that line's top. Otherwise it is where the next line would
        // start with the gap owed so far; before any content that gap does not count.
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
        // This relies on H1 to H6 being consecutive in HtmlTag: H3 gives 2 + 1 = 3.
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
        // Superscript and subscript exclude each other, so the innermost of nested ones decides.
        style.bits = static_cast<uint16_t>((style.bits & ~kHtmlSubscript) | kHtmlSuperscript);
        Children(f, index, style);
        break;
    case HtmlTag::Sub:
        style.bits = static_cast<uint16_t>((style.bits & ~kHtmlSuperscript) | kHtmlSubscript);
        Children(f, index, style);
        break;
    case HtmlTag::A:
        if (node.textLength > 0) {
            // The index is taken before the push, so it is that of the new entry. An A element
            // without text of its own adds no link and leaves the surrounding style as it was.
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

void HtmlLayoutEngine::Block(Flow& f, uint32_t index, const Style& style, int before, int after)
{
    // Neighbouring gaps merge into the larger one instead of adding up: with em_ 16, a paragraph
    // leaves 8 and a following heading asks for 12, so 12 pixels separate them.
    BlockEdge(f, before);
    Children(f, index, style);
    BlockEdge(f, after);
}

// Lays content out in a block narrowed by the indents, as far as a few
// words' width still fits.
template <typename Content>
void HtmlLayoutEngine::Indented(Flow& f, int gap, int indentLeft, int indentRight, Content content)
{
    BlockEdge(f, gap);
    // Four em_ are kept for the content. In a flow 100 wide with em_ 16, room is 36: a block quote
    // gets its 24 on the left but only 12 of its 16 on the right.
    const int room = std::max(0, f.right - f.left - 4 * em_);
    const int left = std::min(indentLeft, room);
    const int right = std::min(indentRight, room - left);
    f.left += left;
    f.right -= right;
    content();
    BlockEdge(f, gap);
    // The amounts really applied are given back, not the ones asked for, so that nested blocks
    // restore the flow's edges exactly.
    f.left -= left;
    f.right += right;
}

void HtmlLayoutEngine::BlockEdge(Flow& f, int gap)
{
    FinishLine(f);
    f.gap = std::max(f.gap, gap);
}

// Moves past the gap owed, before a line or block content is placed.
void HtmlLayoutEngine::Advance(Flow& f)
{
    // Until something has been placed the gap is dropped, so a flow's first paragraph starts at
    // its very top.
    if (f.started)
        f.y += f.gap;
    f.gap = 0;
    f.started = true;
}

void HtmlLayoutEngine::ListBlock(Flow& f, uint32_t index, const Style& style)
{
    // The enclosing item's marker is still waiting when that item opens with this list. It gets
    // its line now, before the edges move and the inner items set markers of their own.
    if (!f.marker.empty())
        MarkerLine(f);
    const bool nested = !lists_.empty();
    // Each list has its own counter, starting from the node's number, so an outer list resumes its
    // count after an inner one is popped.
    lists_.push_back({document_.nodes[index].tag == HtmlTag::Ol, document_.nodes[index].number});
    Indented(f, nested ? 0 : em_ / 2, kListIndent * em_ / 2, 0, [&] { Children(f, index, style); });
    lists_.pop_back();
}

void HtmlLayoutEngine::ListItem(Flow& f, uint32_t index, const Style& style)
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

void HtmlLayoutEngine::Item(Flow& f, uint32_t index, const Style& style)
{
    BlockEdge(f, 0);
    // An item directly inside another item, with no list between, would otherwise overwrite the
    // outer marker before it was drawn.
    if (!f.marker.empty())
        MarkerLine(f);
    List& list = lists_.back();
    f.marker = list.ordered ? std::to_wstring(list.next++).append(L".") : std::wstring(kBullet);
    // Markers are aligned by their right edge, so the dots of 9. and 10. line up. With f.left 40
    // and em_ 16 the edge is at 35, and a marker 14 wide starts at 21.
    f.markerRight = f.left - em_ / 3;
    // The item's own style is kept, since the text that later opens the line may be bold or a
    // link.
    f.markerStyle = style;
    Children(f, index, style);
    FinishFlow(f);
}

// A line holding only a list item's marker, for an item that starts with
// another list or has no content.
void HtmlLayoutEngine::MarkerLine(Flow& f)
{
    // OpenLine places the waiting marker and clears it; the line gets its height from the marker's
    // style even though no text follows.
    OpenLine(f, f.markerStyle);
    FinishLine(f);
}

void HtmlLayoutEngine::Rule(Flow& f)
{
    BlockEdge(f, em_ / 3);
    // The rule's run goes straight into out_.runs with no entry in line_. That is sound only
    // because BlockEdge has closed the line, as the two must match one to one while a line is
    // open.
    Advance(f);
    HtmlRun run;
    run.kind = HtmlRunKind::Rule;
    run.rect = {f.left, f.y, f.right, f.y + std::max(1, em_ / 12)};
    out_.runs.push_back(run);
    f.y = run.rect.bottom;
    BlockEdge(f, em_ / 3);
}

const HtmlFonts::Metrics& HtmlLayoutEngine::Select(const Style& style)
{
    const HFONT font = fonts_.Font(style.bits, style.heading);
    // The font stays selected for the measuring calls that follow; MetricsOf puts back whatever it
    // found selected. LayOutHtml restores the device context at the end.
    if (font)
        SelectObject(dc_, font);
    return fonts_.MetricsOf(style.bits, style.heading, dc_);
}

// Positive values lift a piece above the baseline, negative ones lower it. Both come from the body
// font, so the shift is the same inside a heading.
int HtmlLayoutEngine::Raise(const Style& style) const
{
    if (style.bits & kHtmlSuperscript)
        return baseAscent_ * 2 / 5;
    if (style.bits & kHtmlSubscript)
        return -std::max(1, baseDescent_);
    return 0;
}

void HtmlLayoutEngine::OpenLine(Flow& f, const Style& style)
{
    if (f.lineOpen)
        return;
    Advance(f);
    const HtmlFonts::Metrics& metrics = fonts_.MetricsOf(style.bits, style.heading, dc_);
    f.lineOpen = true;
    f.x = f.left;
    // Taken before the marker is added, so the marker counts as the line's first run and is
    // aligned with the text. From here on line_[k] describes out_.runs[f.lineFirst + k].
    f.lineFirst = out_.runs.size();
    // The style that opens the line sets its least height, which gives a line without any runs, as
    // from a lone line break, its size.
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

void HtmlLayoutEngine::AddRun(const Style& style, std::wstring_view text, int left, int width,
                              const HtmlFonts::Metrics& metrics)
{
    HtmlRun run;
    // Only the horizontal edges are known yet. FinishLine sets top and bottom once it has seen
    // every piece of the line.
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
void HtmlLayoutEngine::Emit(Flow& f, const Style& style, const HtmlFonts::Metrics& metrics, std::wstring_view text,
                            int width, int spaceBefore)
{
    const bool continuesWord = f.lineOpen && f.glued && spaceBefore == 0;
    OpenLine(f, style);
    const int left = f.x + spaceBefore;
    HtmlRun* last = out_.runs.size() > f.lineFirst ? &out_.runs.back() : nullptr;
    // Joining needs pieces that touch and whose text is adjacent in out_.text. The edge test also
    // keeps a list marker apart, as it ends left of the text. An owed space joins only if it is as
    // wide as this font's own space, because it becomes a character of the run; otherwise it
    // remains a mere offset between two runs.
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
    // Remembers where the current word began, for CarryWord. A piece glued to the one before
    // leaves this alone, so in H, subscript 2, O all three belong to the word that starts at H.
    if (!continuesWord) {
        f.wordRun = out_.runs.size() - 1;
        f.wordText = out_.text.size() - text.size();
        f.wordX = left;
    }
    f.glued = true;
    if (measure_) {
        measure_->natural = std::max(measure_->natural, f.x);
        // The least width is that of the longest word, counted as if it stood at the left edge.
        // Preformatted text cannot wrap, so there the whole line counts.
        measure_->least = std::max(measure_->least, style.pre ? f.x : f.left + f.x - f.wordX);
    }
}

int HtmlLayoutEngine::Extent(size_t from, size_t to) const
{
    // extents_ holds running totals from the last text measured: with 7, 14, 20 the characters 1
    // to 2 are 20 - 7 = 13 wide. The value of to must be at least 1.
    return extents_[to - 1] - (from > 0 ? extents_[from - 1] : 0);
}

// Collapsed, wrapped text: words go to the next line when they do not fit,
// and a word wider than a whole line is broken at the width.
void HtmlLayoutEngine::Text(Flow& f, std::wstring_view text, const Style& style)
{
    if (text.empty())
        return;
    const HtmlFonts::Metrics& metrics = Select(style);
    extents_.resize(text.size());
    SIZE size{};
    // Measures the whole text once; with no fit count requested, the width limit of 0 is ignored
    // and every entry is filled.
    GetTextExtentExPointW(dc_, text.data(), static_cast<int>(text.size()), 0, nullptr, extents_.data(), &size);
    size_t i = 0;
    while (i < text.size()) {
        if (IsHtmlSpace(text[i])) {
            while (i < text.size() && IsHtmlSpace(text[i]))
                ++i;
            // White space is only noted here, and in the flow, so it also counts between pieces of
            // different styles. It takes up room only when a word follows on the same line.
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
            // A word made of several pieces moves down whole if it does not already start the line
            // and would fit on one. With edges 0 and 100, a word begun at 90 and now at 98 needs
            // 13 with a piece of 5, so it is carried.
            if (space == 0 && f.glued && f.wordX > f.left && f.x - f.wordX + width <= f.right - f.left)
                CarryWord(f);
            else
                FinishLine(f);
            space = 0;
        }
        // A word this wide has already ended any open line above, so each part starts at the left
        // edge. In a flow 100 wide, 25 characters of 10 pixels become lines of 10 and 10, and the
        // last 5 stay on a line that further text can join.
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
size_t HtmlLayoutEngine::Fit(std::wstring_view text, size_t from, size_t to, int width) const
{
    const int base = from > 0 ? extents_[from - 1] : 0;
    // The totals never start at zero for a later part, hence base. With totals 7, 14, 21, from 0
    // and width 15, the first total past 15 is at index 2, so two characters fit.
    const auto past = std::upper_bound(extents_.begin() + static_cast<ptrdiff_t>(from),
                                       extents_.begin() + static_cast<ptrdiff_t>(to), base + width);
    size_t fit = static_cast<size_t>(past - extents_.begin()) - from;
    if (fit == 0)
        fit = 1;
    // A cut behind a high surrogate moves back by one, or forward when that would leave nothing,
    // so the caller's loop still advances.
    if (fit < to - from && text[from + fit - 1] >= 0xD800 && text[from + fit - 1] <= 0xDBFF)
        fit = fit > 1 ? fit - 1 : fit + 1;
    return fit;
}

// Preformatted text: every space kept, tabs to the next stop, a line per
// line break, never wrapped.
void HtmlLayoutEngine::PreText(Flow& f, std::wstring_view text, const Style& style)
{
    const HtmlFonts::Metrics& metrics = Select(style);
    std::wstring piece;
    const auto flush = [&] {
        if (piece.empty())
            return;
        SIZE size{};
        GetTextExtentPoint32W(dc_, piece.data(), static_cast<int>(piece.size()), &size);
        // f.column is left over from an earlier line when none is open, so it counts as 0 then.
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
            // Characters not yet flushed count towards the column: at column 3 a tab adds 5
            // spaces, at column 8 a full 8.
            piece.append(static_cast<size_t>(kTabColumns - column % kTabColumns), L' ');
        } else if (c != L'\r') {
            piece.push_back(c);
        }
    }
    flush();
    f.space = false;
}

void HtmlLayoutEngine::LineBreak(Flow& f, const Style& style)
{
    // With a line open this merely ends it; with none it makes an empty line, so the second of two
    // breaks in a row shows as a blank line.
    OpenLine(f, style);
    FinishLine(f);
}

// Moves the word at the line's end, begun in another style (as in
// "H<sub>2</sub>O"), to the next line whole.
void HtmlLayoutEngine::CarryWord(Flow& f)
{
    size_t first = f.wordRun;
    // A copy, because the insert below may move the runs.
    const HtmlRun head = out_.runs[first];
    if (f.wordText > head.textStart) {
        // The word starts inside a run: split the run there.
        HtmlRun tail = head;
        tail.textStart = static_cast<uint32_t>(f.wordText);
        tail.textLength = static_cast<uint32_t>(head.textStart + head.textLength - f.wordText);
        tail.rect.left = f.wordX;
        // For a run reading "an H" whose word starts at 3, the head keeps 3 characters, its space
        // included, and the tail gets the H. line_ is split at the same place to stay in step with
        // the runs.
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
void HtmlLayoutEngine::FinishLine(Flow& f, size_t carry)
{
    // Clearing the owed space drops white space at a line's end, so it never indents the next
    // line.
    f.space = false;
    f.glued = false;
    if (!f.lineOpen)
        return;
    const size_t count = line_.size() - carry;
    int ascent = f.strutAscent;
    int descent = f.strutDescent;
    for (size_t k = 0; k < count; ++k) {
        // A raised piece can make the line taller: body ascent 13 and a superscript of ascent 10
        // raised by 5 give 15. The superscript's top is then the line's top, and body text starts
        // 2 below it.
        ascent = std::max(ascent, line_[k].ascent + line_[k].raise);
        descent = std::max(descent, line_[k].descent - line_[k].raise);
    }
    for (size_t k = 0; k < count; ++k) {
        HtmlRun& run = out_.runs[f.lineFirst + k];
        run.rect.top = f.y + ascent - line_[k].raise - line_[k].ascent;
        run.rect.bottom = run.rect.top + line_[k].ascent + line_[k].descent;
    }
    f.y += ascent + descent + kLeading;
    // Without carried runs the next text opens a fresh line through OpenLine, which also applies
    // the gap owed.
    if (carry == 0) {
        f.lineOpen = false;
        line_.clear();
        return;
    }
    // The carried runs move together, so the first lands on the left edge and their distances stay
    // the same.
    const int shift = f.left - out_.runs[f.lineFirst + count].rect.left;
    for (size_t k = count; k < line_.size(); ++k) {
        out_.runs[f.lineFirst + k].rect.left += shift;
        out_.runs[f.lineFirst + k].rect.right += shift;
    }
    f.x += shift;
    f.lineFirst += count;
    line_.erase(line_.begin(), line_.begin() + static_cast<ptrdiff_t>(count));
    // The line stays open and the carried word is still unfinished, so the next piece must
    // continue it. The word's start is reset to the new line's first run.
    f.glued = true;
    f.wordRun = f.lineFirst;
    f.wordText = out_.runs[f.lineFirst].textStart;
    f.wordX = f.left;
}

HtmlLayout LayOutHtml(const HtmlDocument& document, int width, HDC dc, HtmlFonts& fonts)
{
    HtmlLayout layout;
    if (document.nodes.empty())
        return layout;
    // Laying out leaves fonts from HtmlFonts selected; the matching RestoreDC deselects them so
    // that their owner can delete them.
    const int saved = SaveDC(dc);
    HtmlLayoutEngine engine(document, dc, fonts, layout);
    const int margin = std::max(2, engine.Em() / 4);
    HtmlLayoutEngine::Flow flow;
    flow.left = margin;
    // However small the width, the flow keeps at least one pixel.
    flow.right = std::max(margin + 1, width - margin);
    flow.y = margin;
    // Starts with the children of node 0, the root, since Node itself skips a Root.
    engine.Children(flow, 0, HtmlLayoutEngine::Style{});
    engine.FinishFlow(flow);
    layout.width = width;
    layout.height = flow.y + margin;
    layout.lineHeight = engine.Em();
    RestoreDC(dc, saved);
    return layout;
}

std::wstring_view RunText(const HtmlLayout& layout, const HtmlRun& run)
{
    // The view points into layout.text and is valid only as long as that layout lives unchanged.
    return std::wstring_view(layout.text).substr(run.textStart, run.textLength);
}

const wchar_t* HtmlLinkAt(const HtmlLayout& layout, POINT point)
{
    for (const HtmlRun& run : layout.runs) {
        // PtInRect leaves out the right and bottom edges, so a point where two runs touch belongs
        // to the later one. The pointer returned belongs to the layout.
        if (run.link >= 0 && run.kind == HtmlRunKind::Text && PtInRect(&run.rect, point))
            return layout.links[static_cast<size_t>(run.link)].c_str();
    }
    return nullptr;
}

std::optional<int> HtmlAnchorY(const HtmlLayout& layout, std::wstring_view name)
{
    for (const HtmlAnchor& anchor : layout.anchors) {
        // The comparison is exact, case included; an unknown name gives no value instead of the
        // document's top.
        if (anchor.name == name)
            return anchor.y;
    }
    return std::nullopt;
}
