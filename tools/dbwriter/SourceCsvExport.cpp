/*
 * Flattens a database whose items, entities, categories and monographs refer to each other by name
 * into three CSV tables, and warns where that form says less than the source. Lookup maps are
 * built first, then the interactions worth keeping with the ratings they give each category, then
 * unique monograph titles; the row builders read all of these. Entities get no table of their own:
 * their classes and exclusions are spread over the items that belong to them. A name that would
 * break a list column stops the export before the caller's tables change.
 */
#include "tools/dbwriter/SourceCsv.h"

#include "protocol/RiskScale.h"
#include "tools/dbwriter/CsvReader.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The text of a heading that opens the monograph, without its markup; empty when there is none.
std::string HeadingTitle(const std::string& html)
{
    // compare stops at the end of the string, so a text shorter than the tag just fails to match.
    if (html.compare(0, 4, "<h3>") != 0)
        return {};
    // A heading that is never closed counts as no heading.
    const size_t end = html.find("</h3>");
    if (end == std::string::npos)
        return {};
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "},
    };
    std::string title;
    bool inTag = false;
    for (size_t at = 4; at < end; ++at) {
        const char c = html[at];
        // Markup goes but the text between tags stays: "<h3>A &amp; <i>B</i></h3>" gives "A & B".
        // The '>' character is dropped wherever it stands, so a literal one survives only as
        // "&gt;".
        if (c == '<' || c == '>') {
            inTag = c == '<';
            continue;
        }
        if (inTag)
            continue;
        // Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and not "<". An entity outside
        // the list is copied as it is written.
        const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) {
            return html.compare(at, std::char_traits<char>::length(e.first), e.first) == 0;
        });
        if (entity == std::end(kEntities)) {
            title += c == '\n' || c == '\t' ? ' ' : c;
            continue;
        }
        title += entity->second;
        // The loop's own increment covers the last character, hence the - 1: for "&lt;" this adds
        // 3 and the loop adds 1.
        at += std::char_traits<char>::length(entity->first) - 1;
    }
    // A heading of nothing but spaces, "&nbsp;" included, yields an empty title, which
    // NameMonographs replaces with a numbered one.
    const size_t first = title.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : title.substr(first, title.find_last_not_of(' ') - first + 1);
}

std::string Table(const std::vector<std::vector<std::string>>& rows)
{
    // The byte-order mark lets spreadsheet programs recognise the text as UTF-8.
    std::string text = kUtf8ByteOrderMark;
    for (const std::vector<std::string>& row : rows)
        text += FormatCsvRecord(row);
    return text;
}

// An interaction with its names resolved to indices into the source's categories and monographs.
// The ordering covers all four fields, so entries count as duplicates only when both ends, the
// monograph and the rating agree.
struct Entry {
    size_t from = 0;
    size_t to = 0;
    size_t monograph = 0;
    uint32_t risk = 0;
    bool operator<(const Entry& other) const
    {
        return std::tie(from, to, monograph, risk) < std::tie(other.from, other.to, other.monograph, other.risk);
    }
};

// Serves a single Export call, because entries_ and titles_ are only ever appended to. It holds
// references, so the source and both message targets must outlive it.
class Exporter {
public:
    Exporter(const DatabaseSource& source, std::vector<std::string>& warnings, std::string& error)
        : source_(source), warnings_(warnings), error_(error)
    {
    }

