#include "tools/dbdiff/DatabaseDiff.h"

#include "htmlview/HtmlMarkdown.h"
#include "protocol/Windows1252.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <tuple>

namespace {

std::string Utf8(const char* windows1252)
{
    return windows1252 ? Windows1252ToUtf8(windows1252) : std::string();
}

// Names as the index orders them (ASCII letters without regard to case), and
// names that differ only in case by their bytes, so that only equal names tie.
bool NameLess(const std::string& left, const std::string& right)
{
    const int order = CompareItemNames(left.c_str(), right.c_str());
    return order != 0 ? order < 0 : left < right;
}

// One entry of a category's interaction list, with the ranks of its names
// among both files' names, by which rules are matched and ordered.
struct Rule {
    uint32_t categoryRank;
    uint32_t partnerRank;
    uint32_t titleRank;
    uint32_t risk;
    uint32_t category;
    uint32_t partner;
    uint32_t monograph;

    auto Key() const { return std::tie(categoryRank, partnerRank, titleRank); }
    auto Order() const { return std::tie(categoryRank, partnerRank, titleRank, risk, monograph, category, partner); }
};

// What the diff reads of one file: the names of its categories, the titles
// and texts of its monographs, the items of each category and the rules.
class FileIndex {
public:
    explicit FileIndex(const DatabaseView& view) : view_(view)
    {
        const DatabaseHeader* header = view.Header();
        if (!header)
            return;
        const auto categories = view.Table<CategoryRecord>(header->categoryTableOffset, header->categoryCount);
        for (uint32_t c = 0; c < categories.size(); ++c)
            categoryNames_.push_back(Utf8(view.CategoryNameBytes(c)));
        const auto monographs = view.Table<MonographRecord>(header->monographTableOffset, header->monographCount);
        for (uint32_t m = 0; m < monographs.size(); ++m) {
            const char* text = view.MonographTextBytes(m);
            titles_.push_back(MonographTitle(text, m));
            texts_.emplace_back(text ? text : "");
        }
        GatherCategoryItems();
    }

    const std::vector<std::string>& CategoryNames() const { return categoryNames_; }
    const std::vector<std::string>& Titles() const { return titles_; }
    const std::vector<std::string_view>& Texts() const { return texts_; }

    // Every rule whose category, partner and monograph exist, ranked and in
    // order. Categories are taken in the order of their ranks, and only the
    // rules of one rank are sorted among themselves: many short sorts.
    std::vector<Rule> RankedRules(const std::vector<uint32_t>& categoryRanks, const std::vector<uint32_t>& titleRanks) const
    {
        std::vector<uint32_t> byRank(categoryNames_.size());
        for (uint32_t c = 0; c < byRank.size(); ++c)
            byRank[c] = c;
        std::sort(byRank.begin(), byRank.end(), [&](uint32_t a, uint32_t b) {
            return std::tie(categoryRanks[a], a) < std::tie(categoryRanks[b], b);
        });
        std::vector<Rule> rules;
        if (const DatabaseHeader* header = view_.Header())
            rules.reserve(view_.Table<InteractionEntry>(header->entryTableOffset, header->entryCount).size());
        for (size_t first = 0; first < byRank.size();) {
            const size_t start = rules.size();
            size_t end = first;
            for (; end < byRank.size() && categoryRanks[byRank[end]] == categoryRanks[byRank[first]]; ++end) {
                const uint32_t c = byRank[end];
                for (const InteractionEntry& entry : view_.CategoryEntries(*view_.CategoryRecordAt(c))) {
                    if (entry.partnerCategory >= categoryNames_.size() || entry.monographNumber >= titles_.size())
                        continue;
                    rules.push_back({categoryRanks[c], categoryRanks[entry.partnerCategory],
                                     titleRanks[entry.monographNumber], entry.risk, c, entry.partnerCategory,
                                     entry.monographNumber});
                }
            }
            std::sort(rules.begin() + static_cast<ptrdiff_t>(start), rules.end(),
                      [](const Rule& a, const Rule& b) { return a.Order() < b.Order(); });
            first = end;
        }
        return rules;
    }

