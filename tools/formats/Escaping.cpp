/*
 * Rewrites UTF-8 text for HTML and JSON one byte at a time, appending to a growing string. Both
 * escapers replace ASCII bytes alone, so the bytes of a multibyte character, which are all 0x80 or
 * above, pass through unbroken.
 */
#include "tools/formats/Escaping.h"

#include "protocol/RiskScale.h"

#include <cstdio>

std::string HtmlEscaped(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            // Without the cast, a signed char such as byte 0xC3 would be negative and compare
            // below the space, and accented letters would vanish.
            if (static_cast<unsigned char>(c) >= ' ' || c == '\t' || c == '\n' || c == '\r')
                out.push_back(c);
        }
    }
    return out;
}

void AppendJsonQuoted(std::string& out, std::string_view utf8)
{
    out.push_back('"');
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out.append(escape);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string JsonQuoted(std::string_view utf8)
{
    std::string out;
    AppendJsonQuoted(out, utf8);
    return out;
}

std::string JsonRiskLetter(uint32_t risk)
{
    const char letter = RiskLetter(risk);
    // The view's length is given because a lone char has no terminator after it.
    return letter ? JsonQuoted(std::string_view(&letter, 1)) : std::string("null");
}
