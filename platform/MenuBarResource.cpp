#include "platform/MenuBarResource.h"

#include "platform/ByteReader.h"

std::optional<MenuBarResource> ReadMenuBarResource(std::span<const uint8_t> bytes)
{
    ByteReader reader(bytes);
    if (reader.Word() != MENUBAR_VERSION)
        return std::nullopt;
    MenuBarResource bar;
    bar.menu = reader.Word();
    const uint16_t count = reader.Word();
    // A count beyond the bytes stops at their end, with no more buttons made than they hold.
    for (uint16_t i = 0; i < count && !reader.Failed(); ++i) {
        MenuBarButton button;
        button.command = reader.Word();
        button.image = reader.Word();
        button.captionString = reader.Word();
        button.tooltipString = reader.Word();
        button.dropDown = reader.Word();
        button.flags = reader.Word();
        bar.buttons.push_back(button);
    }
    if (reader.Failed())
        return std::nullopt;
    return bar;
}
