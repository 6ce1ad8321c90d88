/*
 * Builds the report's JSON by appending to a single string, member by member in a fixed order.
 * Values reach the append helper already encoded: texts pass through the quoting helpers, wide
 * ones by way of UTF-8, while numbers and nested arrays go in as they are. Commas are placed by
 * hand, so moving a member or a list also means looking at the separators around it.
 */
#include "tools/interact-ask/ReportJson.h"

#include "protocol/ResultsFile.h"
#include "tools/formats/Escaping.h"
#include "tools/interact-ask/ReportHtml.h"

namespace {

// The value is written unescaped and must already be JSON. Each member brings its own trailing
// comma, so the one that closes an object has to pass last as true.
void AppendJsonMember(std::string& out, const char* name, const std::string& value, bool last = false)
{
    out.append(JsonQuoted(name)).append(":").append(value).append(last ? "" : ",");
}

std::string JsonText(std::wstring_view text)
{
    return JsonQuoted(ToUtf8(text));
}

// An object of two members.
std::string JsonPair(const char* first, const std::string& firstValue, const char* second,
                     const std::string& secondValue)
{
    std::string out = "{";
    AppendJsonMember(out, first, firstValue);
    AppendJsonMember(out, second, secondValue, true);
    return out.append("}");
}

// An empty text is none.
std::string JsonOptionalText(std::wstring_view text)
{
    return text.empty() ? "null" : JsonText(text);
}

}  // namespace

std::string ReportJson(const AnalysisReport& report)
{
    std::string out = "{";
    AppendJsonMember(out, "made", JsonQuoted(report.origin.made));
    AppendJsonMember(out, "program", JsonPair("name", JsonQuoted("interact"), "version",
                                              JsonQuoted(report.programVersion)));
    AppendJsonMember(out, "database", JsonPair("path", JsonText(report.origin.databasePath), "updated",
                                               JsonQuoted(report.databaseUpdated)));
    // Lists are opened by hand because their elements are appended straight to the output. An
    // empty list becomes [].
    out.append(JsonQuoted("names")).append(":[");
    for (size_t i = 0; i < report.names.size(); ++i) {
        const ReportName& name = report.names[i];
        // The comma goes before each element but the first, so two names give [{...},{...}] and
        // the list needs no look ahead.
        out.append(i ? ",{" : "{");
        AppendJsonMember(out, "asked", JsonText(name.asked));
        AppendJsonMember(out, "outcome", JsonQuoted(OutcomeText(name.outcome)));
        AppendJsonMember(out, "item", JsonOptionalText(name.item));
        AppendJsonMember(out, "generic", JsonOptionalText(name.generic), true);
        out.append("}");
    }
    out.append("],").append(JsonQuoted("duplicates")).append(":[");
    for (size_t i = 0; i < report.duplicates.size(); ++i) {
        const ReportDuplicate& duplicate = report.duplicates[i];
        // The inner array is built apart, as JsonPair takes finished values; its closing bracket
        // is added in the call below.
        std::string names = "[";
        for (size_t n = 0; n < duplicate.names.size(); ++n)
            names.append(n ? "," : "").append(JsonText(duplicate.names[n]));
        out.append(i ? "," : "").append(JsonPair("names", names.append("]"), "generic", JsonText(duplicate.generic)));
    }
    out.append("],");
    // The minimum rating asked for, as its letter; none when every pair is shown.
    AppendJsonMember(out, "minimum_rating",
                     report.leastSevereShown < kHighestRiskCode ? JsonRiskLetter(report.leastSevereShown) : "null");
    AppendJsonMember(out, "pairs_not_shown", std::to_string(report.pairsLeftOut));
    out.append(JsonQuoted("pairs")).append(":[");
    for (size_t i = 0; i < report.pairs.size(); ++i) {
        const ReportPair& pair = report.pairs[i];
        out.append(i ? ",{" : "{");
        std::string items = "[";
        items.append(JsonText(pair.first)).append(",").append(JsonText(pair.second)).append("]");
        AppendJsonMember(out, "items", items);
        AppendJsonMember(out, "risk", std::to_string(pair.risk));
        AppendJsonMember(out, "letter", JsonRiskLetter(pair.risk));
        // Holds the number by which a pair refers to an entry of "monographs", not a position in
        // that list.
        AppendJsonMember(out, "monograph", std::to_string(pair.monograph), true);
        out.append("}");
    }
    out.append("],").append(JsonQuoted("monographs")).append(":[");
    for (size_t i = 0; i < report.monographs.size(); ++i) {
        out.append(i ? ",{" : "{");
        AppendJsonMember(out, "number", std::to_string(report.monographs[i].number));
        // The markup is reduced first and quoted second, so the quoting covers the text that is
        // really written.
        AppendJsonMember(out, "html", JsonQuoted(SafeMonographHtml(report.monographs[i].text)), true);
        out.append("}");
    }
    return out.append("]}\n");
}