    // The rule as the diff reports it, with the items of both its categories.
    DiffRule Describe(const Rule& rule) const
    {
        DiffRule out;
        out.category = categoryNames_[rule.category];
        out.partner = categoryNames_[rule.partner];
        out.monograph = titles_[rule.monograph];
        out.risk = out.oldRisk = rule.risk;
        const uint32_t sides[2] = {rule.category, rule.partner};
        for (int side = 0; side < 2; ++side) {
            const uint32_t first = itemsStart_[sides[side]];
            const uint32_t end = itemsEnd_[sides[side]];
            out.itemCounts[side] = end - first;
            for (uint32_t at = first; at < end && out.items[side].size() < kRuleItemsShown; ++at)
                out.items[side].push_back(Utf8(view_.ItemNameBytes(categoryItems_[at])));
        }
        return out;
    }

private:
    // Each category's items in index order, each once: items whose entity
    // belongs to it, laid out category after category.
    void GatherCategoryItems()
    {
        const uint32_t categories = static_cast<uint32_t>(categoryNames_.size());
        const uint32_t items = view_.ItemCount();
        const auto eachMembership = [&](auto&& take) {
            for (uint32_t item = 0; item < items; ++item) {
                const EntityRecord* entity = view_.EntityRecordAt(view_.ItemRecordAt(item)->entityNumber);
                if (!entity)
                    continue;
                for (const uint32_t category : view_.EntityCategories(*entity))
                    if (category < categories)
                        take(category, item);
            }
        };
        std::vector<uint32_t> counts(categories, 0);
        eachMembership([&](uint32_t category, uint32_t) { ++counts[category]; });
        itemsStart_.assign(categories, 0);
        uint32_t total = 0;
        for (uint32_t c = 0; c < categories; ++c) {
            itemsStart_[c] = total;
            total += counts[c];
        }
        itemsEnd_ = itemsStart_;
        categoryItems_.assign(total, 0);
        // An entity may name a category twice: its items are taken once.
        eachMembership([&](uint32_t category, uint32_t item) {
            uint32_t& end = itemsEnd_[category];
            if (end == itemsStart_[category] || categoryItems_[end - 1] != item)
                categoryItems_[end++] = item;
        });
    }

    const DatabaseView& view_;
    std::vector<std::string> categoryNames_;
    std::vector<std::string> titles_;
    std::vector<std::string_view> texts_;  // Windows-1252, in the file
    std::vector<uint32_t> itemsStart_;
    std::vector<uint32_t> itemsEnd_;
    std::vector<uint32_t> categoryItems_;
};

// Ranks for both lists' texts in the order of less, equal texts equal ranks:
// texts of the two files are then compared by their ranks alone.
template <class Text, class Less>
void RankTogether(const std::vector<Text>& first, const std::vector<Text>& second, Less textLess,
                  std::vector<uint32_t>& firstRanks, std::vector<uint32_t>& secondRanks)
{
    std::vector<const Text*> all;
    all.reserve(first.size() + second.size());
    for (const auto* texts : {&first, &second})
        for (const Text& text : *texts)
            all.push_back(&text);
    const auto less = [&](const Text* a, const Text* b) { return textLess(*a, *b); };
    std::sort(all.begin(), all.end(), less);
    all.erase(std::unique(all.begin(), all.end(), [](const Text* a, const Text* b) { return *a == *b; }), all.end());
    const auto rank = [&](const std::vector<Text>& texts, std::vector<uint32_t>& ranks) {
        ranks.clear();
        for (const Text& text : texts)
            ranks.push_back(static_cast<uint32_t>(std::lower_bound(all.begin(), all.end(), &text, less) - all.begin()));
    };
    rank(first, firstRanks);
    rank(second, secondRanks);
}

// The item's generic equivalent by name (by code when no item has it); none when it is its own.
std::optional<std::string> GenericOf(const DatabaseView& view, uint32_t item)
{
    const ItemRecord* record = view.ItemRecordAt(item);
    if (std::memcmp(record->code, record->genericCode, kCodeSize) == 0)
        return std::nullopt;
    uint32_t generic = 0;
    if (view.FindGenericEquivalent(item, &generic))
        return Utf8(view.ItemNameBytes(generic));
    return CodeText(record->genericCode);
}

// The items in the order of their codes; items that share a code (which a sound file cannot hold) by number.
std::vector<uint32_t> ItemsByCode(const DatabaseView& view)
{
    std::vector<uint32_t> items(view.ItemCount());
    for (uint32_t i = 0; i < items.size(); ++i)
        items[i] = i;
    std::stable_sort(items.begin(), items.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(view.ItemRecordAt(a)->code, view.ItemRecordAt(b)->code, kCodeSize) < 0;
    });
    return items;
}

void DiffItems(const DatabaseView& older, const DatabaseView& newer, DatabaseDiff& diff)
{
    const std::vector<uint32_t> olderItems = ItemsByCode(older);
    const std::vector<uint32_t> newerItems = ItemsByCode(newer);
    std::vector<uint32_t> removed, added;
    std::vector<std::pair<uint32_t, uint32_t>> kept;  // newer item, older item
    size_t o = 0, n = 0;
    while (o < olderItems.size() || n < newerItems.size()) {
        const int order = o == olderItems.size() ? 1
                          : n == newerItems.size()
                              ? -1
                              : std::memcmp(older.ItemRecordAt(olderItems[o])->code,
                                            newer.ItemRecordAt(newerItems[n])->code, kCodeSize);
        if (order < 0)
            removed.push_back(olderItems[o++]);
        else if (order > 0)
            added.push_back(newerItems[n++]);
        else
            kept.emplace_back(newerItems[n++], olderItems[o++]);
    }
    std::sort(removed.begin(), removed.end());
    std::sort(added.begin(), added.end());
    std::sort(kept.begin(), kept.end());
    const auto item = [](const DatabaseView& view, uint32_t number) {
        return DiffItem{CodeText(view.ItemRecordAt(number)->code), Utf8(view.ItemNameBytes(number))};
    };
    for (const uint32_t number : removed)
        diff.removedItems.push_back(item(older, number));
    for (const uint32_t number : added)
        diff.addedItems.push_back(item(newer, number));
    for (const auto& [newNumber, oldNumber] : kept) {
        const char* oldName = older.ItemNameBytes(oldNumber);
        const char* newName = newer.ItemNameBytes(newNumber);
        const DiffItem now = item(newer, newNumber);
        if (std::strcmp(oldName ? oldName : "", newName ? newName : "") != 0)
            diff.renamedItems.push_back({now.code, Utf8(oldName), now.name});
        if (std::memcmp(older.ItemRecordAt(oldNumber)->genericCode, newer.ItemRecordAt(newNumber)->genericCode,
                        kCodeSize) != 0)
            diff.genericChanges.push_back(
                {now.code, now.name, GenericOf(older, oldNumber), GenericOf(newer, newNumber)});
    }
}

