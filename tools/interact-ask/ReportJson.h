// The report's content as a JSON object in UTF-8, the HTML page's twin for scripts.
#pragma once

#include "tools/interact-ask/Report.h"

#include <string>

std::string ReportJson(const AnalysisReport& report);
