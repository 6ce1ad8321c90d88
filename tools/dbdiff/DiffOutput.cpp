// The difference between two database files as text for people, CSV for
// spreadsheets and JSON for scripts.
#include "tools/dbdiff/DatabaseDiff.h"

#include "protocol/RiskScale.h"
#include "tools/dbwriter/CsvReader.h"
#include "tools/formats/Escaping.h"

#include <iterator>

namespace {

// Each list of the difference, with the words that name it in each format.
struct ItemList {
    // Pointers to members let the text, CSV, JSON and summary writers walk the same table with
    // diff.*list.items, without a branch for each list.
    const std::vector<DiffItem> DatabaseDiff::*items;
    const char* heading;  // text
    const char* counted;  // summary
    // Written as the JSON property and as the CSV change column, so a new spelling alters both
    // outputs.
    const char* key;      // JSON and CSV
};
// The order here is the order of the lists in the text, the CSV, the JSON and the summary.
constexpr ItemList kItemLists[] = {
    {&DatabaseDiff::addedItems, "Items added", "added", "added"},
    {&DatabaseDiff::removedItems, "Items removed", "removed", "removed"},
};

// The same scheme as ItemList for the lists of rules; counted has to read well after a number, as
// in "3 with a changed monograph".
struct RuleList {
    const std::vector<DiffRule> DatabaseDiff::*rules;
    const char* heading;
    const char* counted;
    const char* key;
};
constexpr RuleList kRuleLists[] = {
    {&DatabaseDiff::addedRules, "Rules added", "added", "added"},
    {&DatabaseDiff::removedRules, "Rules removed", "removed", "removed"},
    {&DatabaseDiff::reratedRules, "Rules re-rated", "re-rated", "rerated"},
    {&DatabaseDiff::monographChangedRules, "Rules whose monograph changed", "with a changed monograph",
     "monograph_changed"},
};

// Renames and generic changes have row types of their own and so cannot stand in kItemLists; each
// writer handles them by hand, after the added and removed items. The CSV and the JSON share the
// two keys.
constexpr char kRenamedHeading[] = "Items renamed";
constexpr char kGenericHeading[] = "Items with another generic";
constexpr char kRenamedKey[] = "renamed";
constexpr char kGenericKey[] = "generic_changed";
// The generic of an item that is its own, in text; JSON has null, CSV an empty field.
constexpr char kItself[] = "itself";

// Looks at the ratings and not at the list the rule came from, so it also holds for a rule in
// monographChangedRules whose rating moved. Added and removed rules carry the same value in both
// fields and never pass.
bool IsRerated(const DiffRule& rule)
{
    return rule.risk != rule.oldRisk;
}

// "Heading: N" and a line end.
void AppendHeading(std::string& out, const char* heading, size_t count)
{
    out.append(heading).append(": ").append(std::to_string(count)).append("\n");
}

// One line for the rule, then one indented line for each side. The old rating comes before the new
// one only where they differ.
void AppendTextRule(std::string& out, const DiffRule& rule)
{
    out.append("  ").append(rule.category).append(" -> ").append(rule.partner).append(": \"");
    out.append(rule.monograph).append("\", ");
    if (IsRerated(rule))
        out.append(RiskText(rule.oldRisk)).append(" -> ");
    out.append(RiskText(rule.risk)).append("\n");
    const std::string* names[2] = {&rule.category, &rule.partner};
    for (int side = 0; side < 2; ++side) {
        // The number is the full count, while the names stop at kRuleItemsShown. A category of 25
        // items prints "(25): ", 20 names and " and 5 more"; one without items prints just "(0)",
        // since the colon is written together with the first name.
        out.append("    ").append(*names[side]).append(" (").append(std::to_string(rule.itemCounts[side]));
        out.append(")");
        for (size_t i = 0; i < rule.items[side].size(); ++i)
            out.append(i ? ", " : ": ").append(rule.items[side][i]);
        if (rule.itemCounts[side] > rule.items[side].size())
            out.append(" and ").append(std::to_string(rule.itemCounts[side] - rule.items[side].size())).append(" more");
        out.append("\n");
    }
}

// A list without entries gets no heading, so a difference with no changes comes out as the summary
// line alone.
std::string Text(const DatabaseDiff& diff)
{
    std::string out;
    for (const ItemList& list : kItemLists) {
        const std::vector<DiffItem>& items = diff.*list.items;
        if (items.empty())
            continue;
        AppendHeading(out, list.heading, items.size());
        for (const DiffItem& item : items)
            out.append("  ").append(item.name).append("\n");
    }
    if (!diff.renamedItems.empty()) {
        AppendHeading(out, kRenamedHeading, diff.renamedItems.size());
        for (const DiffRename& item : diff.renamedItems)
            out.append("  ").append(item.code).append(": ").append(item.oldName).append(" -> ").append(item.newName).append("\n");
    }
    if (!diff.genericChanges.empty()) {
        AppendHeading(out, kGenericHeading, diff.genericChanges.size());
        for (const DiffGenericChange& item : diff.genericChanges)
            out.append("  ").append(item.name).append(": ").append(item.oldGeneric.value_or(kItself)).append(" -> ")
                .append(item.newGeneric.value_or(kItself)).append("\n");
    }
    for (const RuleList& list : kRuleLists) {
        const std::vector<DiffRule>& rules = diff.*list.rules;
        if (rules.empty())
            continue;
        AppendHeading(out, list.heading, rules.size());
        for (const DiffRule& rule : rules)
            AppendTextRule(out, rule);
    }
    return out.append(DiffSummary(diff)).append("\n");
}

constexpr char kCsvItemSeparator[] = "; ";

// Puts a side's names into a single CSV field; no names give an empty field.
std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i)
        joined.append(i ? kCsvItemSeparator : "").append(names[i]);
    return joined;
}

