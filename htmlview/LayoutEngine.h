// The layout engine behind LayOutHtml, shared by its two halves: blocks, lists,
// lines and text (HtmlLayout.cpp), and tables (HtmlTables.cpp).
#pragma once

#include "htmlview/HtmlLayout.h"

#include <string>
#include <string_view>
#include <vector>

// Places a document's runs for one layout; lives as long as the layout call.
class HtmlLayoutEngine {
public:
    // What a node's ancestors give its text.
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

    HtmlLayoutEngine(const HtmlDocument& document, HDC dc, HtmlFonts& fonts, HtmlLayout& out);

    // The height of a line of the base font.
    int Em() const { return em_; }
    // Lays out the children of parent in order.
    void Children(Flow& f, uint32_t parent, const Style& style);
    // Ends the flow's last line, and shows a list marker still waiting for one.
    void FinishFlow(Flow& f);

private:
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

    // Blocks, lists, lines and text (HtmlLayout.cpp).
    std::wstring_view TextOf(const HtmlNode& node) const;
    void Node(Flow& f, uint32_t index, Style style);
    void Block(Flow& f, uint32_t index, const Style& style, int before, int after);
    template <typename Content>
    void Indented(Flow& f, int gap, int indentLeft, int indentRight, Content content);
    void BlockEdge(Flow& f, int gap);
    void Advance(Flow& f);
    void ListBlock(Flow& f, uint32_t index, const Style& style);
    void ListItem(Flow& f, uint32_t index, const Style& style);
    void Item(Flow& f, uint32_t index, const Style& style);
    void MarkerLine(Flow& f);
    void Rule(Flow& f);
    const HtmlFonts::Metrics& Select(const Style& style);
    int Raise(const Style& style) const;
    void OpenLine(Flow& f, const Style& style);
    void AddRun(const Style& style, std::wstring_view text, int left, int width, const HtmlFonts::Metrics& metrics);
    void Emit(Flow& f, const Style& style, const HtmlFonts::Metrics& metrics, std::wstring_view text, int width,
              int spaceBefore);
    int Extent(size_t from, size_t to) const;
    void Text(Flow& f, std::wstring_view text, const Style& style);
    size_t Fit(std::wstring_view text, size_t from, size_t to, int width) const;
    void PreText(Flow& f, std::wstring_view text, const Style& style);
    void LineBreak(Flow& f, const Style& style);
    void CarryWord(Flow& f);
    void FinishLine(Flow& f, size_t carry = 0);

    // Tables (HtmlTables.cpp).
    std::vector<std::vector<Cell>> Rows(uint32_t table) const;
    bool Shows(uint32_t index) const;
    void LayCell(Flow& cellFlow, const Cell& cell, const Style& style);
    void Table(Flow& f, uint32_t index, const Style& style);
    static std::vector<int> ColumnWidths(const std::vector<int>& least, const std::vector<int>& natural,
                                         int available);

    const HtmlDocument& document_;
    HDC dc_;
    HtmlFonts& fonts_;
    HtmlLayout& out_;
    int em_ = 1;
    int baseAscent_ = 0;
    int baseDescent_ = 0;
    std::vector<int> extents_;   // Text: the widths of the text's prefixes
    std::vector<LineItem> line_;
    std::vector<List> lists_;
    Measure* measure_ = nullptr;
    int tableDepth_ = 0;
};
