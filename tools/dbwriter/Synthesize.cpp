// Reproducible synthetic databases for benchmarks and stress tests.
#include "tools/dbwriter/DatabaseWriter.h"

#include "database/RecordLayout.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// A small generator whose sequence is the same with every compiler and library.
class Random {
public:
    // Multiplying spreads neighbouring seeds far apart. Unsigned arithmetic wraps by definition,
    // so overflow is harmless here and in Next.
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    uint64_t Next()
    {
        // These are the steps of SplitMix64: the state advances by a fixed odd constant, and the
        // shifts and multiplications mix a copy of it. Changing any constant changes each database
        // made from a given seed.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A value from 0 to bound - 1; 0 when bound is 0.
    uint32_t Below(uint32_t bound) { return bound ? static_cast<uint32_t>(Next() % bound) : 0; }

private:
    uint64_t state_;
};

std::string Word(Random& random, size_t length)
{
    std::string word;
    // Each letter takes one draw, so a change of length shifts everything drawn afterwards.
    for (size_t i = 0; i < length; ++i)
        word += static_cast<char>((i == 0 ? 'A' : 'a') + random.Below(26));
    return word;
}

std::string ItemCode(uint32_t item)
{
    char code[16];
    std::snprintf(code, sizeof code, "S%u", item);
    return code;
}

std::string MonographText(Random& random, uint32_t monograph, uint32_t length)
{
    std::string text = "<p><b>Synthetic monograph " + std::to_string(monograph) + ".</b> ";
    // The 5 leaves room for the closing tag. Words have 3 to 10 letters and a space, so a length
    // of 100 gives 99 to 109 bytes. A length shorter than the opening sentence adds no words.
    while (text.size() + 5 < length)
        text += Word(random, 3 + random.Below(8)) + ' ';
    text += "</p>";
    return text;
}

}  // namespace

// Entities and monographs are referred to by number before or after they are created, which works
// because their ids follow from the number alone. Adding, removing or moving a draw alters the
// output for the same seed.
DatabaseSource SynthesizeDatabase(const SynthParameters& p)
{
    Random random(p.seed);
    DatabaseSource source;
    source.updated = "2026-01-01";
    // At least one of each, so that a random index always has an element to point at.
    const uint32_t entities = std::max(p.entities, 1u);
    const uint32_t categories = std::max(p.categories, 1u);
    const uint32_t monographs = std::max(p.monographs, 1u);

    for (uint32_t m = 0; m < monographs; ++m) {
        SourceMonograph monograph;
        monograph.id = MonographId(m);
        monograph.text = MonographText(random, m, p.textBytes);
        // The set drops repeated draws and sorts the rest, so there may be fewer exclusions than
        // were drawn.
        std::set<uint32_t> excluded;
        for (uint32_t i = random.Below(p.maxExclusions + 1); i > 0; --i)
            excluded.insert(random.Below(entities));
        for (const uint32_t entity : excluded)
            monograph.excludedEntities.push_back(EntityId(entity));
        for (uint32_t i = random.Below(p.maxExcludedPairs + 1); i > 0; --i)
            monograph.excludedPairs.emplace_back(EntityId(random.Below(entities)),
                                                 EntityId(random.Below(entities)));
        source.monographs.push_back(std::move(monograph));
    }

    for (uint32_t c = 0; c < categories; ++c) {
        SourceCategory category;
        category.name = "Category " + std::to_string(c) + " " + Word(random, 6);
        source.categories.push_back(std::move(category));
    }
    // A second pass, because an interaction may name any category and so all names must exist
    // first.
    for (SourceCategory& category : source.categories) {
        for (uint32_t i = random.Below(p.maxEntriesPerCategory + 1); i > 0; --i)
            category.interactions.push_back({source.categories[random.Below(categories)].name,
                                             MonographId(random.Below(monographs)), random.Below(6)});
    }

    for (uint32_t e = 0; e < entities; ++e) {
        SourceEntity entity{EntityId(e), {}};
        for (uint32_t i = 1 + random.Below(std::max(p.maxCategoriesPerEntity, 1u)); i > 0; --i)
            entity.categories.push_back(source.categories[random.Below(categories)].name);
        source.entities.push_back(std::move(entity));
    }

    for (uint32_t i = 0; i < std::max(p.items, 1u); ++i) {
        SourceItem item;
        item.name = Word(random, 4 + random.Below(10)) + " " + std::to_string(i);
        item.code = ItemCode(i);
        // A generic is an earlier item, so chains of generics cannot form a cycle. The first item
        // has none to choose from.
        if (i > 0 && random.Below(100) < p.genericPercent)
            item.generic = ItemCode(random.Below(i));
        item.entity = EntityId(random.Below(entities));
        // About one item in ten is rated kRiskNone; the others get a code from 0 to 5.
        item.risk = random.Below(100) < 10 ? kRiskNone : random.Below(6);
        source.items.push_back(std::move(item));
    }
    return source;
}
