// Checking a database file, and reading a sound one back into its source.
#include "tools/dbwriter/DatabaseWriter.h"

#include "database/DatabaseView.h"
#include "database/Dates.h"
#include "protocol/Windows1252.h"

#include <cstring>
#include <unordered_set>

// A code that fills its 8 bytes has no NUL after it, so the length is bounded by kCodeSize instead
// of relying on a terminator.
std::string CodeText(const uint8_t code[kCodeSize])
{
    const char* text = reinterpret_cast<const char*>(code);
    return Windows1252ToUtf8(std::string_view(text, strnlen(text, kCodeSize)));
}

namespace {

// Accepts a code of 1 to 8 bytes whose remaining bytes are zero; an all-zero code has length 0 and
// fails. The padding matters because codes are compared over their full size with memcmp, where
// stray bytes after the NUL would make equal texts differ.
bool CodeIsPadded(const uint8_t code[kCodeSize])
{
    const size_t length = strnlen(reinterpret_cast<const char*>(code), kCodeSize);
    for (size_t i = length; i < kCodeSize; ++i)
        if (code[i] != 0)
            return false;
    return length > 0;
}

// The file's tables whole, as the header gives their offsets and counts; each
// empty when it does not lie within the file.
struct Tables {
    // The spans point into the file's bytes and own nothing, so they must not outlive the buffer
    // that the view was made from.
    std::span<const CodeIndexEntry> codes;
    std::span<const ItemRecord> items;
    std::span<const EntityRecord> entities;
    std::span<const uint32_t> categoryRefs;
    std::span<const CategoryRecord> categories;
    std::span<const InteractionEntry> entries;
    std::span<const MonographRecord> monographs;
    std::span<const uint32_t> exclusions;
    std::span<const ExcludedPair> excludedPairs;
    std::span<const uint8_t> itemNames;
    std::span<const uint8_t> categoryNames;
    std::span<const uint8_t> monographTexts;
};

Tables ReadTables(const DatabaseView& view, const DatabaseHeader& h, std::vector<std::string>& faults)
{
    Tables t;
    // The record type is deduced from the span passed in, with its const removed for the call to
    // Table. An empty span is a fault just when the header counts records: a table with count 0 is
    // legitimately empty.
    auto table = [&](auto& span, uint32_t offset, uint32_t count, const char* name) {
        using T = typename std::remove_reference_t<decltype(span)>::element_type;
        span = view.Table<std::remove_const_t<T>>(offset, count);
        if (span.empty() && count > 0)
            faults.push_back(std::string("header: the ") + name + " (offset " + std::to_string(offset) + ", " +
                             std::to_string(count) + " records) does not lie within the file of " +
                             std::to_string(view.Bytes().size()) + " bytes");
    };
    table(t.codes, h.codeIndexOffset, h.codeIndexCount, "code index");
    table(t.items, h.itemTableOffset, h.itemCount, "item table");
    table(t.entities, h.entityTableOffset, h.entityCount, "entity table");
    table(t.categoryRefs, h.categoryRefOffset, h.categoryRefCount, "category reference list");
    table(t.categories, h.categoryTableOffset, h.categoryCount, "category table");
    table(t.entries, h.entryTableOffset, h.entryCount, "interaction entry table");
    table(t.monographs, h.monographTableOffset, h.monographCount, "monograph table");
    table(t.exclusions, h.exclusionOffset, h.exclusionCount, "exclusion list");
    table(t.excludedPairs, h.excludedPairOffset, h.excludedPairCount, "excluded pair list");
    table(t.itemNames, h.itemNameAreaOffset, h.itemNameAreaSize, "item name area");
    table(t.categoryNames, h.categoryNameAreaOffset, h.categoryNameAreaSize, "category name area");
    table(t.monographTexts, h.monographTextAreaOffset, h.monographTextAreaSize, "monograph text area");
    return t;
}

// Compares count with the room left after first, so no sum is formed that could wrap. With size
// 10, first 8 and count 3 fails because 3 exceeds 2, while first 10 and count 0 passes as an empty
// range at the end.
bool InRange(uint64_t first, uint64_t count, size_t size)
{
    return first <= size && count <= size - first;
}

// Gathers faults instead of stopping at the first. Numbers and ranges are tested before they are
// used as indexes, so a damaged file is reported without reading outside its tables. ReadDatabase
// relies on these tests and repeats none of them.
void CheckTables(const Tables& t, std::vector<std::string>& faults)
{
    auto fault = [&](const std::string& where, const std::string& what) { faults.push_back(where + ": " + what); };

    if (t.items.empty())
        fault("header", "the item table holds no item");
    const char* previous = nullptr;
    for (size_t i = 0; i < t.items.size(); ++i) {
        const ItemRecord& item = t.items[i];
        const std::string where = "item " + std::to_string(i);
        const char* name = TextIn(t.itemNames, item.nameOffset);
        // Equal names are accepted, since several items may share one; a name that sorts below its
        // predecessor is a fault.
        if (!name)
            fault(where, "name offset " + std::to_string(item.nameOffset) + " is not a text of the item name area");
        else if (previous && CompareItemNames(previous, name) > 0)
            fault(where, "\"" + Windows1252ToUtf8(name) + "\" sorts before the item above it");
        // A bad offset leaves the last readable name in place, so the order is still checked
        // across the gap.
        previous = name ? name : previous;
        if (!CodeIsPadded(item.code) || !CodeIsPadded(item.genericCode))
            fault(where, "a code is empty or has bytes after its first NUL");
        if (item.entityNumber >= t.entities.size())
            fault(where, "entity " + std::to_string(item.entityNumber) + " does not exist");
    }

    for (size_t i = 0; i < t.codes.size(); ++i) {
        const CodeIndexEntry& entry = t.codes[i];
        const std::string where = "code index entry " + std::to_string(i);
        // Equality is a fault too, so the index is strictly ascending and no code can occur twice
        // in it.
        if (i > 0 && std::memcmp(t.codes[i - 1].code, entry.code, kCodeSize) >= 0)
            fault(where, "code \"" + CodeText(entry.code) + "\" is not above the one before it");
        // The item number must pass this test before the next branch uses it as an index into the
        // items.
        if (entry.itemNumber >= t.items.size())
            fault(where, "item " + std::to_string(entry.itemNumber) + " does not exist");
        else if (std::memcmp(t.items[entry.itemNumber].code, entry.code, kCodeSize) != 0)
            fault(where, "code \"" + CodeText(entry.code) + "\" is not the code of item " +
                             std::to_string(entry.itemNumber));
    }

    for (size_t e = 0; e < t.entities.size(); ++e) {
        const EntityRecord& entity = t.entities[e];
        const std::string where = "entity " + std::to_string(e);
        // The range is tested as a whole first; without the continue, the loop below would index
        // past the reference list.
        if (!InRange(entity.firstCategoryRef, entity.categoryCount, t.categoryRefs.size())) {
            fault(where, "its categories lie outside the category reference list");
            continue;
        }
        for (uint32_t r = 0; r < entity.categoryCount; ++r)
            if (t.categoryRefs[entity.firstCategoryRef + r] >= t.categories.size())
                fault(where, "category " + std::to_string(t.categoryRefs[entity.firstCategoryRef + r]) +
                                 " does not exist");
    }

    for (size_t c = 0; c < t.categories.size(); ++c) {
        const CategoryRecord& category = t.categories[c];
        const std::string where = "category " + std::to_string(c);
        if (!TextIn(t.categoryNames, category.nameOffset))
            fault(where, "name offset " + std::to_string(category.nameOffset) +
                             " is not a text of the category name area");
        if (!InRange(category.firstEntry, category.entryCount, t.entries.size())) {
            fault(where, "its entries lie outside the interaction entry table");
            continue;
        }
        // Both references and the risk are tested separately, so one entry can yield three faults.
        for (uint32_t i = 0; i < category.entryCount; ++i) {
            const InteractionEntry& entry = t.entries[category.firstEntry + i];
            if (entry.partnerCategory >= t.categories.size())
                fault(where, "partner category " + std::to_string(entry.partnerCategory) + " does not exist");
            if (entry.monographNumber >= t.monographs.size())
                fault(where, "monograph " + std::to_string(entry.monographNumber) + " does not exist");
            if (entry.risk > kRiskA)
                fault(where, "risk code " + std::to_string(entry.risk) + " is not a rating (0 to 5)");
        }
    }

    for (size_t m = 0; m < t.monographs.size(); ++m) {
        const MonographRecord& monograph = t.monographs[m];
        const std::string where = "monograph " + std::to_string(m);
        if (!TextIn(t.monographTexts, monograph.textOffset))
            fault(where, "text offset " + std::to_string(monograph.textOffset) +
                             " is not a text of the monograph text area");
        // A bad exclusion range skips just the exclusions; the pairs have a range of their own and
        // are still checked below.
        if (!InRange(monograph.firstExclusion, monograph.exclusionCount, t.exclusions.size())) {
            fault(where, "its exclusions lie outside the exclusion list");
        } else {
            for (uint32_t i = 0; i < monograph.exclusionCount; ++i) {
                const uint32_t entity = t.exclusions[monograph.firstExclusion + i];
                if (entity >= t.entities.size())
                    fault(where, "excluded entity " + std::to_string(entity) + " does not exist");
                // Compares with the entry before it within this monograph's range, so 2, 5, 5 is a
                // fault at the second 5. The first entry has no predecessor here: the one before
                // it in the list may belong to another monograph.
                if (i > 0 && t.exclusions[monograph.firstExclusion + i - 1] >= entity)
                    fault(where, "excluded entities are not in ascending order");
            }
        }
        if (!InRange(monograph.firstPair, monograph.pairCount, t.excludedPairs.size())) {
            fault(where, "its excluded pairs lie outside the excluded pair list");
            continue;
        }
        for (uint32_t i = 0; i < monograph.pairCount; ++i) {
            const ExcludedPair& pair = t.excludedPairs[monograph.firstPair + i];
            // Equal numbers pass; what counts is that a pair has one stored form, smaller entity
            // first, as BuildDatabase writes it.
            if (pair.lowEntity > pair.highEntity)
                fault(where, "an excluded pair has its larger entity first");
            if (pair.highEntity >= t.entities.size() || pair.lowEntity >= t.entities.size())
                fault(where, "an excluded pair names an entity that does not exist");
        }
    }
}

}  // namespace

