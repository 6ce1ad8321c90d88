// The one escaper of each text format the tools write, for every writer of
// it: HTML (the report, the monographs of imported CSV tables) and JSON (the
// report's twin). CSV has its own beside its reader: FormatCsvRecord in
// tools/dbwriter/CsvReader.h. No Win32: UTF-8 in, UTF-8 out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text as HTML character data or attribute value: & < > " escaped; control
// characters other than tab, line feed and carriage return, which HTML has no
// place for, left out.
std::string HtmlEscaped(std::string_view utf8);

// Text as a JSON string, quotes included: quotes, backslashes and control
// characters escaped, everything else as it is. Appended to out, for writers
// that build a long output piece by piece.
std::string JsonQuoted(std::string_view utf8);
void AppendJsonQuoted(std::string& out, std::string_view utf8);

// A risk code's letter as a JSON value: the letter quoted, null for a code
// without one (the unlettered most severe code).
std::string JsonRiskLetter(uint32_t risk);
