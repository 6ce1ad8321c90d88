// Record access to the open interaction database: names, texts, lookups and typed tables.
//
// Every read is checked against the size of the mapped file. A reference that
// leads outside the file (a damaged file) yields none: a null record or name,
// an empty list. With the database closed everything yields none as well.
#pragma once

#include "database/RecordLayout.h"

#include <cstdint>
#include <memory>
#include <span>

// New strings owned by the caller; null means none.
using WideString = std::unique_ptr<wchar_t[]>;
using MultibyteString = std::unique_ptr<char[]>;

// Text conversion with the ANSI code page in which the database texts are written.
WideString ToWide(const char* text);
MultibyteString ToMultibyte(const wchar_t* text);

// Number of items whose records lie within the file.
uint32_t ItemCount();
// The item's name as it lies in the file, or null.
const char* ItemNameBytes(uint32_t item);
WideString ItemName(uint32_t item);
WideString CategoryName(uint32_t category);
WideString MonographText(uint32_t monograph);

// The item whose name equals text, else the first one after it, else the last item.
uint32_t FindItemByName(const char* text);
bool FindItemByCode(const uint8_t code[kCodeSize], uint32_t* item);
// The item's generic equivalent, when its genericCode names another indexed code.
bool FindGenericEquivalent(uint32_t item, uint32_t* genericItem);

// Days since 1 January 1970 of the database's last update, or 0.
uint32_t DatabaseUpdateDay();

const ItemRecord* ItemRecordAt(uint32_t item);
const EntityRecord* EntityRecordAt(uint32_t entity);
const CategoryRecord* CategoryRecordAt(uint32_t category);
const MonographRecord* MonographRecordAt(uint32_t monograph);

std::span<const CodeIndexEntry> CodeIndex();
std::span<const uint32_t> EntityCategories(const EntityRecord& entity);
std::span<const InteractionEntry> CategoryEntries(const CategoryRecord& category);
std::span<const uint32_t> MonographExclusions(const MonographRecord& monograph);
std::span<const ExcludedPair> MonographExcludedPairs(const MonographRecord& monograph);