// Returns an empty list for a sound file. A file too short for a header ends the check at once, as
// there are no offsets to follow.
std::vector<std::string> CheckDatabase(std::span<const uint8_t> file)
{
    std::vector<std::string> faults;
    const DatabaseView view(file);
    const DatabaseHeader* header = view.Header();
    if (!header) {
        faults.push_back("header: the file of " + std::to_string(file.size()) + " bytes is shorter than a header (" +
                         std::to_string(sizeof(DatabaseHeader)) + " bytes)");
        return faults;
    }
    // ReadTables runs first, being an argument, so faults of whole tables precede those of
    // records. A table outside the file is checked as an empty one, which means that references
    // into it are then reported as well.
    CheckTables(ReadTables(view, *header, faults), faults);
    return faults;
}

bool IsSoundDatabase(std::span<const uint8_t> file, std::string& error)
{
    const std::vector<std::string> faults = CheckDatabase(file);
    if (faults.empty())
        return true;
    // The first fault is quoted because later ones may merely follow from it, such as references
    // into a table that could not be read.
    error = "the file is not sound (" + std::to_string(faults.size()) + " faults; the first: " + faults.front() + ")";
    return false;
}

// Fills the source from a file that has passed the check. The result is emptied first, so an
// unsound file leaves it empty; a repeated category name is found later, when the date and items
// are already filled in.
bool ReadDatabase(std::span<const uint8_t> file, DatabaseSource& source, std::string& error)
{
    source = {};
    if (!IsSoundDatabase(file, error))
        return false;
    const DatabaseView view(file);
    // The header pointer cannot be null here, because CheckDatabase reports a missing header as a
    // fault.
    const DatabaseHeader& header = *view.Header();
    // ReadTables needs a list for its faults, but the same call found none during the check, so
    // this one stays empty.
    std::vector<std::string> unused;
    const Tables t = ReadTables(view, header, unused);

    source.updated = FormatDate(header.lastUpdateDay);
    for (const ItemRecord& item : t.items) {
        SourceItem out;
        out.name = Windows1252ToUtf8(TextIn(t.itemNames, item.nameOffset));
        out.code = CodeText(item.code);
        // A code equal to the item's own is left out: an empty generic means the same, and
        // BuildDatabase turns it back into the item's code.
        if (std::memcmp(item.code, item.genericCode, kCodeSize) != 0)
            out.generic = CodeText(item.genericCode);
        out.entity = EntityId(item.entityNumber);
        // The stored level is always given explicitly, so a rebuild keeps it instead of deriving
        // it again from the interactions.
        out.risk = item.riskLevel;
        source.items.push_back(std::move(out));
    }

    // Categories are referred to by name in a source, so two with the same name could not be told
    // apart. The names are compared as UTF-8, the form in which the source will hold them.
    std::unordered_set<std::string> categoryNames;
    for (const CategoryRecord& category : t.categories) {
        const std::string name = Windows1252ToUtf8(TextIn(t.categoryNames, category.nameOffset));
        if (!categoryNames.insert(name).second) {
            error = "category \"" + name + "\" is named twice; a source names each category once";
            return false;
        }
    }
    for (const CategoryRecord& category : t.categories) {
        SourceCategory out;
        // Names come from the file's table, not from source.categories, since an entry's partner
        // may be a category further down that has not been added yet.
        out.name = Windows1252ToUtf8(TextIn(t.categoryNames, category.nameOffset));
        for (const InteractionEntry& entry : t.entries.subspan(category.firstEntry, category.entryCount))
            out.interactions.push_back(
                {Windows1252ToUtf8(TextIn(t.categoryNames, t.categories[entry.partnerCategory].nameOffset)),
                 MonographId(entry.monographNumber), entry.risk});
        source.categories.push_back(std::move(out));
    }

    // Must follow the categories loop, because the names are taken from the finished
    // source.categories by category number. The entity's id is made from its position, matching
    // the ids given to items above.
    for (uint32_t e = 0; e < t.entities.size(); ++e) {
        SourceEntity out{EntityId(e), {}};
        for (const uint32_t category : t.categoryRefs.subspan(t.entities[e].firstCategoryRef, t.entities[e].categoryCount))
            out.categories.push_back(source.categories[category].name);
        source.entities.push_back(std::move(out));
    }

    for (uint32_t m = 0; m < t.monographs.size(); ++m) {
        const MonographRecord& monograph = t.monographs[m];
        SourceMonograph out;
        out.id = MonographId(m);
        out.text = Windows1252ToUtf8(TextIn(t.monographTexts, monograph.textOffset));
        // The stored order is kept, and it is ascending as the check requires, so BuildDatabase
        // will accept the list again.
        for (const uint32_t entity : t.exclusions.subspan(monograph.firstExclusion, monograph.exclusionCount))
            out.excludedEntities.push_back(EntityId(entity));
        for (const ExcludedPair& pair : t.excludedPairs.subspan(monograph.firstPair, monograph.pairCount))
            out.excludedPairs.emplace_back(EntityId(pair.lowEntity), EntityId(pair.highEntity));
        source.monographs.push_back(std::move(out));
    }
    return true;
}
