// The medication lists that interact-screen reads: a CSV table with a header
// holding the columns "id" and "drugs" (names separated by ';'), or JSON
// lines {"id": ..., "drugs": [...]}. The input is cut into records serially
// (ListSplitter), then each record is parsed on its own (ParseListRecord), so
// that many can be parsed at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ListFormat { Csv, JsonLines };

// The format of an input by its first byte that is no byte-order mark and no
// blank: '{' starts JSON lines, anything else a CSV header. An input of
// blanks alone is JSON lines: no list, and no header missing.
ListFormat DetectListFormat(std::string_view start);

// One record of the input: a CSV record (its quoted fields may hold line
// breaks) or a JSON line, without its line end.
struct RawRecord {
    std::string_view text;
    uint64_t line = 0;  // where it starts, from the input's first line number
};

// Cuts the input into records as it arrives in pieces. A record is complete
// at a line end outside quotes (CSV) or at any line end (JSON lines); the
// bytes after the last complete record wait for the next piece.
class ListSplitter {
public:
    ListSplitter(ListFormat format, uint64_t firstLine);

    // Appends the complete records of buffer[from...] to records, skipping
    // blank lines; returns where the first incomplete record starts. At the
    // input's end (last) the rest is a record of its own.
    size_t Split(std::string_view buffer, size_t from, bool last, std::vector<RawRecord>& records);
    // The line at which the next record starts.
    uint64_t NextLine() const { return line_; }

private:
    ListFormat format_;
    uint64_t line_;       // the line at which the next record starts
    bool atStart_ = true;  // before the input's first byte: a byte-order mark is skipped there
};

// Where the columns lie in a CSV record; found from the header.
struct CsvColumns {
    size_t id = 0;
    size_t drugs = 0;
    size_t needed = 0;  // fields a record must have
};

// The header's columns "id" and "drugs" (letter case and surrounding blanks
// aside); false, with the reason in error, when one is missing or the
// header is no CSV.
bool ReadCsvHeader(std::string_view record, CsvColumns& columns, std::string& error);

// A list as read: its id as JSON text (a CSV id quoted as a string; a JSON
// value exactly as it was written) and its names in UTF-8, in input order.
struct MedicationList {
    std::string id;
    std::string idText;  // the id as a CSV field gives it: a JSON string's characters, another value as written
    std::vector<std::string> names;
    std::vector<std::string> fields;  // a CSV record's fields: room kept from one record to the next
};

// False, with the reason in error, for a malformed record: a CSV record with
// misplaced quotes or too few fields, a line that is no JSON object, one
// without "id" or whose "drugs" is not a list of strings, text that is not UTF-8.
bool ParseListRecord(ListFormat format, const CsvColumns& columns, std::string_view record, MedicationList& list,
                     std::string& error);
