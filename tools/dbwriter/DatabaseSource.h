// The readable description of an interaction database, and its JSON form.
//
// Texts are UTF-8. Entities, categories and monographs keep the order given
// (their position is their number in the file); items are sorted by name
// when the file is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SourceItem {
    std::string name;
    std::string code;
    std::string generic;  // the generic equivalent's code; empty: the item is its own generic
    std::string entity;
    std::optional<uint32_t> risk;  // empty: the most severe risk of the interactions its categories take part in
};

struct SourceEntity {
    std::string id;
    std::vector<std::string> categories;  // category names
};

struct SourceInteraction {
    std::string partner;  // category name
    std::string monograph;
    uint32_t risk = 0;
};

struct SourceCategory {
    std::string name;
    std::vector<SourceInteraction> interactions;
};

struct SourceMonograph {
    std::string id;
    std::string text;  // HTML fragment
    std::vector<std::string> excludedEntities;  // in ascending entity order
    std::vector<std::pair<std::string, std::string>> excludedPairs;
};

struct DatabaseSource {
    std::string updated;  // YYYY-MM-DD
    std::vector<SourceItem> items;
    std::vector<SourceEntity> entities;
    std::vector<SourceCategory> categories;
    std::vector<SourceMonograph> monographs;
};

// False with a message naming the offending entry when the JSON does not describe a database.
bool ParseDatabaseSource(const std::string& json, DatabaseSource& source, std::string& error);
std::string FormatDatabaseSource(const DatabaseSource& source);

// Ids for entities and monographs, whose records carry no name: E0, E1, ... and M0, M1, ...
std::string EntityId(uint32_t entity);
std::string MonographId(uint32_t monograph);

// Risk codes as written in a source: a letter X, D, C, B, A or a number (RiskText writes them).
bool ParseRisk(const std::string& text, uint32_t& risk);
