/*
 * Turns CSV text into records of fields and one record back into a line. ReadCsv walks the text
 * once with a single position, at, and a line counter that also advances inside quoted fields, so
 * faults point at the right line. Its first fault ends the reading, and the records completed
 * before it stay in the list.
 */
#include "tools/dbwriter/CsvReader.h"

namespace {

// Reads the line end at text[at], if any; true when one was read.
bool SkipLineEnd(const std::string& text, size_t& at)
{
    // A CR without LF also counts as one line end; CR LF is taken as a pair so that it raises the
    // line count once.
    if (at < text.size() && text[at] == '\r') {
        at += at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        return true;
    }
    if (at < text.size() && text[at] == '\n') {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

bool ReadCsv(const std::string& text, std::vector<CsvRecord>& records, CsvFault& fault)
{
    records.clear();
    size_t at = text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? 3 : 0;
    uint32_t line = 1;
    while (at < text.size()) {
        CsvRecord record;
        bool quotedField = false;
        for (;;) {
            CsvField field;
            field.line = line;
            const uint32_t column = static_cast<uint32_t>(record.fields.size() + 1);
            if (at < text.size() && text[at] == '"') {
                quotedField = true;
                for (++at;; ++at) {
                    if (at >= text.size()) {
                        // The fault gives the line of the opening quote, because line has by now
                        // run on to the end of the text.
                        fault = {field.line, column, "the quote that opens this field is never closed"};
                        return false;
                    }
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field.text += '"';
                            // Steps to the second quote of the pair; the loop's own step then
                            // passes it.
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (SkipLineEnd(text, at)) {
                        field.text += '\n';
                        ++line;
                        // SkipLineEnd already stands on the next character, so this cancels the
                        // loop's step, which would otherwise lose that character.
                        --at;
                        continue;
                    }
                    field.text += text[at];
                }
                if (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                    fault = {line, column, "text follows the closing quote (a quote inside a quoted field is doubled)"};
                    return false;
                }
            } else {
                for (; at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n'; ++at) {
                    if (text[at] == '"') {
                        fault = {line, column, "a quote inside a field that does not start with one (quote the "
                                               "whole field and double the quote)"};
                        return false;
                    }
                    field.text += text[at];
                }
            }
            record.fields.push_back(std::move(field));
            // A comma promises another field even at the end of the text: "a," gives two fields,
            // the second empty.
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (SkipLineEnd(text, at))
                ++line;
            break;
        }
        // An empty line and a line holding just "" both give one empty field; quotedField keeps
        // the second as a record.
        const bool blankLine = record.fields.size() == 1 && record.fields[0].text.empty() && !quotedField;
        if (!blankLine)
            records.push_back(std::move(record));
    }
    return true;
}

std::string FormatCsvRecord(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        const bool quoted = field.find_first_of(",\"\r\n") != std::string::npos ||
                            (!field.empty() && (field.front() == ' ' || field.back() == ' '));
        if (i)
            line += ',';
        if (!quoted) {
            line += field;
            continue;
        }
        line += '"';
        for (const char c : field) {
            // ReadCsv gives line breaks as LF, so the CR is put back here.
            if (c == '\n')
                line += "\r\n";
            else
                line += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        line += '"';
    }
    return line + "\r\n";
}
