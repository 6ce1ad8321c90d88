// The report as one self-contained, printable HTML page in UTF-8: styles
// inline, nothing fetched, run or linked.
#pragma once

#include "tools/interact-ask/Report.h"

#include <string>
#include <string_view>

// The paper the page is printed on: any (the printer's), or A4 or Letter.
enum class PaperSize { Any, A4, Letter };

std::string ReportHtml(const AnalysisReport& report, PaperSize paper = PaperSize::Any);

// Monograph HTML reduced to the elements the program's viewer shows, without
// attributes but a list's start number and a table's border; every other tag
// is left out with its text kept, script and style content dropped, links
// reduced to their text, and all text escaped.
std::string SafeMonographHtml(std::wstring_view source);
