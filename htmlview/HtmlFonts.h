// The fonts the HTML viewer measures and draws with: one per run style and
// heading level, made from one base font.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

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
    // The styles that choose a font of their own: every combination of bold,
    // italic, underline and fixed pitch.
    static constexpr size_t kFontStyleCount = 16;
    static constexpr size_t kSizeClasses = 8;   // normal, <h1>-<h6>, small
    static size_t IndexOf(uint16_t style, uint8_t heading);

    LOGFONTW base_;
    std::array<Entry, kFontStyleCount * kSizeClasses> entries_{};
};

inline constexpr int kHtmlBasePoints = 9;

// The viewer's base font: the system's default GUI font face at
// kHtmlBasePoints for the device context's vertical resolution.
LOGFONTW HtmlBaseFont(HDC dc);
