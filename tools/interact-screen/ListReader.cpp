/*
 * Turns raw input bytes into medication lists. DetectListFormat picks the format from the first
 * bytes, and ListSplitter cuts each buffer into records that are views of that buffer, remembering
 * between calls the current line number and whether a byte-order mark is still to be looked for.
 * CSV needs ReadCsvHeader run on the header record first, because the columns it finds steer
 * ParseListRecord. ParseListRecord then refills one MedicationList from one record, through
 * ReadCsvFields for CSV or JsonReader for a JSON line. Split and ReadCsvFields must agree on where
 * a quote opens a field, or a record would be cut at a line break that belongs to its text.
 */
#include "tools/interact-screen/ListReader.h"

#include "protocol/Utf8.h"
#include "tools/formats/Escaping.h"

#include <cstring>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// These are the four characters JSON allows between tokens, so JsonReader skips blanks with the
// same test that trims CSV names.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's text, so it is good for as long as that text is. Text of
// blanks alone gives an empty view.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The fields of one CSV record, as RFC 4180 has them. False at a quote in
// an unquoted field, text after a closing quote, or a quote never closed.
bool ReadCsvFields(std::string_view record, std::vector<std::string>& fields, std::string& error)
{
    fields.clear();
    size_t at = 0;
    for (;;) {
        // Each round adds one field, so an empty record has one empty field and "a," has two:
        // after the comma, at equals the record's size and the next round reads an empty rest.
        std::string& field = fields.emplace_back();
        if (at < record.size() && record[at] == '"') {
            ++at;
            for (;;) {
                const size_t quote = record.find('"', at);
                if (quote == std::string_view::npos) {
                    error = "a quoted field is never closed";
                    return false;
                }
                // Appends the run up to the next quote, so a field with doubled quotes is put
                // together from pieces: "a""b" between its quotes gives a, then one quote, then b.
                field.append(record.substr(at, quote - at));
                at = quote + 1;
                if (at < record.size() && record[at] == '"') {
                    field += '"';
                    ++at;
                    continue;
                }
                break;
            }
            // After a closing quote, a comma or the record's end has to follow. The field number
            // in the message counts from 1, as the current field is already in the vector.
            if (at < record.size() && record[at] != ',') {
                error = "text after the closing quote of field " + std::to_string(fields.size());
                return false;
            }
        } else {
            size_t end = record.find(',', at);
            if (end == std::string_view::npos)
                end = record.size();
            const std::string_view text = record.substr(at, end - at);
            if (text.find('"') != std::string_view::npos) {
                error = "a quote inside unquoted field " + std::to_string(fields.size());
                return false;
            }
            field.assign(text);
            at = end;
        }
        if (at >= record.size())
            return true;
        ++at;  // the comma
    }
}

// A JSON text, read by hand so that a value can be kept exactly as written.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Members may come in any order. Those other than "id" and "drugs" are skipped, but their
    // syntax is still checked, so a malformed value anywhere fails the line. On failure the list
    // may be partly filled.
    bool ReadList(MedicationList& list, std::string& error)
    {
        SkipBlanks();
        if (!Take('{'))
            return Fail("not a JSON object", error);
        bool haveId = false;
        bool haveDrugs = false;
        SkipBlanks();
        if (!Take('}')) {
            for (;;) {
                SkipBlanks();
                std::string key;
                if (Peek() != '"' || !ReadString(&key, error))
                    return error.empty() ? Fail("a member's name is not a string", error) : false;
                SkipBlanks();
                if (!Take(':'))
                    return Fail("no ':' after \"" + key + "\"", error);
                SkipBlanks();
                if (key == "id" || key == "drugs") {
                    bool& have = key == "id" ? haveId : haveDrugs;
                    if (have)
                        return Fail("\"" + key + "\" is given twice", error);
                    have = true;
                    const bool read = key == "id" ? ReadId(list, error) : ReadNames(list.names, error);
                    if (!read)
                        return false;
                } else if (!SkipValue(0, error)) {
                    return false;
                }
                SkipBlanks();
                if (Take('}'))
                    break;
                if (!Take(','))
                    return Fail("no ',' or '}' after a member", error);
            }
        }
        SkipBlanks();
        if (at_ != text_.size())
            return Fail("text after the object", error);
        if (!haveId)
            return Fail("no \"id\"", error);
        if (!haveDrugs)
            return Fail("no \"drugs\"", error);
        return true;
    }

