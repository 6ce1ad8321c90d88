// The HTML viewer's layout, apart from any window: lays a parsed document out
// for a width on a device context into positioned runs, and finds the link or
// anchor at a place in it.
#pragma once

#include "htmlview/HtmlFonts.h"
#include "htmlview/HtmlParser.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HtmlRunKind : uint8_t {
    Text,        // characters of the layout's text in the run's font
    Rule,        // a filled rectangle (<hr>)
    CellBorder,  // a rectangle's outline (a table cell)
};

// One positioned piece of the laid-out document; rectangles are in document
// coordinates, y growing downwards from the document's top.
struct HtmlRun {
    RECT rect{};
    uint32_t textStart = 0;
    uint32_t textLength = 0;
    int32_t link = -1;     // index into HtmlLayout::links, or -1
    uint16_t style = 0;    // HtmlStyle bits
    uint8_t heading = 0;   // 1-6 inside <h1>-<h6>, else 0
    HtmlRunKind kind = HtmlRunKind::Text;
};

struct HtmlAnchor {
    std::wstring name;
    int y = 0;
};

struct HtmlLayout {
    std::vector<HtmlRun> runs;
    std::wstring text;
    std::vector<std::wstring> links;
    std::vector<HtmlAnchor> anchors;
    int width = 0;
    int height = 0;
    int lineHeight = 0;   // of the base font: what one scroll step moves
};

// Lays the document out to fit width pixels, measuring on dc; only a single
// preformatted line may reach beyond it.
HtmlLayout LayOutHtml(const HtmlDocument& document, int width, HDC dc, HtmlFonts& fonts);

std::wstring_view RunText(const HtmlLayout& layout, const HtmlRun& run);

// The href of the link drawn at point (document coordinates), or null.
const wchar_t* HtmlLinkAt(const HtmlLayout& layout, POINT point);

// The top of the first anchor called name.
std::optional<int> HtmlAnchorY(const HtmlLayout& layout, std::wstring_view name);
