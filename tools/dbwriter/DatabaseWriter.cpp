/*
 * Lays out a database file from its readable source. BuildDatabase first maps entity, category and
 * monograph names to their positions, then resolves references into record tables and packed text
 * areas, and sorts the items last. FileLayout appends the finished tables after space kept for the
 * header, which is copied in once the offsets are known. Source errors are found before layout
 * starts, so a failed build leaves the file empty.
 */
#include "tools/dbwriter/DatabaseWriter.h"

#include "database/Dates.h"
#include "database/RecordLayout.h"
#include "protocol/Windows1252.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

constexpr uint32_t kSignature = 0x42444951;  // "QIDB"
constexpr uint32_t kFormatVersion = 1;

// Index of each name in a list, rejecting empty and repeated names.
bool IndexNames(const std::vector<std::string>& names, const char* list, std::unordered_map<std::string, uint32_t>& index,
                std::string& error)
{
    // The position in the list becomes the number stored in the records, and it also appears in
    // messages, such as "entities[2]" for the third entity.
    for (uint32_t i = 0; i < names.size(); ++i) {
        const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
        if (names[i].empty()) {
            error = where + ": empty name";
            return false;
        }
        if (!index.emplace(names[i], i).second) {
            error = where + ": \"" + names[i] + "\" is given twice";
            return false;
        }
    }
    return true;
}

// On failure number keeps its old value and error tells which entry held the unknown name; callers
// stop there.
bool Lookup(const std::unordered_map<std::string, uint32_t>& index, const std::string& name, const char* kind,
            const std::string& where, uint32_t& number, std::string& error)
{
    const auto found = index.find(name);
    if (found == index.end()) {
        error = where + ": unknown " + kind + " \"" + name + "\"";
        return false;
    }
    number = found->second;
    return true;
}

// A character that the code page lacks is an error here, not replaced, so no text is altered
// silently on its way into the file.
bool Encode(const std::string& text, const std::string& where, std::string& out, std::string& error)
{
    std::string fault;
    if (Utf8ToWindows1252(text, Unmappable::Fail, out, fault))
        return true;
    error = where + ": " + fault;
    return false;
}

// The zero initialisation provides the padding: EncodeCode copies just the bytes of the text, and
// the rest must be zero for comparisons over the full size.
struct Code {
    uint8_t bytes[kCodeSize] = {};
};

// Expects a fresh Code, since bytes beyond the text are not cleared here.
bool EncodeCode(const std::string& text, const std::string& where, Code& code, std::string& error)
{
    std::string bytes;
    if (!Encode(text, where, bytes, error))
        return false;
    // The limit applies to the encoded bytes, not to the UTF-8 text: an "é" takes two bytes in
    // UTF-8 but one in Windows-1252. Exactly 8 bytes is allowed and leaves no room for a NUL.
    if (bytes.empty() || bytes.size() > kCodeSize) {
        error = where + ": code \"" + text + "\" must be 1 to 8 bytes long";
        return false;
    }
    std::memcpy(code.bytes, bytes.data(), bytes.size());
    return true;
}

// A table of fixed-size records, or a text area, appended to the file being laid out.
class FileLayout {
public:
    // Discards what the vector held and reserves zeroed room for the header, so that the first
    // table's offset already lies behind it.
    explicit FileLayout(std::vector<uint8_t>& file) : file_(file) { file_.assign(sizeof(DatabaseHeader), 0); }

    // Copies the records as they lie in memory, so their layout in the program is their layout in
    // the file.
    template <class T>
    uint32_t Table(const std::vector<T>& records)
    {
        return Append(records.data(), records.size() * sizeof(T));
    }

    // Returns the offset at which the bytes begin, aligned to 4. An empty table gets an offset
    // too. When the end would pass the 32-bit limit, nothing is copied and 0 is returned; the flag
    // stays set, so the caller may test it once after the last append.
    uint32_t Append(const void* bytes, size_t size)
    {
        Align();
        // Kept in 64 bits so that the sum below cannot wrap before it is compared with the limit.
        const uint64_t offset = file_.size();
        if (offset + size > UINT32_MAX) {
            tooLarge_ = true;
            return 0;
        }
        file_.insert(file_.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        return static_cast<uint32_t>(offset);
    }

    bool TooLarge() const { return tooLarge_; }

    // Rounds the size up to a multiple of 4 with zero bytes: 61 becomes 64, and 64 stays 64
    // because 67 with its low two bits cleared is 64.
    void Align() { file_.resize((file_.size() + 3) & ~size_t{3}, 0); }

private:
    std::vector<uint8_t>& file_;
    bool tooLarge_ = false;
};

// NUL-terminated texts packed one after another.
struct TextArea {
    // Adding "ab" and then "c" gives offsets 0 and 3, as the NUL takes a byte. Equal texts are
    // stored again, not shared.
    std::string bytes;

