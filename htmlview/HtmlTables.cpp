// Tables: columns as wide as their content wants within the flow's width, rows
// as high as their tallest cell.
#include "htmlview/LayoutEngine.h"

#include "htmlview/HtmlEntities.h"

#include <algorithm>

namespace {

constexpr int kDefaultCellPadding = 2;
// Width given to table cells while their natural width is measured.
constexpr int kUnbounded = 1 << 24;

}  // namespace

// The table's cells row by row: cells written outside a row gather in one, and
// other content that shows stands as a row of its own.
auto HtmlLayoutEngine::Rows(uint32_t table) const -> std::vector<std::vector<Cell>>
{
    // A Cell's second value tells LayCell what to lay out: false for a td or th, whose children
    // are the content, true for stray content, which is laid out as a node itself.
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
            // White space between loose cells reaches neither branch that clears the flag, so they
            // still share a row; a real row or stray content in between starts a new one.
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
bool HtmlLayoutEngine::Shows(uint32_t index) const
{
    const HtmlNode& node = document_.nodes[index];
    if (node.tag != HtmlTag::Text)
        return true;
    const std::wstring_view text = TextOf(node);
    return !std::all_of(text.begin(), text.end(), IsHtmlSpace);
}

// Lays out one cell's content in its own flow.
void HtmlLayoutEngine::LayCell(Flow& cellFlow, const Cell& cell, const Style& style)
{
    // Works on a copy, so the bold of a header cell does not carry over to the next cell.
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
void HtmlLayoutEngine::Table(Flow& f, uint32_t index, const Style& style)
{
    BlockEdge(f, em_ / 2);
    const std::vector<std::vector<Cell>> rows = Rows(index);
    size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    // Returns before any layout state is changed, so nothing needs restoring here.
    if (columns == 0) {
        BlockEdge(f, em_ / 2);
        return;
    }
    const HtmlNode& node = document_.nodes[index];
    // A negative number means that no padding was given. An explicit 0 is kept, and large values
    // are cut to em_.
    const int padding = node.number >= 0 ? std::min(node.number, em_) : kDefaultCellPadding;
    const int border = node.border ? 1 : 0;
    const int columnCount = static_cast<int>(columns);
    // All the width that is not content. Neighbouring cells share a border line, hence one extra
    // at the end: three columns with padding 2 and border 1 take 3 * 5 + 1 = 16.
    const int frame = columnCount * (2 * padding + border) + border;

    // Cells may contain tables, so this runs recursively. The outer measure and the open lists are
    // set aside here and must be put back before returning, so that cells start without the lists
    // around the table.
    Measure* const outer = measure_;
    std::vector<List> savedLists;
    savedLists.swap(lists_);
    ++tableDepth_;

    // Starting at 1 keeps every column visible, and keeps the sum that ColumnWidths divides by
    // above zero.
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
            // The first pass lays out cells only to measure them, so its output is cut off again.
            // Whatever a cell's layout adds to out_ has to be undone here, or it would appear
            // twice.
            out_.runs.resize(runs);
            out_.text.resize(text);
            out_.links.resize(links);
            out_.anchors.resize(anchors);
            least[c] = std::max(least[c], measure.least);
            natural[c] = std::max(natural[c], measure.natural);
        }
    }
    // The pointer still leads to a Measure that ended with the loop, and the second pass places
    // the cells for good without measuring.
    measure_ = nullptr;
    const std::vector<int> widths = ColumnWidths(least, natural, f.right - f.left - frame);

    Advance(f);
    int top = f.y;
    std::vector<size_t> frames;
    for (const auto& row : rows) {
        // The least height of a row, which holds when its cells are empty. The lower border is
        // left out, because the next row's upper border is drawn in the same place.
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
                // The box spans both border lines, but x moves on by only one. With padding 2,
                // border 1 and width 50 it runs from 0 to 56 and the next starts at 55.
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
    // This table stands in a cell that an outer table is measuring, so it reports its own
    // narrowest and wanted widths, counted from the flow's left edge.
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

std::vector<int> HtmlLayoutEngine::ColumnWidths(const std::vector<int>& least, const std::vector<int>& natural,
                                                int available)
{
    const size_t columns = least.size();
    // The frame alone may be wider than the flow and make this negative; one unit for each column
    // is the floor.
    available = std::max(available, static_cast<int>(columns));
    int64_t leastTotal = 0;
    int64_t naturalTotal = 0;
    for (size_t c = 0; c < columns; ++c) {
        leastTotal += least[c];
        naturalTotal += std::max(least[c], natural[c]);
    }
    std::vector<int> widths(columns);
    for (size_t c = 0; c < columns; ++c) {
        // Columns get their full wish if all fit, and shares of the least widths if not even those
        // fit. In between, the spare room is shared by how much more each wants: least 20 and 30,
        // natural 50 and 130, available 100 leave 50 to share, giving 20 + 30 * 50 / 130 = 31 and
        // 30 + 100 * 50 / 130 = 68. The products are 64-bit because widths can reach millions
        // while measuring.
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
