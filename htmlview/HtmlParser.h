// The HTML parser: builds a document tree from HTML source, in plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The elements the viewer knows; every other tag is dropped and its text kept.
enum class HtmlTag : uint8_t {
    Root, Text, Anchor, Head,
    P, Br, Div, Blockquote, Pre, Hr,
    H1, H2, H3, H4, H5, H6,
    B, I, U, Sup, Sub, Code, A,
    Ul, Ol, Li, Dl, Dt, Dd,
    Table, Tr, Td, Th,
};

inline bool IsHeading(HtmlTag tag)
{
    return tag >= HtmlTag::H1 && tag <= HtmlTag::H6;
}

inline bool IsCell(HtmlTag tag)
{
    return tag == HtmlTag::Td || tag == HtmlTag::Th;
}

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