    uint32_t Add(const std::string& text)
    {
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        bytes += text;
        bytes += '\0';
        return offset;
    }
};

}  // namespace

// The steps depend on their order: the name indexes come before the references, the interactions
// before the derived item risks, and the sort before item numbers are given out.
bool BuildDatabase(const DatabaseSource& source, std::vector<uint8_t>& file, std::string& error)
{
    file.clear();
    DatabaseHeader header = {};
    header.signature = kSignature;
    header.formatVersion = kFormatVersion;
    if (!ParseDate(source.updated, header.lastUpdateDay)) {
        error = "database: \"updated\" must be a date YYYY-MM-DD from 1970 on, not \"" + source.updated + "\"";
        return false;
    }
    if (source.items.empty()) {
        error = "database: there must be at least one item";
        return false;
    }

    // The three indexes are complete before a reference is resolved, so a category may name a
    // partner that stands later in the source. The list of names is reused and must be emptied
    // between them.
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> entityIndex, categoryIndex, monographIndex;
    names.clear();
    for (const SourceEntity& entity : source.entities)
        names.push_back(entity.id);
    if (!IndexNames(names, "entities", entityIndex, error))
        return false;
    names.clear();
    for (const SourceCategory& category : source.categories)
        names.push_back(category.name);
    if (!IndexNames(names, "categories", categoryIndex, error))
        return false;
    names.clear();
    for (const SourceMonograph& monograph : source.monographs)
        names.push_back(monograph.id);
    if (!IndexNames(names, "monographs", monographIndex, error))
        return false;

    std::vector<EntityRecord> entities;
    std::vector<uint32_t> categoryRefs;
    for (size_t e = 0; e < source.entities.size(); ++e) {
        const std::string where = "entities[" + std::to_string(e) + "] (\"" + source.entities[e].id + "\")";
        // Stores the count, then the start of the entity's run, taken before its references are
        // added. A first entity with 2 categories gets 2 and 0; the next with 1 category gets 1
        // and 2.
        entities.push_back({static_cast<uint32_t>(source.entities[e].categories.size()),
                            static_cast<uint32_t>(categoryRefs.size())});
        for (const std::string& name : source.entities[e].categories) {
            uint32_t category = 0;
            if (!Lookup(categoryIndex, name, "category", where, category, error))
                return false;
            categoryRefs.push_back(category);
        }
    }

    std::vector<CategoryRecord> categories;
    std::vector<InteractionEntry> entries;
    TextArea categoryNames;
    for (size_t c = 0; c < source.categories.size(); ++c) {
        const SourceCategory& category = source.categories[c];
        const std::string where = "categories[" + std::to_string(c) + "] (\"" + category.name + "\")";
        std::string name;
        if (!Encode(category.name, where, name, error))
            return false;
        // The start of the run is the number of entries so far, so this record must be made before
        // the loop below adds the category's own entries.
        categories.push_back({static_cast<uint32_t>(category.interactions.size()),
                              static_cast<uint32_t>(entries.size()), categoryNames.Add(name)});
        for (const SourceInteraction& interaction : category.interactions) {
            if (interaction.risk > kRiskA) {
                error = where + ": the risk of an interaction is X, D, C, B, A or 0, not " +
                        std::to_string(interaction.risk);
                return false;
            }
            // The two zeros are placeholders that the lookups fill in; the entry is added only
            // when both succeed.
            InteractionEntry entry = {0, 0, interaction.risk};
            if (!Lookup(categoryIndex, interaction.partner, "category", where, entry.partnerCategory, error) ||
                !Lookup(monographIndex, interaction.monograph, "monograph", where, entry.monographNumber, error))
                return false;
            entries.push_back(entry);
        }
    }

    std::vector<MonographRecord> monographs;
    std::vector<uint32_t> exclusions;
    std::vector<ExcludedPair> excludedPairs;
    TextArea monographTexts;
    for (size_t m = 0; m < source.monographs.size(); ++m) {
        const SourceMonograph& monograph = source.monographs[m];
        const std::string where = "monographs[" + std::to_string(m) + "] (\"" + monograph.id + "\")";
        std::string text;
        if (!Encode(monograph.text, where, text, error))
            return false;
        // Both starts are taken before this monograph's exclusions and pairs are appended, and the
        // order check below also uses firstExclusion.
        MonographRecord record = {static_cast<uint32_t>(monograph.excludedEntities.size()),
                                  static_cast<uint32_t>(exclusions.size()),
                                  static_cast<uint32_t>(monograph.excludedPairs.size()),
                                  static_cast<uint32_t>(excludedPairs.size()), monographTexts.Add(text)};
        for (const std::string& id : monograph.excludedEntities) {
            uint32_t entity = 0;
            if (!Lookup(entityIndex, id, "entity", where, entity, error))
                return false;
            // The size test tells whether this monograph has added an exclusion yet; without it,
            // its first one would be compared with the last of an earlier monograph. The order is
            // that of entity positions, not of the id texts, so E10 may follow E9.
            if (exclusions.size() > record.firstExclusion && exclusions.back() >= entity) {
                error = where + ": excluded entities must be listed in ascending entity order, without repeats (\"" +
                        id + "\" comes too late)";
                return false;
            }
            exclusions.push_back(entity);
        }
        for (const auto& [first, second] : monograph.excludedPairs) {
            uint32_t a = 0, b = 0;
            if (!Lookup(entityIndex, first, "entity", where, a, error) ||
                !Lookup(entityIndex, second, "entity", where, b, error))
                return false;
            // A pair may be given either way round: positions 5 and 2 are stored as 2 and 5, the
            // form that CheckTables requires.
            excludedPairs.push_back({std::min(a, b), std::max(a, b)});
        }
        monographs.push_back(record);
    }

    // The most severe rating of the interactions that name each category as partner:
    // an item takes part in those as much as in its own categories' entries.
    std::vector<uint32_t> partnerRisk(categories.size(), kRiskNone);
    for (const InteractionEntry& entry : entries)
        partnerRisk[entry.partnerCategory] = std::min(partnerRisk[entry.partnerCategory], entry.risk);

    // Items: encode and resolve, then order by name.
    struct PendingItem {
        // Name and record travel together through the sort. The record's nameOffset is set
        // afterwards, when the names are packed in their final order.
        std::string name;
        ItemRecord record;
    };
    std::vector<PendingItem> pending(source.items.size());
    // Serves as a set of the codes in use; the mapped 0 is not read.
    std::unordered_map<std::string, uint32_t> codeIndex;
    for (size_t i = 0; i < source.items.size(); ++i) {
        const SourceItem& item = source.items[i];
        const std::string where = "items[" + std::to_string(i) + "] (\"" + item.name + "\")";
        PendingItem& out = pending[i];
        Code code;
        if (!Encode(item.name, where, out.name, error) || !EncodeCode(item.code, where, code, error))
            return false;
        // The key is the full padded code, so codes are compared as they will stand in the file,
        // and the generic codes below are looked up in the same form.
        if (!codeIndex.emplace(std::string(reinterpret_cast<char*>(code.bytes), kCodeSize), 0).second) {
            error = where + ": code \"" + item.code + "\" is used by another item";
            return false;
        }
        std::memcpy(out.record.code, code.bytes, kCodeSize);
        if (!Lookup(entityIndex, item.entity, "entity", where, out.record.entityNumber, error))
            return false;
        if (item.risk) {
            out.record.riskLevel = *item.risk;
        } else {
            // A smaller code is the more severe rating, so the minimum is kept over both
            // directions of the item's categories. If other categories name one as partner with 3,
            // and its own interactions have 4 and 2, the item gets 2. Without interactions it
            // stays kRiskNone.
            out.record.riskLevel = kRiskNone;
            for (const std::string& name : source.entities[out.record.entityNumber].categories) {
                // Cannot throw, because the entity loop above has already found each of these
                // names in the index.
                const uint32_t category = categoryIndex.at(name);
                out.record.riskLevel = std::min(out.record.riskLevel, partnerRisk[category]);
                for (const SourceInteraction& interaction : source.categories[category].interactions)
                    out.record.riskLevel = std::min(out.record.riskLevel, interaction.risk);
            }
        }
    }
    // A second pass, because a generic code may belong to an item further down the source, and
    // codeIndex is complete only now.
    for (size_t i = 0; i < source.items.size(); ++i) {
        const SourceItem& item = source.items[i];
        Code generic;
        if (item.generic.empty() || item.generic == item.code) {
            std::memcpy(pending[i].record.genericCode, pending[i].record.code, kCodeSize);
            continue;
        }
        const std::string where = "items[" + std::to_string(i) + "] (\"" + item.name + "\")";
        if (!EncodeCode(item.generic, where, generic, error))
            return false;
        if (!codeIndex.count(std::string(reinterpret_cast<char*>(generic.bytes), kCodeSize))) {
            error = where + ": generic code \"" + item.generic + "\" is the code of no item";
            return false;
        }
        std::memcpy(pending[i].record.genericCode, generic.bytes, kCodeSize);
    }
    // Items with equal names keep their source order, which makes the result repeatable. No item
    // number exists before this point, so moving the records breaks no reference.
    std::stable_sort(pending.begin(), pending.end(), [](const PendingItem& a, const PendingItem& b) {
        return CompareItemNames(a.name.c_str(), b.name.c_str()) < 0;
    });

    std::vector<ItemRecord> items;
    std::vector<CodeIndexEntry> codes;
    TextArea itemNames;
    for (PendingItem& item : pending) {
        item.record.nameOffset = itemNames.Add(item.name);
        CodeIndexEntry entry = {};
        std::memcpy(entry.code, item.record.code, kCodeSize);
        // The number of items added so far is this item's position in the table, so it must be
        // read before the record is pushed.
        entry.itemNumber = static_cast<uint32_t>(items.size());
        codes.push_back(entry);
        items.push_back(item.record);
    }
    // Sorted by unsigned byte values over the full code, the order CheckTables tests. Codes are
    // unique by now, so it is strictly ascending. The entries carry their item numbers, and the
    // items themselves stay in name order.
    std::sort(codes.begin(), codes.end(), [](const CodeIndexEntry& a, const CodeIndexEntry& b) {
        return std::memcmp(a.code, b.code, kCodeSize) < 0;
    });

    FileLayout layout(file);
    header.codeIndexOffset = layout.Table(codes);
    header.codeIndexCount = static_cast<uint32_t>(codes.size());
    header.itemTableOffset = layout.Table(items);
    header.itemCount = static_cast<uint32_t>(items.size());
    header.entityTableOffset = layout.Table(entities);
    header.entityCount = static_cast<uint32_t>(entities.size());
    header.categoryRefOffset = layout.Table(categoryRefs);
    header.categoryRefCount = static_cast<uint32_t>(categoryRefs.size());
    header.categoryTableOffset = layout.Table(categories);
    header.categoryCount = static_cast<uint32_t>(categories.size());
    header.entryTableOffset = layout.Table(entries);
    header.entryCount = static_cast<uint32_t>(entries.size());
    header.monographTableOffset = layout.Table(monographs);
    header.monographCount = static_cast<uint32_t>(monographs.size());
    header.exclusionOffset = layout.Table(exclusions);
    header.exclusionCount = static_cast<uint32_t>(exclusions.size());
    header.excludedPairOffset = layout.Table(excludedPairs);
    header.excludedPairCount = static_cast<uint32_t>(excludedPairs.size());
    // The size recorded is that of the texts alone; padding that Align adds behind them is not
    // counted.
    header.itemNameAreaOffset = layout.Append(itemNames.bytes.data(), itemNames.bytes.size());
    header.itemNameAreaSize = static_cast<uint32_t>(itemNames.bytes.size());
    header.categoryNameAreaOffset = layout.Append(categoryNames.bytes.data(), categoryNames.bytes.size());
    header.categoryNameAreaSize = static_cast<uint32_t>(categoryNames.bytes.size());
    header.monographTextAreaOffset = layout.Append(monographTexts.bytes.data(), monographTexts.bytes.size());
    header.monographTextAreaSize = static_cast<uint32_t>(monographTexts.bytes.size());
    layout.Align();
    // One test covers the appends above, since the flag is never reset. The offsets of 0 handed
    // out after an overflow go no further, as the file is dropped here.
    if (layout.TooLarge()) {
        file.clear();
        error = "database: the file would be larger than 4 GB, beyond the reach of its 32-bit offsets";
        return false;
    }
    // Fills the room that FileLayout reserved at the start, now that the offsets and counts are
    // final.
    std::memcpy(file.data(), &header, sizeof header);
    return true;
}