private:
    // Bounds the recursion of SkipValue, so that a long run of '[' ends in an error and not in an
    // exhausted stack. A member's own value has depth 0; a value at depth 65 is refused.
    static constexpr int kDeepest = 64;

    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool Take(char c)
    {
        // Peek gives '\0' at the end of the text as well as for a zero byte in it; the test of at_
        // tells the two apart.
        if (Peek() != c || at_ >= text_.size())
            return false;
        ++at_;
        return true;
    }
    void SkipBlanks()
    {
        while (at_ < text_.size() && IsBlank(text_[at_]))
            ++at_;
    }
    static bool Fail(const std::string& reason, std::string& error)
    {
        error = reason;
        return false;
    }

    bool ReadId(MedicationList& list, std::string& error)
    {
        const size_t start = at_;
        if (Peek() == '"' ? !ReadString(&list.idText, error) : !SkipValue(0, error))
            return false;
        list.id.assign(text_.substr(start, at_ - start));
        // Success means at least one byte was read, so text_[start] exists.
        if (text_[start] != '"')
            list.idText = list.id;
        return true;
    }

    // Names are kept as decoded, neither trimmed nor dropped when empty, unlike the names of a CSV
    // record. An empty list is valid, but ["a",] is not, since a comma must be followed by another
    // string.
    bool ReadNames(std::vector<std::string>& names, std::string& error)
    {
        const char* kNotNames = "\"drugs\" is not a list of strings";
        if (!Take('['))
            return Fail(kNotNames, error);
        SkipBlanks();
        if (Take(']'))
            return true;
        for (;;) {
            SkipBlanks();
            if (Peek() != '"')
                return Fail(kNotNames, error);
            if (!ReadString(&names.emplace_back(), error))
                return false;
            SkipBlanks();
            if (Take(']'))
                return true;
            if (!Take(','))
                return Fail("no ',' or ']' in \"drugs\"", error);
        }
    }

    // A string at '"', its characters decoded into out when given.
    bool ReadString(std::string* out, std::string& error)
    {
        // The caller has already seen the opening quote with Peek. With a null out the string goes
        // through the same checks but is not stored.
        ++at_;
        for (;;) {
            if (at_ >= text_.size())
                return Fail("a string is never closed", error);
            const uint8_t c = static_cast<uint8_t>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return Fail("a control character inside a string", error);
            if (c == '\\') {
                if (!ReadEscape(out, error))
                    return false;
                // ReadEscape has already moved past the whole escape, which may be a surrogate
                // pair of twelve characters.
                continue;
            }
            char32_t character = 0;
            const size_t length = DecodeUtf8(text_, at_, character);
            if (length == 0)
                return Fail("text that is not UTF-8", error);
            // The bytes are copied as they stand; decoding them serves to check them and to find
            // how many belong to the character.
            if (out)
                out->append(text_.substr(at_, length));
            at_ += length;
        }
    }

    // Reads four hex digits, most significant first: "00e9" goes through 0, 0, 0xE to 0xE9. The
    // position moves only when all four are good.
    bool ReadHex4(uint32_t& value)
    {
        if (at_ + 4 > text_.size())
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_ + i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        at_ += 4;
        return true;
    }

    bool ReadEscape(std::string* out, std::string& error)
    {
        // Steps over the backslash, then over the character after it. When the text ends at the
        // backslash, Peek gives '\0', which matches no escape, so the call fails before the
        // position, now past the end, is used again.
        ++at_;
        const char c = Peek();
        ++at_;
        // Pairs of the character after the backslash and the byte it stands for; the loop looks at
        // the even places only, so a decoded byte is never taken for an escape letter.
        static constexpr std::string_view kEscapes = "\"\"\\\\//b\bf\fn\nr\rt\t";
        for (size_t i = 0; i < kEscapes.size(); i += 2) {
            if (kEscapes[i] == c) {
                if (out)
                    *out += kEscapes[i + 1];
                return true;
            }
        }
        uint32_t code = 0;
        if (c != 'u' || !ReadHex4(code))
            return Fail("a bad escape in a string", error);
        // A low half may appear only after a high one, so meeting it first is an error.
        if (code >= 0xDC00 && code <= 0xDFFF)
            return Fail("a lone surrogate escape in a string", error);
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF)
                return Fail("a lone surrogate escape in a string", error);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out)
            AppendUtf8(*out, code);
        return true;
    }

    bool SkipNumber(std::string& error)
    {
        const size_t start = at_;
        Take('-');
        // A leading zero ends the integer part. In 012 the number stops after the 0, and the
        // caller then fails because 1 is neither a comma nor a closing bracket.
        if (Take('0')) {
        } else if (Peek() >= '1' && Peek() <= '9') {
            while (Peek() >= '0' && Peek() <= '9')
                ++at_;
        } else {
            // SkipValue tries a number last, so a misspelt word, a missing value or a lone minus
            // ends here too.
            return Fail("not a JSON value", error);
        }
        if (Take('.')) {
            if (!(Peek() >= '0' && Peek() <= '9'))
                return Fail("a number without digits after its point", error);
            while (Peek() >= '0' && Peek() <= '9')
                ++at_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (!Take('+'))
                Take('-');
            if (!(Peek() >= '0' && Peek() <= '9'))
                return Fail("a number without digits in its exponent", error);
            while (Peek() >= '0' && Peek() <= '9')
                ++at_;
        }
        return at_ > start;
    }

    bool SkipValue(int depth, std::string& error)
    {
        if (depth > kDeepest)
            return Fail("values nested too deeply", error);
        const char c = Peek();
        if (c == '"')
            return ReadString(nullptr, error);
        // One loop serves objects and arrays; they differ in the closing character and in the name
        // and colon read before each value of an object. Repeated names inside skipped objects are
        // not looked for.
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            SkipBlanks();
            if (Take(close))
                return true;
            for (;;) {
                SkipBlanks();
                if (c == '{') {
                    if (Peek() != '"')
                        return Fail("a member's name is not a string", error);
                    if (!ReadString(nullptr, error))
                        return false;
                    SkipBlanks();
                    if (!Take(':'))
                        return Fail("no ':' after a member's name", error);
                    SkipBlanks();
                }
                if (!SkipValue(depth + 1, error))
                    return false;
                SkipBlanks();
                if (Take(close))
                    return true;
                if (!Take(','))
                    return Fail(std::string("no ',' or '") + close + "'", error);
            }
        }
        // Compares a prefix only: in "nullx" the x is left over, and the caller rejects it where
        // it wants a comma or a closing character.
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (text_.substr(at_, literal.size()) == literal) {
                at_ += literal.size();
                return true;
            }
        }
        return SkipNumber(error);
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

