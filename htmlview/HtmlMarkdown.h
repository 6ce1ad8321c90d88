// A monograph's HTML as Markdown, for readers that show Markdown (the cards
// of a health record). It is made from the parsed document, so it holds only
// what the program's viewer shows: text, headings, paragraphs, emphasis,
// lists, tables and rules. Links keep their text only, nothing is fetched,
// and every character that Markdown or HTML would take as markup is escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 Markdown of the HTML source.
std::string HtmlToMarkdown(std::wstring_view html);

// Plain UTF-8 text as Markdown text, its markup characters escaped and its
// line breaks made spaces: for names written beside converted monographs.
std::string MarkdownEscaped(std::string_view utf8);

// The text of the document's first heading, blanks made one space, in UTF-8;
// empty when it has none (or only blanks).
std::string HtmlHeadingTitle(std::wstring_view html);

// A monograph's title as the tools name it, in UTF-8: the text of its first
// heading, else "Monograph N" with its number. The text is the file's, in
// Windows-1252; null (a text that cannot be read) has no heading.
std::string MonographTitle(const char* windows1252Html, uint32_t monograph);
