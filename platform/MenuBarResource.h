// The menu bar resource's format: its numbers, which the resource compiler
// reads as well, and ReadMenuBarResource, which reads a resource of it.
//
// A resource of type "MENUBAR" is a sequence of 16-bit little-endian words:
// MENUBAR_VERSION, the MENU resource whose pop-ups the buttons drop down (0:
// none), the button count, then six words per button, left to right:
// command, image (an index in the button strip, or MENUBAR_NO_IMAGE), caption
// string (0: none), tooltip string (0: none), drop-down (the pop-up's position
// in the menu, or MENUBAR_NO_DROPDOWN), and flags (MENUBAR_ENABLED,
// MENUBAR_AUTOSIZE). resources/README.md shows the program's bars.
#pragma once

#define MENUBAR_VERSION 1
#define MENUBAR_NO_IMAGE 0xFFFF
#define MENUBAR_NO_DROPDOWN 0xFFFF
#define MENUBAR_ENABLED 1
#define MENUBAR_AUTOSIZE 2

#ifndef RC_INVOKED

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#define RT_MENUBAR_NAME L"MENUBAR"

struct MenuBarButton {
    uint16_t command;
    uint16_t image;
    uint16_t captionString;
    uint16_t tooltipString;
    uint16_t dropDown;
    uint16_t flags;

    bool operator==(const MenuBarButton&) const = default;
};

struct MenuBarResource {
    uint16_t menu = 0;
    std::vector<MenuBarButton> buttons;
};

// The bar that bytes describe; none when they are of another version or end
// before the last button's last word. Bytes after that word are ignored.
std::optional<MenuBarResource> ReadMenuBarResource(std::span<const uint8_t> bytes);

#endif
