// The HTML viewer's engine, apart from any window: parses a source into a
// document, lays the document out for a width on a device context into
// positioned runs, and finds the link under a point.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The viewer window (class DISPLAYCLASS, registered by InitHTMLControl)
// answers these messages:
// - WM_SETTEXT: replaces the source with the text and shows it at once; an
//   empty or null text clears the viewer.
// - DTM_ADDTEXTW: appends the NUL-terminated text that lParam points to;
//   wParam 0 means HTML, any other value plain text, whose '<' and '&' show as
//   they are.
// - DTM_ENDOFSOURCE: lays out the source collected so far and shows it from
//   its top. Text appended afterwards shows only after the next one.
// It owns its vertical scroll bar, scrolls with the wheel and the arrow, page,
// Home and End keys once it has the focus (a click gives it), and lays the
// document out again when its width changes.
//
// A tap on a link reaches the parent as WM_NOTIFY with code NM_HOTSPOT and an
// NMHOTSPOT; hdr.idFrom is the viewer's control identifier. target is the
// link's href as written in the document, entities decoded; it is valid only
// during the notification. The parent's result decides what follows: 0 lets
// the viewer handle the link itself (a target "#name" scrolls to the anchor
// <a name="name"> or id="name", any other target does nothing), non-zero
// means the parent has handled it.
struct NMHOTSPOT {
    NMHDR hdr;
    const wchar_t* target;
};

// The elements the engine knows; every other tag is dropped and its text kept.
enum class HtmlTag : uint8_t {
    Root, Text, Anchor, Head,
    P, Br, Div, Blockquote, Pre, Hr,
    H1, H2, H3, H4, H5, H6,
    B, I, U, Sup, Sub, Code, A,
    Ul, Ol, Li, Dl, Dt, Dd,
    Table, Tr, Td, Th,
};

inline constexpr uint32_t kNoNode = 0;   // the root is never anyone's child or sibling

// One element or text of a document. Text holds a text node's characters, an
// A element's href, or an Anchor's name, as a slice of the document's text.
struct HtmlNode {
    HtmlTag tag = HtmlTag::Root;
    uint32_t firstChild = kNoNode;
    uint32_t lastChild = kNoNode;
    uint32_t nextSibling = kNoNode;
    uint32_t textStart = 0;
    uint32_t textLength = 0;
    int32_t number = 0;   // Ol: first number; Table: cell padding
    bool border = false;  // Table: draws cell borders
};

struct HtmlDocument {
    std::vector<HtmlNode> nodes;   // nodes[0] is the root
    std::wstring text;
};

// Builds the document tree from HTML source. Never fails: malformed markup is
// repaired the way a reader would expect, and script and style content dropped.
HtmlDocument ParseHtml(std::wstring_view source);

// Run styles, combined as bits.
enum HtmlStyle : uint16_t {
    kHtmlBold = 0x01,
    kHtmlItalic = 0x02,
    kHtmlUnderline = 0x04,
    kHtmlFixed = 0x08,
    kHtmlSuperscript = 0x10,
    kHtmlSubscript = 0x20,
    kHtmlLink = 0x40,
};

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

// The fonts a layout measures and draws with, made on first use from one base
// font. Owns them; the layouts made with it refer to them by style.
class HtmlFonts {
public:
    struct Metrics {
        int ascent = 0;
        int descent = 0;
        int spaceWidth = 0;
    };

    explicit HtmlFonts(const LOGFONTW& base);
    ~HtmlFonts();
    HtmlFonts(const HtmlFonts&) = delete;
    HtmlFonts& operator=(const HtmlFonts&) = delete;

    // The font for a run's style and heading level; null when GDI has none to give.
    HFONT Font(uint16_t style, uint8_t heading);
    const Metrics& MetricsOf(uint16_t style, uint8_t heading, HDC dc);

private:
    struct Entry {
        HFONT font = nullptr;
        bool measured = false;
        Metrics metrics;
    };
    static constexpr size_t kSizeClasses = 8;   // normal, h1-h6, small
    static size_t IndexOf(uint16_t style, uint8_t heading);

    LOGFONTW base_;
    std::array<Entry, 16 * kSizeClasses> entries_{};
};

// The viewer's base font: the system's default GUI font face at 9 points for
// the device context's vertical resolution.
LOGFONTW HtmlBaseFont(HDC dc);

// Lays the document out to fit width pixels, measuring on dc; only a single
// preformatted line may reach beyond it.
HtmlLayout LayOutHtml(const HtmlDocument& document, int width, HDC dc, HtmlFonts& fonts);

std::wstring_view RunText(const HtmlLayout& layout, const HtmlRun& run);

// The href of the link drawn at point (document coordinates), or null.
const wchar_t* HtmlLinkAt(const HtmlLayout& layout, POINT point);

// The top of the first anchor called name.
std::optional<int> HtmlAnchorY(const HtmlLayout& layout, std::wstring_view name);
