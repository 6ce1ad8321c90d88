// Tables in CSV as RFC 4180 gives them: fields separated by commas, a field in
// double quotes may hold commas, line breaks and doubled quotes. Records end
// with CR LF or LF; a UTF-8 byte-order mark at the start is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a table in UTF-8 may start with; the tables the tools write do, for spreadsheet programs.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

struct CsvField {
    std::string text;  // line breaks inside a quoted field are given as LF
    uint32_t line = 0;  // where the field starts, from 1
};

struct CsvRecord {
    std::vector<CsvField> fields;
};

struct CsvFault {
    uint32_t line = 0;
    uint32_t column = 0;  // the field's position in its record, from 1
    std::string what;
};

// Every record of the text, blank lines left out. False, with the first fault,
// when a quote is misplaced or never closed.
bool ReadCsv(const std::string& text, std::vector<CsvRecord>& records, CsvFault& fault);

// One record as a line of CSV ending in CR LF; a field is quoted when it holds
// a comma, a quote, a line break or blanks at either end.
std::string FormatCsvRecord(const std::vector<std::string>& fields);