// Items and rules share one table of 15 columns, told apart by the kind column. A column added to
// the header needs a value at the same place in both the item row and the rule row, or the later
// fields shift under the wrong names.
std::string Csv(const DatabaseDiff& diff)
{
    std::string out = FormatCsvRecord({"kind", "change", "code", "name", "old", "new", "category", "partner",
                                       "monograph", "risk", "letter", "items", "partner_items", "item_count",
                                       "partner_item_count"});
    const auto itemRow = [&](const char* change, const std::string& code, const std::string& name,
                             const std::string& was, const std::string& is) {
        // The nine empty fields stand under category to partner_item_count, which only rules fill.
        out.append(FormatCsvRecord({"item", change, code, name, was, is, "", "", "", "", "", "", "", "", ""}));
    };
    for (const ItemList& list : kItemLists)
        for (const DiffItem& item : diff.*list.items)
            itemRow(list.key, item.code, item.name, "", "");
    // The new name goes in twice: under name, as for the other item rows, and under new, beside
    // the old one.
    for (const DiffRename& item : diff.renamedItems)
        itemRow(kRenamedKey, item.code, item.newName, item.oldName, item.newName);
    for (const DiffGenericChange& item : diff.genericChanges)
        itemRow(kGenericKey, item.code, item.name, item.oldGeneric.value_or(""), item.newGeneric.value_or(""));
    for (const RuleList& list : kRuleLists) {
        for (const DiffRule& rule : diff.*list.rules) {
            // A zero char means that the rating has no letter. It has to be tested, because
            // std::string(1, letter) would otherwise put a NUL byte in the field instead of
            // leaving it empty.
            const char letter = RiskLetter(rule.risk);
            const bool rerated = IsRerated(rule);
            // The old and new columns stay empty unless the rating moved, while risk has the
            // rule's own rating either way. A rule both re-rated and with a changed monograph
            // gives two rows that differ only in the change column.
            out.append(FormatCsvRecord({"rule", list.key, "", "", rerated ? RiskText(rule.oldRisk) : "",
                                        rerated ? RiskText(rule.risk) : "", rule.category, rule.partner,
                                        rule.monograph, std::to_string(rule.risk), letter ? std::string(1, letter) : "",
                                        JoinedNames(rule.items[0]), JoinedNames(rule.items[1]),
                                        std::to_string(rule.itemCounts[0]), std::to_string(rule.itemCounts[1])}));
        }
    }
    return out;
}

// Writes no comma: callers put one between properties themselves.
void AppendJsonKey(std::string& out, std::string_view key)
{
    AppendJsonQuoted(out, key);
    out.push_back(':');
}

void AppendJsonNames(std::string& out, const std::vector<std::string>& names)
{
    out.push_back('[');
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out.push_back(',');
        AppendJsonQuoted(out, names[i]);
    }
    out.push_back(']');
}

// {"risk": N, "letter": L}
std::string JsonRating(uint32_t risk)
{
    std::string out = "{";
    AppendJsonKey(out, "risk");
    out.append(std::to_string(risk)).append(",");
    AppendJsonKey(out, "letter");
    // The letter is appended without quotes here and in AppendJsonRule, so JsonRiskLetter has to
    // give a complete JSON value.
    return out.append(JsonRiskLetter(risk)).append("}");
}

// withRatings adds the "old" and "new" objects after the properties common to all rules; "risk"
// and "letter" are there in either case.
void AppendJsonRule(std::string& out, const DiffRule& rule, bool withRatings)
{
    out.push_back('{');
    AppendJsonKey(out, "categories");
    AppendJsonNames(out, {rule.category, rule.partner});
    out.push_back(',');
    AppendJsonKey(out, "monograph");
    AppendJsonQuoted(out, rule.monograph);
    out.push_back(',');
    AppendJsonKey(out, "risk");
    out.append(std::to_string(rule.risk)).append(",");
    AppendJsonKey(out, "letter");
    out.append(JsonRiskLetter(rule.risk)).append(",");
    AppendJsonKey(out, "items");
    // An array of two arrays, the category's names first and the partner's second, in step with
    // "categories" and "item_counts". The names may be fewer than the counts, as in the text.
    out.push_back('[');
    AppendJsonNames(out, rule.items[0]);
    out.push_back(',');
    AppendJsonNames(out, rule.items[1]);
    out.append("],");
    AppendJsonKey(out, "item_counts");
    out.append("[").append(std::to_string(rule.itemCounts[0])).append(",");
    out.append(std::to_string(rule.itemCounts[1])).append("]");
    if (withRatings) {
        out.push_back(',');
        AppendJsonKey(out, "old");
        out.append(JsonRating(rule.oldRisk)).append(",");
        AppendJsonKey(out, "new");
        out.append(JsonRating(rule.risk));
    }
    out.push_back('}');
}