    bool Export(CsvTables& tables)
    {
        // The order matters: KeepEntries needs the maps and hasMembers_, ItemRows needs
        // categoryRisk_, and both MonographRows and InteractionRows need titles_.
        Index();
        KeepEntries();
        NameMonographs();
        std::vector<std::vector<std::string>> items, interactions, monographs;
        // Either builder can fail with error_ set. The tables are assigned only further down, so
        // on failure they keep what the caller had in them, though some warnings may already have
        // been added.
        if (!ItemRows(items) || !MonographRows(monographs))
            return false;
        InteractionRows(interactions);
        CheckBrands();
        tables.items = CsvTable{kItemsTable, Table(items)};
        tables.interactions = {kInteractionsTable, Table(interactions)};
        tables.monographs = CsvTable{kMonographsTable, Table(monographs)};
        return true;
    }

private:
    void Index()
    {
        // If a name or code occurs twice, the later index replaces the earlier one in its map.
        for (size_t e = 0; e < source_.entities.size(); ++e)
            entityByName_[source_.entities[e].id] = e;
        for (size_t c = 0; c < source_.categories.size(); ++c)
            categoryByName_[source_.categories[c].name] = c;
        for (size_t m = 0; m < source_.monographs.size(); ++m)
            monographByName_[source_.monographs[m].id] = m;
        for (size_t i = 0; i < source_.items.size(); ++i)
            itemByCode_[source_.items[i].code] = i;
        itemsOfEntity_.assign(source_.entities.size(), {});
        hasMembers_.assign(source_.categories.size(), false);
        for (size_t i = 0; i < source_.items.size(); ++i) {
            // at() throws std::out_of_range for a name the source does not define, here and in the
            // other lookups, so references must resolve before an export.
            const size_t entity = entityByName_.at(source_.items[i].entity);
            itemsOfEntity_[entity].push_back(i);
            // A category has members only through an item: an entity that no item refers to does
            // not count.
            for (const std::string& name : source_.entities[entity].categories)
                hasMembers_[categoryByName_.at(name)] = true;
        }
    }

    // Entries between categories that hold items; the others can reach no item.
    void KeepEntries()
    {
        // The set detects duplicates while entries_ keeps the order of the source, which decides
        // the order of the interaction rows.
        std::set<Entry> seen;
        for (size_t c = 0; c < source_.categories.size(); ++c) {
            for (const SourceInteraction& interaction : source_.categories[c].interactions) {
                const Entry entry = {c, categoryByName_.at(interaction.partner),
                                     monographByName_.at(interaction.monograph), interaction.risk};
                if (hasMembers_[entry.from] && hasMembers_[entry.to] && seen.insert(entry).second)
                    entries_.push_back(entry);
            }
        }
        // A lower code is more severe, so min keeps the gravest: entries rated 3 and 1 leave a
        // category at 1. Both ends take the rating, even when the interaction is stated in one
        // direction only. A category without entries stays at kRiskNone.
        categoryRisk_.assign(source_.categories.size(), kRiskNone);
        for (const Entry& entry : entries_) {
            categoryRisk_[entry.from] = std::min(categoryRisk_[entry.from], entry.risk);
            categoryRisk_[entry.to] = std::min(categoryRisk_[entry.to], entry.risk);
        }
    }

    // Titles from the heading that opens each text, made unique.
    void NameMonographs()
    {
        std::set<std::string> taken;
        for (size_t m = 0; m < source_.monographs.size(); ++m) {
            std::string title = HeadingTitle(source_.monographs[m].text);
            // The number counts from one, so the monograph at index 2 becomes "Monograph 3".
            if (title.empty())
                title = "Monograph " + std::to_string(m + 1);
            // Interaction rows refer to a monograph by title, so two may not share one. Each
            // attempt starts again from the base: three headings "Aspirin" become "Aspirin",
            // "Aspirin (2)" and "Aspirin (3)".
            const std::string base = title;
            for (int n = 2; !taken.insert(title).second; ++n)
                title = base + " (" + std::to_string(n) + ")";
            titles_.push_back(title);
        }
    }

    // An item's rating as importing the tables computes it, to tell whether the table must give it.
    uint32_t ComputedRisk(size_t entity) const
    {
        uint32_t risk = kRiskNone;
        for (const std::string& name : source_.entities[entity].categories)
            risk = std::min(risk, categoryRisk_[categoryByName_.at(name)]);
        return risk;
    }

    // Fails the export for a name with a ';' in it, because a list cell would then read back as
    // two names. The list argument is only the column name for the message.
    bool ListName(const std::string& name, const std::string& list)
    {
        if (name.find(';') == std::string::npos)
            return true;
        error_ = Quoted(name) + " holds ';', which separates the names of the " + list + " column";
        return false;
    }

