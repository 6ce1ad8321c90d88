// Turns a database source into a database file and back, checks files, and makes synthetic databases.
#pragma once

#include "database/RecordLayout.h"
#include "tools/dbwriter/DatabaseSource.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// False, with a message naming the offending entry, when the source is inconsistent.
bool BuildDatabase(const DatabaseSource& source, std::vector<uint8_t>& file, std::string& error);

// Reads a sound file back into a source that builds the same bytes.
bool ReadDatabase(std::span<const uint8_t> file, DatabaseSource& source, std::string& error);

// Every fault of the file's references, counts, texts and sort orders, one line each.
std::vector<std::string> CheckDatabase(std::span<const uint8_t> file);

// True for a file without faults; else false, with a message that counts them and gives the first.
bool IsSoundDatabase(std::span<const uint8_t> file, std::string& error);

// An item code as text: its bytes up to the first NUL, in UTF-8.
std::string CodeText(const uint8_t code[kCodeSize]);

struct SynthParameters {
    uint32_t items = 50000;
    uint32_t entities = 20000;
    uint32_t categories = 4000;
    uint32_t maxCategoriesPerEntity = 12;
    uint32_t maxEntriesPerCategory = 300;
    uint32_t monographs = 20000;
    uint32_t maxExclusions = 8;
    uint32_t maxExcludedPairs = 4;
    uint32_t textBytes = 400;  // length of each monograph's text
    uint32_t genericPercent = 30;  // items whose generic equivalent is another item
    uint64_t seed = 1;
};

// A reproducible random database: the same parameters give the same source.
DatabaseSource SynthesizeDatabase(const SynthParameters& parameters);
