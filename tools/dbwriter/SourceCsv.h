// A database described as plain tables in CSV: the interactions between items
// or classes of items, and optionally the items and the monographs. The
// mapping to the database's tables is documented in tools/README.md.
#pragma once

#include "tools/dbwriter/DatabaseSource.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr char kInteractionsTable[] = "interactions.csv";
inline constexpr char kItemsTable[] = "items.csv";
inline constexpr char kMonographsTable[] = "monographs.csv";

struct CsvTable {
    std::string fileName;  // as messages name it
    std::string text;      // UTF-8, with or without a byte-order mark
};

struct CsvTables {
    CsvTable interactions;
    std::optional<CsvTable> items;
    std::optional<CsvTable> monographs;
};

// False, with a message naming the file, line and column, when the tables do
// not describe a database. Warnings name what was read on trust (a name the
// items table lacks, a pair stated twice).
bool ImportCsvTables(const CsvTables& tables, const std::string& updated, DatabaseSource& source,
                     std::vector<std::string>& warnings, std::string& error);

// The three tables of a database, each ending with CR LF after every record.
// Warnings name what importing them again would read differently.
bool ExportCsvTables(const DatabaseSource& source, CsvTables& tables, std::vector<std::string>& warnings,
                     std::string& error);

// The code of an item that the items table gives none, made from its name alone
// so that it stays the same across imports (the remembered selection keeps codes).
std::string DerivedItemCode(const std::string& name);

// A monograph's text as stored: HTML as given when it starts with '<', else
// plain text with blank-line paragraphs, under the title as a heading.
std::string MonographHtml(const std::string& title, const std::string& text);
