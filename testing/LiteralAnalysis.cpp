/*
 * Computes the interaction rows by brute force. Gather first collects two sorted lists for each
 * selected item: its own categories, and the entries of those categories, each naming a partner
 * category. The analysis then looks for items whose entries name a category of the current item,
 * drops the excluded matches and writes one section per item. Sorting and the removal of
 * duplicates both happen in the list's Insert.
 */
#include "testing/LiteralAnalysis.h"

#include <cstring>

namespace {

struct Node {
    uint32_t a, b, c;
    Node* next;
};

struct LinkedEntryList {
    Node* head = nullptr;
    uint32_t count = 0;

    ~LinkedEntryList() { Clear(); }

    // Keeps the list ordered by a, then c, then b, and drops exact duplicates. The three loops
    // narrow the place one key at a time: with (5, 2, 1) and (5, 1, 2) present as (a, b, c),
    // inserting (5, 3, 1) passes the first and stops before the second.
    void Insert(uint32_t a, uint32_t b, uint32_t c)
    {
        Node** link = &head;
        while (*link && (*link)->a < a)
            link = &(*link)->next;
        while (*link && (*link)->a == a && (*link)->c < c)
            link = &(*link)->next;
        while (*link && (*link)->a == a && (*link)->c == c && (*link)->b < b)
            link = &(*link)->next;
        if (*link && (*link)->a == a && (*link)->b == b && (*link)->c == c)
            return;
        *link = new Node{a, b, c, *link};
        ++count;
    }

    void Clear()
    {
        while (head) {
            Node* next = head->next;
            delete head;
            head = next;
        }
        count = 0;
    }
};

void Gather(const DatabaseView& database, uint32_t item, LinkedEntryList* categories, LinkedEntryList& entries)
{
    const ItemRecord* record = database.ItemRecordAt(item);
    if (!record || record->riskLevel >= kRiskNone)
        return;
    const EntityRecord* entity = database.EntityRecordAt(record->entityNumber);
    if (!entity)
        return;
    for (const uint32_t k : database.EntityCategories(*entity)) {
        // Inserted before the category's record is looked up, so a category without a record can
        // still be matched by a partner's entries.
        if (categories)
            categories->Insert(k, 0, 0);
        const CategoryRecord* category = database.CategoryRecordAt(k);
        if (!category)
            continue;
        for (const InteractionEntry& e : database.CategoryEntries(*category)) {
            bool excluded = false;
            if (const MonographRecord* m = database.MonographRecordAt(e.monographNumber)) {
                for (const uint32_t value : database.MonographExclusions(*m)) {
                    if (value == record->entityNumber)
                        excluded = true;
                    // The early stop relies on the exclusions being in ascending order.
                    if (value >= record->entityNumber)
                        break;
                }
            }
            if (!excluded)
                entries.Insert(e.partnerCategory, e.monographNumber, e.risk);
        }
    }
}

struct Working {
    uint32_t item;
    LinkedEntryList categories;
    LinkedEntryList entries;
    Working* next;
};

// Tells whether monograph m is ruled out for this pair. Only ia is checked against the monograph's
// single exclusions, because Gather has already applied them to ib when it collected the entries.
bool Excluded(const DatabaseView& database, const ItemRecord& ia, const ItemRecord& ib, uint32_t m)
{
    if (std::memcmp(ia.genericCode, ib.genericCode, kCodeSize) == 0)
        return true;
    const MonographRecord* monograph = database.MonographRecordAt(m);
    if (!monograph)
        return false;
    bool excluded = false;
    for (const uint32_t value : database.MonographExclusions(*monograph))
        if (value == ia.entityNumber)
            excluded = true;
    if (excluded)
        return true;
    // Excluded pairs are stored with the lower entity first, so entities 9 and 4 are looked up as
    // 4 and 9.
    const uint32_t low = ia.entityNumber < ib.entityNumber ? ia.entityNumber : ib.entityNumber;
    const uint32_t high = ia.entityNumber < ib.entityNumber ? ib.entityNumber : ia.entityNumber;
    for (const ExcludedPair& pair : database.MonographExcludedPairs(*monograph))
        if (pair.lowEntity == low && pair.highEntity == high)
            return true;
    return false;
}

}  // namespace

void LiteralRunAnalysis(const DatabaseView& database, const SelectionSet& selection, std::vector<ResultRow>& rows)
{
    LiteralRunAnalysis(database, selection, selection, rows);
}

void LiteralRunAnalysis(const DatabaseView& database, const SelectionSet& selection, const SelectionSet& sections,
                        std::vector<ResultRow>& rows)
{
    Working* first = nullptr;
    // tail points at the link to fill next, which keeps the items in selection order.
    Working** tail = &first;
    for (uint32_t i = 0; i < selection.Count(); ++i) {
        *tail = new Working{selection.ItemAt(i), {}, {}, nullptr};
        Gather(database, (*tail)->item, &(*tail)->categories, (*tail)->entries);
        tail = &(*tail)->next;
    }
    // sections limits which items get a section; partners still come from the whole selection.
    for (Working* a = first; a; a = a->next) {
        if (!sections.Contains(a->item))
            continue;
        LinkedEntryList pairs;
        const ItemRecord* ia = database.ItemRecordAt(a->item);
        for (Node* x = a->categories.head; x; x = x->next) {
            for (Working* b = first; b; b = b->next) {
                if (b == a)
                    continue;
                // A missing record leaves both of an item's lists empty, so ia and ib are
                // dereferenced below only when their records were found.
                const ItemRecord* ib = database.ItemRecordAt(b->item);
                for (Node* t = b->entries.head; t; t = t->next)
                    if (t->a == x->a && !Excluded(database, *ia, *ib, t->b))
                        pairs.Insert(b->item, t->b, t->c);
            }
        }
        // Each section has a header row, then either one row saying there are no interactions or
        // the matches by partner item, risk and monograph. A monograph reached at the same risk
        // through two categories gives one row, since Insert drops the repeat.
        rows.push_back({a->item, kRowHeader, 0});
        if (!pairs.head)
            rows.push_back({0, kRowNoInteractions, 0});
        for (Node* p = pairs.head; p; p = p->next)
            rows.push_back({p->a, p->c, p->b});
    }
    while (first) {
        Working* next = first->next;
        delete first;
        first = next;
    }
}

uint32_t LiteralGatherItemInteractions(const DatabaseView& database, uint32_t item)
{
    LinkedEntryList categories, entries;
    Gather(database, item, &categories, entries);
    // Duplicates were dropped on insertion, so this counts distinct combinations of partner
    // category, monograph and risk.
    return entries.count;
}