// Rules matched in groups of one category, partner and title: first those at
// the same rating, then the rest of each side in order of rating, as
// re-rated; what is left of either side is removed or added.
void DiffRules(const FileIndex& older, const FileIndex& newer, DatabaseDiff& diff)
{
    std::vector<uint32_t> olderCategoryRanks, newerCategoryRanks, olderTitleRanks, newerTitleRanks;
    std::vector<uint32_t> olderTextRanks, newerTextRanks;
    RankTogether(older.CategoryNames(), newer.CategoryNames(), NameLess, olderCategoryRanks, newerCategoryRanks);
    RankTogether(older.Titles(), newer.Titles(), NameLess, olderTitleRanks, newerTitleRanks);
    RankTogether(older.Texts(), newer.Texts(), std::less<std::string_view>(), olderTextRanks, newerTextRanks);
    const std::vector<Rule> olderRules = older.RankedRules(olderCategoryRanks, olderTitleRanks);
    const std::vector<Rule> newerRules = newer.RankedRules(newerCategoryRanks, newerTitleRanks);

    const auto matched = [&](const Rule& was, const Rule& is) {
        if (was.risk != is.risk) {
            DiffRule rule = newer.Describe(is);
            rule.oldRisk = was.risk;
            diff.reratedRules.push_back(std::move(rule));
        }
        if (olderTextRanks[was.monograph] != newerTextRanks[is.monograph]) {
            DiffRule rule = newer.Describe(is);
            rule.oldRisk = was.risk;
            diff.monographChangedRules.push_back(std::move(rule));
        }
    };
    std::vector<const Rule*> olderLeft, newerLeft;
    size_t o = 0, n = 0;
    while (o < olderRules.size() || n < newerRules.size()) {
        const bool olderFirst = n == newerRules.size() ||
                                (o < olderRules.size() && olderRules[o].Key() < newerRules[n].Key());
        const bool newerFirst = o == olderRules.size() ||
                                (n < newerRules.size() && newerRules[n].Key() < olderRules[o].Key());
        size_t oEnd = o, nEnd = n;
        if (!newerFirst)
            while (oEnd < olderRules.size() && olderRules[oEnd].Key() == olderRules[o].Key())
                ++oEnd;
        if (!olderFirst)
            while (nEnd < newerRules.size() && newerRules[nEnd].Key() == newerRules[n].Key())
                ++nEnd;
        olderLeft.clear();
        newerLeft.clear();
        while (o < oEnd && n < nEnd) {
            if (olderRules[o].risk == newerRules[n].risk)
                matched(olderRules[o++], newerRules[n++]);
            else if (olderRules[o].risk < newerRules[n].risk)
                olderLeft.push_back(&olderRules[o++]);
            else
                newerLeft.push_back(&newerRules[n++]);
        }
        for (; o < oEnd; ++o)
            olderLeft.push_back(&olderRules[o]);
        for (; n < nEnd; ++n)
            newerLeft.push_back(&newerRules[n]);
        const size_t paired = std::min(olderLeft.size(), newerLeft.size());
        for (size_t i = 0; i < paired; ++i)
            matched(*olderLeft[i], *newerLeft[i]);
        for (size_t i = paired; i < olderLeft.size(); ++i)
            diff.removedRules.push_back(older.Describe(*olderLeft[i]));
        for (size_t i = paired; i < newerLeft.size(); ++i)
            diff.addedRules.push_back(newer.Describe(*newerLeft[i]));
    }
}

}  // namespace

bool DatabaseDiff::Empty() const
{
    return addedItems.empty() && removedItems.empty() && renamedItems.empty() && genericChanges.empty() &&
           addedRules.empty() && removedRules.empty() && reratedRules.empty() && monographChangedRules.empty();
}

DatabaseDiff DiffDatabases(const DatabaseView& older, const DatabaseView& newer)
{
    DatabaseDiff diff;
    DiffItems(older, newer, diff);
    DiffRules(FileIndex(older), FileIndex(newer), diff);
    return diff;
}
