/*
 * Creates GDI fonts on demand and caches them with their metrics in one fixed array. IndexOf maps
 * a style and heading to a slot; Font fills the slot's handle and MetricsOf its measurements, each
 * on first request. HtmlBaseFont supplies a base font to derive them from.
 */
#include "htmlview/HtmlFonts.h"

namespace {

constexpr uint16_t kFontStyles = kHtmlBold | kHtmlItalic | kHtmlUnderline | kHtmlFixed;
constexpr size_t kHeadingLevels = 6;
constexpr size_t kSmallSizeClass = kHeadingLevels + 1;
// Font heights in percent of the base font: the body text, <h1>-<h6>, and
// superscripts and subscripts.
constexpr int kSizePercent[] = {100, 160, 140, 120, 110, 100, 90, 75};
constexpr wchar_t kFixedFace[] = L"Courier New";

}  // namespace

HtmlFonts::HtmlFonts(const LOGFONTW& base) : base_(base) {}

HtmlFonts::~HtmlFonts()
{
    // GDI does not delete a font that is still selected into a device context, so users must
    // deselect these fonts first.
    for (Entry& entry : entries_) {
        if (entry.font)
            DeleteObject(entry.font);
    }
}

size_t HtmlFonts::IndexOf(uint16_t style, uint8_t heading)
{
    size_t sizeClass = 0;
    if (heading >= 1 && heading <= kHeadingLevels)
        sizeClass = heading;
    else if (style & (kHtmlSuperscript | kHtmlSubscript))
        sizeClass = kSmallSizeClass;
    // Bold in a second-level heading gives 1 + 16 * 2 = 33, and Font gets the size class back as
    // 33 / 16 = 2. A valid heading level wins over superscript and subscript, which then keep the
    // heading's size.
    return (style & kFontStyles) + kFontStyleCount * sizeClass;
}

HFONT HtmlFonts::Font(uint16_t style, uint8_t heading)
{
    const size_t index = IndexOf(style, heading);
    Entry& entry = entries_[index];
    if (!entry.font) {
        LOGFONTW font = base_;
        font.lfHeight = MulDiv(base_.lfHeight, kSizePercent[index / kFontStyleCount], 100);
        font.lfWidth = 0;
        font.lfWeight = (style & kHtmlBold) ? FW_BOLD : FW_NORMAL;
        font.lfItalic = (style & kHtmlItalic) ? TRUE : FALSE;
        font.lfUnderline = (style & kHtmlUnderline) ? TRUE : FALSE;
        if (style & kHtmlFixed) {
            wcscpy_s(font.lfFaceName, kFixedFace);
            font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        }
        // A failed creation leaves the slot null, so the next call tries again.
        entry.font = CreateFontIndirectW(&font);
    }
    return entry.font;
}

const HtmlFonts::Metrics& HtmlFonts::MetricsOf(uint16_t style, uint8_t heading, HDC dc)
{
    Entry& entry = entries_[IndexOf(style, heading)];
    // The first dc measured on settles the metrics for good; a later call with another dc gets the
    // same numbers.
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
    // A negative height asks for character height without internal leading: 9 points at 96 dpi
    // gives -12.
    font.lfHeight = -MulDiv(kHtmlBasePoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    return font;
}