    bool ItemRows(std::vector<std::vector<std::string>>& rows)
    {
        rows.push_back({"name", "code", "generic", "classes", "risk"});
        for (const SourceItem& item : source_.items) {
            const size_t entity = entityByName_.at(item.entity);
            // A brand takes its generic's classes when imported: its row lists only those it adds.
            const auto generic = itemByCode_.find(item.generic);
            // Null when there is nothing to inherit from: no generic, an item that is its own
            // generic, or a code that no item has. The end() test has to come before
            // generic->second is used.
            const std::vector<std::string>* inherited =
                item.generic.empty() || item.generic == item.code || generic == itemByCode_.end()
                    ? nullptr
                    : &source_.entities[entityByName_.at(source_.items[generic->second].entity)].categories;
            std::string classes;
            bool inOwnCategory = false;
            for (const std::string& name : source_.entities[entity].categories) {
                // The class named after the item itself is left out of the cell, since importing
                // puts the item there anyway; the warning below covers an item that was not in it.
                if (name == item.name) {
                    inOwnCategory = true;
                    continue;
                }
                if (inherited && std::find(inherited->begin(), inherited->end(), name) != inherited->end())
                    continue;
                if (!ListName(name, "classes"))
                    return false;
                // With a generic in classes P and Q and a brand in P, Q, R and S, the brand's cell
                // reads "R; S".
                classes += (classes.empty() ? "" : "; ") + name;
            }
            const auto own = categoryByName_.find(item.name);
            if (!inOwnCategory && own != categoryByName_.end() && hasMembers_[own->second])
                warnings_.push_back(kItemsTable + std::string(": ") + Quoted(item.name) +
                                    " is not in the class of its own name; imported again, it is");
            const bool ownGeneric = item.generic.empty() || item.generic == item.code;
            // The cell stays empty when the stated rating equals the computed one, so only a
            // rating that importing could not work out is written.
            const bool riskGiven = item.risk && *item.risk != ComputedRisk(entity);
            rows.push_back({item.name, item.code, ownGeneric ? std::string() : item.generic, classes,
                            riskGiven ? RiskText(*item.risk) : std::string()});
        }
        return true;
    }

    void InteractionRows(std::vector<std::vector<std::string>>& rows) const
    {
        rows.push_back({"a", "b", "risk", "title", "direction"});
        // Two opposite entries with the same monograph and rating merge into one "both" row. After
        // A to B is written, its reverse is in the written set, so B to A is skipped when reached.
        // If the two ratings differ, neither is the other's reverse and each gets its own "a-to-b"
        // row.
        const std::set<Entry> all(entries_.begin(), entries_.end());
        std::set<Entry> written;
        for (const Entry& entry : entries_) {
            if (written.count(entry))
                continue;
            const Entry reverse = {entry.to, entry.from, entry.monograph, entry.risk};
            // An entry within one category is its own reverse, so it has no separate direction.
            const bool both = entry.from == entry.to || all.count(reverse);
            written.insert(reverse);
            rows.push_back({source_.categories[entry.from].name, source_.categories[entry.to].name,
                            RiskText(entry.risk), titles_[entry.monograph], both ? "both" : "a-to-b"});
        }
    }

