// What changed from one database file to another, and that change written as
// text, CSV or JSON. No Win32: both builds have it.
//
// Items are matched by their code. An interaction rule is one entry of a
// category's interaction list; rules are matched by the names of the category
// and its partner and by the monograph's title, and compared by rating and by
// the monograph's text.
#pragma once

#include "database/DatabaseView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A rule names at most this many items on each side, and counts them all.
inline constexpr size_t kRuleItemsShown = 20;

// Texts are UTF-8.
struct DiffItem {
    std::string code;
    std::string name;
};

struct DiffRename {
    std::string code;
    std::string oldName;
    std::string newName;
};

// An item whose generic equivalent is another item: each side's generic by
// its name (by its code when no item has that code), none when the item is
// its own generic.
struct DiffGenericChange {
    std::string code;
    std::string name;  // in the newer file
    std::optional<std::string> oldGeneric;
    std::optional<std::string> newGeneric;
};

struct DiffRule {
    std::string category;
    std::string partner;
    std::string monograph;  // its title
    uint32_t risk = 0;      // in the newer file; in the older for a removed rule
    uint32_t oldRisk = 0;   // in the older file: differs from risk only for a re-rated rule
    // The names of the items of the category and of the partner, in index
    // order, at most kRuleItemsShown each, and how many there are; from the
    // older file for a removed rule, else from the newer.
    std::vector<std::string> items[2];
    uint32_t itemCounts[2] = {};
};

struct DatabaseDiff {
    std::vector<DiffItem> addedItems;    // in the newer file's index order
    std::vector<DiffItem> removedItems;  // in the older file's index order
    std::vector<DiffRename> renamedItems;            // in the newer file's index order
    std::vector<DiffGenericChange> genericChanges;   // the same
    // Each by category, partner, monograph title (names ordered as the index
    // orders them), then rating. A rule re-rated whose monograph's text changed
    // is in both lists.
    std::vector<DiffRule> addedRules;
    std::vector<DiffRule> removedRules;
    std::vector<DiffRule> reratedRules;
    std::vector<DiffRule> monographChangedRules;

    bool Empty() const;
};

// The change from older to newer. Both views are of files that the database
// check found sound; anything a view cannot read is taken as empty.
DatabaseDiff DiffDatabases(const DatabaseView& older, const DatabaseView& newer);

enum class DiffFormat { Text, Csv, Json };

// The counts of every list on one line, without a line end.
std::string DiffSummary(const DatabaseDiff& diff);

// The whole difference in the format: text ends with the summary line; CSV
// is a header and a row per change, CR LF after each; JSON is one object and a line end.
std::string FormatDiff(const DatabaseDiff& diff, DiffFormat format);
