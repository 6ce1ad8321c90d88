// The record layouts of the interaction database file, and the order of item names.
#pragma once

#include "protocol/RiskScale.h"

#include <cstddef>
#include <cstdint>

// Every word of the file is a little-endian 32-bit value at a multiple of 4.
// Of the counts the program reads only those of the code index and of the
// item table: the extent of every other table follows from the references
// into it. The database writer stores the other counts, and the text areas'
// sizes, in the word after each offset; the database tool reads them to
// check and dump each table whole. The signature and the format version are
// written by the writer and read by neither.
struct DatabaseHeader {
    uint32_t signature;
    uint32_t formatVersion;
    uint32_t codeIndexOffset;
    uint32_t codeIndexCount;
    uint32_t itemTableOffset;
    uint32_t itemCount;
    uint32_t entityTableOffset;
    uint32_t entityCount;
    uint32_t categoryRefOffset;
    uint32_t categoryRefCount;
    uint32_t categoryTableOffset;
    uint32_t categoryCount;
    uint32_t entryTableOffset;
    uint32_t entryCount;
    uint32_t monographTableOffset;
    uint32_t monographCount;
    uint32_t exclusionOffset;
    uint32_t exclusionCount;
    uint32_t excludedPairOffset;
    uint32_t excludedPairCount;
    uint32_t itemNameAreaOffset;
    uint32_t itemNameAreaSize;
    uint32_t categoryNameAreaOffset;
    uint32_t categoryNameAreaSize;
    uint32_t monographTextAreaOffset;
    uint32_t monographTextAreaSize;
    uint32_t lastUpdateDay;  // days since 1 January 1970
};

inline constexpr size_t kCodeSize = 8;

struct ItemRecord {
    uint8_t code[kCodeSize];
    uint8_t genericCode[kCodeSize];
    uint32_t entityNumber;
    uint32_t riskLevel;
    uint32_t nameOffset;
};

struct CodeIndexEntry {
    uint8_t code[kCodeSize];
    uint32_t itemNumber;
};

struct EntityRecord {
    uint32_t categoryCount;
    uint32_t firstCategoryRef;
};

struct CategoryRecord {
    uint32_t entryCount;
    uint32_t firstEntry;
    uint32_t nameOffset;
};

struct InteractionEntry {
    uint32_t partnerCategory;
    uint32_t monographNumber;
    uint32_t risk;
};

struct MonographRecord {
    uint32_t exclusionCount;
    uint32_t firstExclusion;
    uint32_t pairCount;
    uint32_t firstPair;
    uint32_t textOffset;
};

struct ExcludedPair {
    uint32_t lowEntity;
    uint32_t highEntity;
};

static_assert(sizeof(DatabaseHeader) == 0x6C && offsetof(DatabaseHeader, lastUpdateDay) == 0x68);
static_assert(offsetof(DatabaseHeader, monographTextAreaOffset) == 0x60);
static_assert(sizeof(ItemRecord) == 28 && offsetof(ItemRecord, nameOffset) == 24);
static_assert(sizeof(CodeIndexEntry) == 12);
static_assert(sizeof(EntityRecord) == 8);
static_assert(sizeof(CategoryRecord) == 12);
static_assert(sizeof(InteractionEntry) == 12);
static_assert(sizeof(MonographRecord) == 20);
static_assert(sizeof(ExcludedPair) == 8);

// Orders item names: byte by byte, ASCII letters as lower case, other bytes
// by unsigned value; a name that is a prefix of the other sorts first.
inline int CompareItemNames(const char* left, const char* right)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++left, ++right) {
        const int l = fold(static_cast<unsigned char>(*left));
        const int r = fold(static_cast<unsigned char>(*right));
        if (l != r || l == 0)
            return l - r;
    }
}