    bool MonographRows(std::vector<std::vector<std::string>>& rows)
    {
        rows.push_back({"title", "text", "excluded_items", "excluded_pairs"});
        for (size_t m = 0; m < source_.monographs.size(); ++m) {
            const SourceMonograph& monograph = source_.monographs[m];
            if (monograph.text.empty() || monograph.text.front() != '<')
                warnings_.push_back(kMonographsTable + std::string(": the text of ") + Quoted(titles_[m]) +
                                    " does not start with '<'; imported again, it reads as plain text");
            std::string excludedItems, excludedPairs;
            // An excluded entity is written as the names of all its items; one without items adds
            // nothing.
            for (const std::string& id : monograph.excludedEntities) {
                for (const size_t item : itemsOfEntity_[entityByName_.at(id)]) {
                    if (!ListName(source_.items[item].name, "excluded_items"))
                        return false;
                    excludedItems += (excludedItems.empty() ? "" : "; ") + source_.items[item].name;
                }
            }
            // An entity pair becomes every pairing of their items: items 1 and 2 against item 4
            // give 1 + 4 and 2 + 4. Putting the lower index first lets the set drop a pairing met
            // in both orders, as happens when an entity is paired with itself.
            std::set<std::pair<size_t, size_t>> pairs;
            for (const auto& [low, high] : monograph.excludedPairs)
                for (const size_t a : itemsOfEntity_[entityByName_.at(low)])
                    for (const size_t b : itemsOfEntity_[entityByName_.at(high)])
                        if (a != b)
                            pairs.emplace(std::min(a, b), std::max(a, b));
            for (const auto& [a, b] : pairs) {
                if (!ListName(source_.items[a].name, "excluded_pairs") ||
                    !ListName(source_.items[b].name, "excluded_pairs"))
                    return false;
                excludedPairs += (excludedPairs.empty() ? "" : "; ") + source_.items[a].name + " + " +
                                 source_.items[b].name;
            }
            rows.push_back({titles_[m], monograph.text, excludedItems, excludedPairs});
        }
        return true;
    }

    // Imported, a brand takes its generic's classes and exclusions: warn where the file gives it less.
    void CheckBrands()
    {
        // The outer loop runs over monographs in order, which keeps each list sorted as
        // std::includes below requires.
        std::vector<std::vector<size_t>> excludedFrom(source_.entities.size());  // monographs, ascending
        for (size_t m = 0; m < source_.monographs.size(); ++m)
            for (const std::string& id : source_.monographs[m].excludedEntities)
                excludedFrom[entityByName_.at(id)].push_back(m);
        for (const SourceItem& item : source_.items) {
            const auto generic = itemByCode_.find(item.generic);
            // A generic with the same entity shares its classes and exclusions, so there is
            // nothing to compare.
            if (item.generic.empty() || generic == itemByCode_.end() ||
                source_.items[generic->second].entity == item.entity)
                continue;
            const size_t own = entityByName_.at(item.entity);
            const size_t of = entityByName_.at(source_.items[generic->second].entity);
            const std::vector<std::string>& ownClasses = source_.entities[own].categories;
            const bool lacksClass = std::any_of(
                source_.entities[of].categories.begin(), source_.entities[of].categories.end(),
                [&](const std::string& name) {
                    return std::find(ownClasses.begin(), ownClasses.end(), name) == ownClasses.end();
                });
            const bool lacksExclusion = !std::includes(excludedFrom[own].begin(), excludedFrom[own].end(),
                                                       excludedFrom[of].begin(), excludedFrom[of].end());
            if (lacksClass || lacksExclusion)
                warnings_.push_back(kItemsTable + std::string(": ") + Quoted(item.name) +
                                    " lacks classes or exclusions of its generic " +
                                    Quoted(source_.items[generic->second].name) + "; imported again, it takes them");
        }
    }

    const DatabaseSource& source_;
    std::vector<std::string>& warnings_;
    std::string& error_;
    std::unordered_map<std::string, size_t> entityByName_, categoryByName_, monographByName_, itemByCode_;
    // Indexed by entity; holds item indices in ascending order.
    std::vector<std::vector<size_t>> itemsOfEntity_;
    // Indexed by category.
    std::vector<bool> hasMembers_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> categoryRisk_;  // the most severe rating of the kept entries each category takes part in
    // Runs parallel to source_.monographs, so an Entry's monograph index picks its title.
    std::vector<std::string> titles_;
};

}  // namespace

bool ExportCsvTables(const DatabaseSource& source, CsvTables& tables, std::vector<std::string>& warnings,
                     std::string& error)
{
    // Cleared first so that the messages belong to this run alone.
    warnings.clear();
    error.clear();
    return Exporter(source, warnings, error).Export(tables);
}