// An object of three texts, the last two possibly none.
void AppendJsonChange(std::string& out, const char* firstKey, const std::string& first,
                      const std::optional<std::string>& was, const std::optional<std::string>& is)
{
    out.push_back('{');
    AppendJsonKey(out, firstKey);
    AppendJsonQuoted(out, first);
    // Each pair holds a key and the address of an optional, so *value tests for a text and **value
    // reads it. Renames pass plain strings, which become temporary optionals that live until the
    // call returns, and so never give null.
    for (const auto& [key, value] : {std::pair{"old", &was}, std::pair{"new", &is}}) {
        out.push_back(',');
        AppendJsonKey(out, key);
        if (*value)
            AppendJsonQuoted(out, **value);
        else
            out.append("null");
    }
    out.push_back('}');
}

// Unlike the text, this writes every list even when it is empty, as [], so the same keys are
// present in each result.
std::string Json(const DatabaseDiff& diff)
{
    std::string out = "{";
    AppendJsonKey(out, "items");
    out.push_back('{');
    for (const ItemList& list : kItemLists) {
        AppendJsonKey(out, list.key);
        // Added and removed items are given by name alone; their codes appear in the CSV.
        std::vector<std::string> names;
        for (const DiffItem& item : diff.*list.items)
            names.push_back(item.name);
        AppendJsonNames(out, names);
        // A comma after the last list is right too, because the renamed list always follows within
        // the same object.
        out.push_back(',');
    }
    AppendJsonKey(out, kRenamedKey);
    out.push_back('[');
    for (size_t i = 0; i < diff.renamedItems.size(); ++i) {
        const DiffRename& item = diff.renamedItems[i];
        if (i)
            out.push_back(',');
        AppendJsonChange(out, "code", item.code, item.oldName, item.newName);
    }
    out.append("],");
    AppendJsonKey(out, kGenericKey);
    out.push_back('[');
    for (size_t i = 0; i < diff.genericChanges.size(); ++i) {
        const DiffGenericChange& item = diff.genericChanges[i];
        if (i)
            out.push_back(',');
        AppendJsonChange(out, "name", item.name, item.oldGeneric, item.newGeneric);
    }
    out.append("]},");
    AppendJsonKey(out, "rules");
    out.push_back('{');
    for (size_t l = 0; l < std::size(kRuleLists); ++l) {
        const RuleList& list = kRuleLists[l];
        if (l)
            out.push_back(',');
        AppendJsonKey(out, list.key);
        out.push_back('[');
        const std::vector<DiffRule>& rules = diff.*list.rules;
        for (size_t i = 0; i < rules.size(); ++i) {
            if (i)
                out.push_back(',');
            // Comparing the member pointers picks out the re-rated list. A rule under
            // "monograph_changed" is written without its old rating even if that moved; the same
            // rule then also stands under "rerated", which has it.
            AppendJsonRule(out, rules[i], list.rules == &DatabaseDiff::reratedRules);
        }
        out.push_back(']');
    }
    return out.append("}}\n");
}

}  // namespace

// Lists with no entries are counted as well, so the line has a fixed shape: "items: 2 added, 0
// removed, 1 renamed, 0 with another generic; rules: 3 added, 0 removed, 1 re-rated, 0 with a
// changed monograph". A rule that is in two lists counts in both.
std::string DiffSummary(const DatabaseDiff& diff)
{
    std::string out = "items: ";
    for (const ItemList& list : kItemLists)
        out.append(std::to_string((diff.*list.items).size())).append(" ").append(list.counted).append(", ");
    out.append(std::to_string(diff.renamedItems.size())).append(" renamed, ");
    out.append(std::to_string(diff.genericChanges.size())).append(" with another generic; rules: ");
    for (size_t l = 0; l < std::size(kRuleLists); ++l)
        out.append(l ? ", " : "").append(std::to_string((diff.*kRuleLists[l].rules).size())).append(" ")
            .append(kRuleLists[l].counted);
    return out;
}

std::string FormatDiff(const DatabaseDiff& diff, DiffFormat format)
{
    // Text leaves the switch for the return below, so there is a result on every path.
    switch (format) {
    case DiffFormat::Csv:
        return Csv(diff);
    case DiffFormat::Json:
        return Json(diff);
    case DiffFormat::Text:
        break;
    }
    return Text(diff);
}