ListFormat DetectListFormat(std::string_view start)
{
    // The mark goes first, because Trimmed does not count its bytes as blanks and would stop at
    // them.
    if (start.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        start.remove_prefix(kByteOrderMark.size());
    const std::string_view content = Trimmed(start);
    return content.empty() || content.front() == '{' ? ListFormat::JsonLines : ListFormat::Csv;
}

ListSplitter::ListSplitter(ListFormat format, uint64_t firstLine) : format_(format), line_(firstLine) {}

// The bytes from the returned offset on must be passed again with more input after them. The quote
// state is local, so an incomplete record is scanned anew from its start, and line_ does not move
// until the record is complete.
size_t ListSplitter::Split(std::string_view buffer, size_t from, bool last, std::vector<RawRecord>& records)
{
    // With fewer than three bytes the question stays open, unless the input ends here; then a
    // shorter rest simply does not match the mark.
    if (atStart_ && (buffer.size() - from >= kByteOrderMark.size() || last)) {
        if (buffer.substr(from, kByteOrderMark.size()) == kByteOrderMark)
            from += kByteOrderMark.size();
        atStart_ = false;
    }
    if (atStart_)
        return from;  // too few bytes yet to tell whether a byte-order mark starts the input

    const char* data = buffer.data();
    size_t start = from;
    while (start < buffer.size()) {
        // The record's end: a line feed, outside quotes in CSV.
        size_t end = std::string_view::npos;
        uint64_t lines = 0;
        if (format_ == ListFormat::JsonLines) {
            // No quote tracking is needed: JSON does not allow a raw line feed inside a string,
            // and ReadString refuses one.
            const void* feed = std::memchr(data + start, '\n', buffer.size() - start);
            end = feed ? static_cast<size_t>(static_cast<const char*>(feed) - data) : std::string_view::npos;
        } else {
            // A quote opens a quoted field only at the field's start; inside
            // one, two quotes stand for one and a single quote closes it.
            bool quoted = false;
            bool fieldStart = true;
            bool waiting = false;  // a quote at the buffer's end: is it one of two?
            for (size_t at = start; at < buffer.size(); ++at) {
                const char c = data[at];
                if (quoted) {
                    if (c == '"') {
                        // A quote as the last byte could close the field or be the first of a
                        // doubled pair, and the next piece decides. At the input's end nothing can
                        // follow, so it closes the field.
                        if (at + 1 == buffer.size() && !last) {
                            waiting = true;
                            break;
                        }
                        if (at + 1 < buffer.size() && data[at + 1] == '"')
                            ++at;
                        else
                            quoted = false;
                    } else if (c == '\n') {
                        ++lines;
                    }
                } else if (c == '\n') {
                    end = at;
                    break;
                } else if (c == '"' && fieldStart) {
                    quoted = true;
                    fieldStart = false;
                } else {
                    // In a"b,"c the first quote is ordinary text, since a precedes it, while the
                    // second follows a comma and opens a field, so line feeds after it belong to
                    // the record.
                    fieldStart = c == ',';
                }
            }
            if (waiting)
                return start;
        }
        if (end == std::string_view::npos) {
            if (!last)
                return start;
            end = buffer.size();
        }
        std::string_view text(data + start, end - start);
        // Takes off the carriage return of a CRLF line end. Those within quoted fields stay.
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        // The record views the buffer, so the buffer must stay unchanged until the record has been
        // parsed.
        if (!Trimmed(text).empty())
            records.push_back({text, line_});
        line_ += lines + 1;
        start = end + 1;
    }
    // A last record without a line end leaves start one past the buffer, so the size is returned
    // instead.
    return buffer.size();
}

bool ReadCsvHeader(std::string_view record, CsvColumns& columns, std::string& error)
{
    std::vector<std::string> fields;
    if (!ReadCsvFields(record, fields, error))
        return false;
    bool haveId = false;
    bool haveDrugs = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string name(Trimmed(fields[i]));
        for (char& c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        // When a column name appears twice, the first one wins.
        if (name == "id" && !haveId) {
            columns.id = i;
            haveId = true;
        } else if (name == "drugs" && !haveDrugs) {
            columns.drugs = i;
            haveDrugs = true;
        }
    }
    if (!haveId || !haveDrugs) {
        // Names one missing column; when both are missing it is "id".
        error = std::string("the header has no column \"") + (haveId ? "drugs" : "id") + "\"";
        return false;
    }
    // One more than the larger index: with id at 0 and drugs at 3 a record needs 4 fields. Further
    // fields are allowed and ignored.
    columns.needed = (columns.id > columns.drugs ? columns.id : columns.drugs) + 1;
    return true;
}

// The list is emptied first, so one MedicationList can serve record after record. For JSON lines
// the columns are not used. On false its contents are not to be relied on.
bool ParseListRecord(ListFormat format, const CsvColumns& columns, std::string_view record, MedicationList& list,
                     std::string& error)
{
    list.id.clear();
    list.idText.clear();
    list.names.clear();
    if (format == ListFormat::JsonLines)
        return JsonReader(record).ReadList(list, error);

    std::vector<std::string>& fields = list.fields;
    if (!ReadCsvFields(record, fields, error))
        return false;
    // Must come before the fields are indexed by columns.id and columns.drugs.
    if (fields.size() < columns.needed) {
        error = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + " where the header needs " +
                std::to_string(columns.needed);
        return false;
    }
    // Checking after the split is sound, as commas and quotes are ASCII and never part of a longer
    // UTF-8 sequence. JSON lines get this check in ReadString.
    if (!IsUtf8(record)) {
        error = "text that is not UTF-8";
        return false;
    }
    // The id as a JSON string.
    list.idText = fields[columns.id];
    list.id.clear();
    AppendJsonQuoted(list.id, list.idText);
    std::string_view drugs = fields[columns.drugs];
    // Empty names are dropped: "aspirin; ;warfarin;" gives aspirin and warfarin. An empty column
    // leaves no names, and the record is still valid.
    while (!drugs.empty()) {
        const size_t semicolon = drugs.find(';');
        const std::string_view name = Trimmed(drugs.substr(0, semicolon));
        if (!name.empty())
            list.names.emplace_back(name);
        if (semicolon == std::string_view::npos)
            break;
        drugs.remove_prefix(semicolon + 1);
    }
    return true;
}
