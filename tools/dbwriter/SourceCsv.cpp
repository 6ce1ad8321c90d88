/*
 * Turns CSV tables of interactions, and optionally of items and monographs, into one database
 * source, or stops at the first fault with a message that names its place. The tables are parsed
 * and checked as a whole first; then items, monograph titles and interactions are read in that
 * order, generics resolved, exclusions expanded, and the source written last. In between, items,
 * categories and monographs are known by their positions in lists that only grow, with maps from
 * name, code or title to position. Items and classes named by interactions share one set of
 * category names. Names and titles are compared with case; ratings, directions and column names
 * without.
 */
#include "tools/dbwriter/SourceCsv.h"

#include "database/RecordLayout.h"
#include "protocol/RiskScale.h"
#include "protocol/Windows1252.h"
#include "tools/dbwriter/CsvReader.h"
#include "tools/formats/Escaping.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Stands for "no position" where an index is expected: an item without a generic, or an entry that
// repeats no earlier row.
constexpr size_t kNone = SIZE_MAX;

std::string Lower(std::string text)
{
    // The cast matters for bytes from 0x80 up, which may be negative as char; std::tolower is
    // undefined for negative values other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs only; a carriage return or line feed counts as text. With two blanks
// before "ab c" and one after, first is 2 and the last hit 5, so 5 - 2 + 1 = 4 characters are
// kept.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    // A text of blanks alone must leave here: substr would throw for a start of npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The parts of a list separated by sep, each trimmed, empty ones left out.
std::vector<std::string> SplitList(const std::string& list, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // With "A; ;B" the parts are "A", a blank one that is dropped, and "B". After a separator at
    // the very end, start equals the length, for which substr still gives an empty text. A name
    // that holds the separator cannot be written in such a list.
    for (size_t end;; start = end + 1) {
        end = list.find(sep, start);
        const std::string part = Trim(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!part.empty())
            parts.push_back(part);
        // Tested after the part is stored, so that the last part, which no separator follows, is
        // kept too.
        if (end == std::string::npos)
            return parts;
    }
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The rating of an interaction or an item: a letter, a code number or a word, case ignored.
bool ParseRating(const std::string& text, uint32_t& risk)
{
    // Words are matched in lower case, so the entries of kRiskWords have to be lower case to be
    // found.
    const std::string word = Lower(text);
    for (const RiskWord& known : kRiskWords) {
        if (word == known.word) {
            risk = known.risk;
            return true;
        }
    }
    // What is no known word goes to ParseRisk in upper case, so that "x" reads like "X".
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ParseRisk(upper, risk);
}

// A column a table may have. The name must be in lower case, because header cells are lowered
// before they are compared with it.
struct Column {
    const char* name;
    bool required;
};

// One table: its header's columns by name and its rows, every cell checked
// to fit the code page in which the database holds its texts.
class Table {
public:
    // Works once per object, since header_ is appended to and not cleared. Rows and columns are
    // checked before anything is imported, so a fault in the last row is reported ahead of any
    // fault of meaning in the first.
    bool Read(const CsvTable& table, std::initializer_list<Column> columns, std::string& error)
    {
        fileName_ = table.fileName;
        CsvFault fault;
        if (!ReadCsv(table.text, rows_, fault)) {
            error = fileName_ + ":" + std::to_string(fault.line) + ": column " + std::to_string(fault.column) + ": " +
                    fault.what;
            return false;
        }
        if (rows_.empty()) {
            error = fileName_ + ": the table is empty; its first line must name the columns";
            return false;
        }
        // The list of permitted columns, joined by commas, for the message about an unknown one.
        std::string known;
        for (const Column& column : columns)
            known += (known.empty() ? "" : ", ") + std::string(column.name);
        for (const CsvField& field : rows_.front().fields) {
            const std::string name = Lower(Trim(field.text));
            const auto column = std::find_if(columns.begin(), columns.end(),
                                             [&](const Column& c) { return name == c.name; });
            const std::string where = fileName_ + ":" + std::to_string(field.line) + ": column " +
                                      std::to_string(header_.size() + 1) + ": ";
            if (column == columns.end()) {
                error = where + "unknown column " + Quoted(field.text) + " (the columns are " + known + ")";
                return false;
            }
            // header_ holds only the columns to the left at this point, so a hit means that the
            // same name came earlier in the line.
            if (Index(column->name) >= 0) {
                error = where + "column " + Quoted(name) + " is named twice";
                return false;
            }
            // Stores the name from the column list, not the cell, so that a heading such as " Risk
            // " is later found as "risk". Positions in header_ match the field positions in the
            // rows.
            header_.push_back(column->name);
        }
        for (const Column& column : columns) {
            if (column.required && Index(column.name) < 0) {
                error = fileName_ + ":" + std::to_string(rows_.front().fields.front().line) + ": missing column " +
                        Quoted(column.name);
                return false;
            }
        }
        // From here on row 0 is the first row of data. Messages still give the right line, because
        // the fields carry their own line numbers.
        rows_.erase(rows_.begin());
        for (const CsvRecord& row : rows_) {
            // The accessors index a row's fields by header position, so a row with fewer fields
            // would be read past its end.
            if (row.fields.size() != header_.size()) {
                error = fileName_ + ":" + std::to_string(row.fields.front().line) + ": " +
                        std::to_string(row.fields.size()) + " fields where the header names " +
                        std::to_string(header_.size());
                return false;
            }
            // Only the possibility of conversion is tested; the encoded bytes are dropped and the
            // cells stay in UTF-8. ClaimCode relies on this check when it converts a code without
            // looking at the result.
            for (size_t i = 0; i < row.fields.size(); ++i) {
                std::string encoded, fault;
                if (!Utf8ToWindows1252(row.fields[i].text, Unmappable::Fail, encoded, fault)) {
                    if (fault == "malformed UTF-8")
                        fault += " (save the table as CSV in UTF-8)";
                    error = Where(row, i) + ": " + fault;
                    return false;
                }
            }
        }
        return true;
    }

    // Zero for a table that was never read, which lets the loops over an optional table run
    // without asking whether it was given.
    size_t Rows() const { return rows_.size(); }
    bool Has(const char* column) const { return Index(column) >= 0; }
    const std::string& FileName() const { return fileName_; }

    // The cell as written; empty when the table lacks the column.
    const std::string& Text(size_t row, const char* column) const
    {
        // Static because the function returns a reference, which must outlive the call.
        static const std::string kEmpty;
        const int index = Index(column);
        return index < 0 ? kEmpty : rows_[row].fields[index].text;
    }
    // The cell without blanks at either end.
    std::string Name(size_t row, const char* column) const { return Trim(Text(row, column)); }

    // "FILE:LINE: column N (NAME)" of a cell, and "FILE:LINE" of a row.
    std::string Where(size_t row, const char* column) const
    {
        const int index = Index(column);
        // A column the table lacks has no position to give, so the place is the row alone.
        return index < 0 ? At(row) : Where(rows_[row], static_cast<size_t>(index));
    }
    std::string At(size_t row) const { return fileName_ + ":" + std::to_string(rows_[row].fields.front().line); }

private:
    // Position of a column in the header, or -1. A linear search is repeated for each cell access;
    // the headers are short.
    int Index(const char* column) const
    {
        for (size_t i = 0; i < header_.size(); ++i)
            if (header_[i] == column)
                return static_cast<int>(i);
        return -1;
    }

    std::string Where(const CsvRecord& row, size_t index) const
    {
        return fileName_ + ":" + std::to_string(row.fields[index].line) + ": column " + std::to_string(index + 1) +
               " (" + header_[index] + ")";
    }

    std::string fileName_;
    std::vector<std::string> header_;
    std::vector<CsvRecord> rows_;
};

// An item from the items table, or one made from a name in the interactions table, which then has
// no generic, classes or rating. Elsewhere it is referred to by its position in itemList_.
struct Item {
    std::string name;
    std::string code;
    std::string generic;  // as written: a code or a name
    // Kept because the generic is resolved only after the interactions are read, when the row is
    // no longer at hand for a message.
    std::string genericWhere;
    std::vector<std::string> classes;
    // Unset when the cell is empty or missing, which differs from a stated rating of 0.
    std::optional<uint32_t> risk;
    std::string where;  // the row that gave it
    // Position of the generic in itemList_, set by ResolveGenerics; kNone also for an item that
    // names itself.
    size_t genericItem = kNone;
};

struct Monograph {
    std::string title;
    std::string text;
    std::string textWhere;  // where the text was given; empty: not yet
    // Set once an interaction names the title; an unused monograph gives a warning but is still
    // written.
    bool used = false;
    std::string where;
    std::vector<size_t> excludedItems;
    // Item positions with the smaller one first, so that "A+B" and "B+A" become the same pair.
    std::vector<std::pair<size_t, size_t>> excludedPairs;
};

// An interaction entry as a category lists it: from one category, naming another.
struct EntryKey {
    // Both ends are positions in categoryNames_, and monograph is one in monographList_. As the
    // monograph belongs to the key, the same two names may be listed under several titles, with a
    // rating for each.
    size_t from = 0;
    size_t to = 0;
    size_t monograph = 0;
    bool operator<(const EntryKey& other) const
    {
        return std::tie(from, to, monograph) < std::tie(other.from, other.to, other.monograph);
    }
};

// The rating of an entry and the row that first stated it, to which repeats and contradictions are
// traced back.
struct StatedEntry {
    uint32_t risk = 0;
    size_t row = 0;
};

// Serves a single import: its lists and maps start empty and are not reset. It writes into the
// caller's warnings and error through references, so both must outlive it.
class Importer {
public:
    Importer(std::vector<std::string>& warnings, std::string& error) : warnings_(warnings), error_(error) {}

    bool Import(const CsvTables& tables, const std::string& updated, DatabaseSource& source)
    {
        const bool withMonographs = tables.monographs.has_value();
        // The text column is required only when there is no monographs table, which would
        // otherwise supply the texts.
        if (!interactions_.Read(tables.interactions,
                                {{"a", true}, {"b", true}, {"risk", true}, {"title", true}, {"text", !withMonographs},
                                 {"direction", false}},
                                error_))
            return false;
        if (tables.items && !items_.Read(*tables.items,
                                         {{"name", true}, {"code", false}, {"generic", false}, {"classes", false},
                                          {"risk", false}},
                                         error_))
            return false;
        if (withMonographs && !monographs_.Read(*tables.monographs,
                                                {{"title", true}, {"text", true}, {"excluded_items", false},
                                                 {"excluded_pairs", false}},
                                                error_))
            return false;
        // Must be set before the interactions are read: unknown names are worth a warning only if
        // an items table was given to look them up in.
        withItems_ = tables.items.has_value();
        // The order matters. Items and classes must be known before interactions name them, and
        // table titles must be entered before interactions add titles, or they would be refused as
        // duplicates. Generics may name items that only the interactions introduced, and
        // exclusions need the brands found while resolving generics. The source is written last,
        // so a failed import leaves the caller's source as it was.
        return ReadItems() && ReadMonographTitles() && ReadInteractions() && ResolveGenerics() &&
               ReadExclusions() && CheckMonographs() && Assemble(updated, source);
    }

private:
    // Returns false so that a check can report and leave in one statement.
    bool Fail(const std::string& where, const std::string& what)
    {
        error_ = where + ": " + what;
        return false;
    }

    bool ReadItems()
    {
        for (size_t row = 0; row < items_.Rows(); ++row) {
            Item item;
            item.name = items_.Name(row, "name");
            item.where = items_.At(row);
            if (item.name.empty())
                return Fail(items_.Where(row, "name"), "the name is empty");
            if (itemByName_.count(item.name))
                return Fail(items_.Where(row, "name"),
                            Quoted(item.name) + " is also named at " + itemList_[itemByName_.at(item.name)].where);
            item.code = items_.Name(row, "code");
            item.generic = items_.Name(row, "generic");
            item.genericWhere = items_.Where(row, "generic");
            item.classes = SplitList(items_.Text(row, "classes"), ';');
            const std::string risk = items_.Name(row, "risk");
            if (!risk.empty()) {
                uint32_t code = 0;
                if (!ParseRating(risk, code))
                    return Fail(items_.Where(row, "risk"), "unknown rating " + Quoted(risk) + RatingHelp(true));
                item.risk = code;
            }
            // The item is not in the list yet, so the size passed as owner is the position it is
            // about to take.
            if (!item.code.empty() && !ClaimCode(item.code, items_.Where(row, "code"), itemList_.size()))
                return false;
            itemByName_[item.name] = itemList_.size();
            itemList_.push_back(std::move(item));
        }
        // Derived codes come second, so that a code given in the table is never taken by one.
        for (size_t i = 0; i < itemList_.size(); ++i) {
            if (itemList_[i].code.empty()) {
                itemList_[i].code = DerivedItemCode(itemList_[i].name);
                // The item number serves as row number here, because up to this point the table's
                // rows have added exactly one item each.
                if (!ClaimCode(itemList_[i].code, items_.Where(i, "name"), i))
                    return false;
            }
        }
        // Gives the classes their categories before the interactions are read, so that
        // NameCategory finds a class there and does not make an item of it. A class that no
        // interaction names still gets a category.
        for (const Item& item : itemList_)
            for (const std::string& name : item.classes)
                Category(name);
        return true;
    }

    // Records code as the code of item number owner, refusing one that is too long or taken.
    bool ClaimCode(const std::string& code, const std::string& where, size_t owner)
    {
        // The length that counts is that in the database's code page: "é" takes two bytes in UTF-8
        // but one in Windows-1252. The conversion cannot fail, as cells were checked on reading
        // and derived codes are plain ASCII.
        std::string bytes, fault;
        Utf8ToWindows1252(code, Unmappable::Fail, bytes, fault);
        if (bytes.size() > kCodeSize)
            return Fail(where, "the code " + Quoted(code) + " is longer than 8 bytes");
        // emplace leaves an existing entry alone, so a clash keeps the first owner, whose name and
        // row go into the message.
        const auto [taken, added] = itemByCode_.emplace(code, owner);
        if (!added) {
            const Item& other = itemList_[taken->second];
            // Tells whether the clash comes from a hash or from a code someone wrote. For a code
            // given in the items table, owner is still one past the end of the list, so the bounds
            // test comes first and the plain wording is used.
            const bool derived = owner < itemList_.size() && itemList_[owner].code == code &&
                                 code == DerivedItemCode(itemList_[owner].name);
            return Fail(where, std::string(derived ? "the code derived from this name, " : "the code ") +
                                   Quoted(code) + ", is also the code of " + Quoted(other.name) + " (" + other.where +
                                   "); give one of them a code of its own in the items table");
        }
        return true;
    }

    // Finds the category called name or appends it. A category's number is its position in
    // categoryNames_ and does not change afterwards; Assemble depends on that.
    size_t Category(const std::string& name)
    {
        const auto [found, added] = categoryByName_.emplace(name, categoryNames_.size());
        if (added)
            categoryNames_.push_back(name);
        return found->second;
    }

    // The item or class a name of the interactions table stands for, as its category;
    // a name that is neither becomes an item of its own.
    bool NameCategory(size_t row, const char* column, size_t& category)
    {
        const std::string name = interactions_.Name(row, column);
        if (name.empty())
            return Fail(interactions_.Where(row, column), "the name is empty");
        // Once added below, the name is found here on later rows, so a new name gives one item and
        // at most one warning.
        if (!itemByName_.count(name) && !categoryByName_.count(name)) {
            if (withItems_)
                warnings_.push_back(interactions_.Where(row, column) + ": " + Quoted(name) +
                                    " is neither an item nor a class of the items table; it is taken as an item");
            Item item;
            item.name = name;
            item.where = interactions_.At(row);
            item.code = DerivedItemCode(name);
            itemByName_[name] = itemList_.size();
            // Stored before its code is claimed, unlike in ReadItems, so that ClaimCode can look
            // at the owner and say that the code was derived.
            itemList_.push_back(item);
            if (!ClaimCode(item.code, interactions_.Where(row, column), itemList_.size() - 1))
                return false;
        }
        // This is where an item gets a category of its own name, on its first mention. If a class
        // has the same name, the two share one category.
        category = Category(name);
        return true;
    }

    // Code 6 is offered for items only, since ReadInteractions refuses ratings above kRiskA.
    static std::string RatingHelp(bool forItems)
    {
        return std::string(" (X, D, C, B, A, 0, or contraindicated, major, moderate, minor, none known") +
               (forItems ? "; 6 for an item without interactions)" : ")");
    }

    // Finds the monograph by title or adds one without text. Where is kept only from the first
    // mention. The result is a number and not a reference, because a later title may make the list
    // reallocate.
    size_t MonographNumber(const std::string& title, const std::string& where)
    {
        const auto [found, added] = monographByTitle_.emplace(title, monographList_.size());
        if (added) {
            Monograph monograph;
            monograph.title = title;
            monograph.where = where;
            monographList_.push_back(monograph);
        }
        return found->second;
    }

    // Records the text of a monograph, refusing a second, different one.
    bool GiveText(Monograph& monograph, const std::string& text, const std::string& where)
    {
        // An empty text is no statement at all, so the text may be written in one row and left out
        // in the others that share the title.
        if (text.empty())
            return true;
        // The comparison is exact, blanks included, since the text is taken from the cell
        // untrimmed.
        if (!monograph.textWhere.empty() && monograph.text != text)
            return Fail(where, "the text of " + Quoted(monograph.title) + " differs from the one at " +
                                   monograph.textWhere);
        // The place, not the text, marks a monograph as having its text; CheckMonographs tests the
        // same field.
        if (monograph.textWhere.empty()) {
            monograph.text = text;
            monograph.textWhere = where;
        }
        return true;
    }

    bool ReadMonographTitles()
    {
        for (size_t row = 0; row < monographs_.Rows(); ++row) {
            const std::string title = monographs_.Name(row, "title");
            if (title.empty())
                return Fail(monographs_.Where(row, "title"), "the title is empty");
            // Only titles from earlier rows of this table can be present, as the interactions have
            // not been read yet.
            if (monographByTitle_.count(title))
                return Fail(monographs_.Where(row, "title"),
                            Quoted(title) + " is also the title at " + monographList_[monographByTitle_.at(title)].where);
            Monograph& monograph = monographList_[MonographNumber(title, monographs_.At(row))];
            if (!GiveText(monograph, monographs_.Text(row, "text"), monographs_.Where(row, "text")))
                return false;
        }
        return true;
    }

    bool ReadInteractions()
    {
        std::map<std::pair<std::string, std::string>, size_t> firstRowOfPair;
        for (size_t row = 0; row < interactions_.Rows(); ++row) {
            size_t a = 0, b = 0;
            if (!NameCategory(row, "a", a) || !NameCategory(row, "b", b))
                return false;
            uint32_t risk = 0;
            const std::string rating = interactions_.Name(row, "risk");
            if (!ParseRating(rating, risk) || risk > kRiskA)
                return Fail(interactions_.Where(row, "risk"), "unknown rating " + Quoted(rating) + RatingHelp(false));
            const std::string direction = Lower(interactions_.Name(row, "direction"));
            if (!direction.empty() && direction != "both" && direction != "a-to-b")
                return Fail(interactions_.Where(row, "direction"),
                            "the direction is \"both\" or \"a-to-b\", not " + Quoted(direction));
            const std::string title = interactions_.Name(row, "title");
            if (title.empty())
                return Fail(interactions_.Where(row, "title"), "the title is empty");
            // With a monographs table, a title that it lacks becomes a new monograph here, and
            // then needs its text from the interactions table.
            const size_t monograph = MonographNumber(title, interactions_.At(row));
            monographList_[monograph].used = true;
            if (!GiveText(monographList_[monograph], interactions_.Text(row, "text"), interactions_.Where(row, "text")))
                return false;
            size_t repeatOf = kNone;
            // An empty direction means both. A row "A, B" then states A to B and B to A; an entry
            // of a name with itself is stated once. If row 1 says A to B only and row 2 says B, A
            // for both, B to A is added, and A to B at the same rating sets repeatOf to row 1.
            if (!StateEntry({a, b, monograph}, risk, row, repeatOf) ||
                (direction != "a-to-b" && a != b && !StateEntry({b, a, monograph}, risk, row, repeatOf)))
                return false;
            if (repeatOf != kNone)
                warnings_.push_back(interactions_.At(row) + ": " + Quoted(categoryNames_[a]) + " and " +
                                    Quoted(categoryNames_[b]) + " under " + Quoted(title) +
                                    " are stated again as at " + interactions_.At(repeatOf));

            // The same two names rated differently under two titles may be a slip.
            auto names = std::make_pair(interactions_.Name(row, "a"), interactions_.Name(row, "b"));
            // Sorting the names lets "A, B" and "B, A" fall under one key.
            if (names.second < names.first)
                std::swap(names.first, names.second);
            // Later rows are compared with the first row of the pair only. Two ratings for the
            // same entry under one title have already been refused by StateEntry, so this only
            // warns about differing titles.
            const auto [first, added] = firstRowOfPair.emplace(names, row);
            if (!added && interactions_.Name(first->second, "title") != title &&
                Rating(first->second) != risk)
                warnings_.push_back(interactions_.At(row) + ": " + Quoted(names.first) + " and " +
                                    Quoted(names.second) + " are rated " + interactions_.Name(row, "risk") +
                                    " here and " + interactions_.Name(first->second, "risk") + " at " +
                                    interactions_.At(first->second));
        }
        return true;
    }

    // The result of ParseRating is ignored because the row asked about has passed the same parse
    // before.
    uint32_t Rating(size_t row) const
    {
        uint32_t risk = 0;
        ParseRating(interactions_.Name(row, "risk"), risk);
        return risk;
    }

    // Records an entry; a repeat at the same rating gives the row that stated it first.
    bool StateEntry(const EntryKey& key, uint32_t risk, size_t row, size_t& repeatOf)
    {
        const auto [found, added] = entries_.emplace(key, StatedEntry{risk, row});
        if (added) {
            // entries_ is sorted by key; this list keeps the order of the rows, in which Assemble
            // writes the interactions of a category.
            entryOrder_.push_back(key);
            return true;
        }
        const std::string pair = Quoted(categoryNames_[key.from]) + " and " + Quoted(categoryNames_[key.to]) +
                                 " under " + Quoted(monographList_[key.monograph].title);
        // A second rating for the same entry stops the import, as there is no rule for choosing
        // between the two.
        if (found->second.risk != risk)
            return Fail(interactions_.Where(row, "risk"), pair + " are rated " + interactions_.Name(row, "risk") +
                                                              " here and " +
                                                              interactions_.Name(found->second.row, "risk") + " at " +
                                                              interactions_.At(found->second.row));
        if (found->second.row != row)
            repeatOf = found->second.row;
        return true;
    }

    bool ResolveGenerics()
    {
        for (size_t i = 0; i < itemList_.size(); ++i) {
            Item& item = itemList_[i];
            if (item.generic.empty())
                continue;
            // A text that is both the code of one item and the name of another is taken as the
            // code.
            const auto byCode = itemByCode_.find(item.generic);
            const auto byName = itemByName_.find(item.generic);
            if (byCode != itemByCode_.end())
                item.genericItem = byCode->second;
            else if (byName != itemByName_.end())
                item.genericItem = byName->second;
            else
                return Fail(item.genericWhere, Quoted(item.generic) + " is the code or name of no item");
            // An item that names itself as its generic counts as having none.
            if (item.genericItem == i)
                item.genericItem = kNone;
        }
        // A brand stands for its generic: what the generic takes part in and is excluded from reaches it.
        brands_.assign(itemList_.size(), {});
        for (size_t i = 0; i < itemList_.size(); ++i) {
            std::set<size_t> seen = {i};
            // Follows the chain of generics to its end. If item 0 has generic 1 and item 1 has
            // generic 2, brands_[1] becomes {0} and brands_[2] becomes {0, 1}. The set ends the
            // walk when the chain runs in a circle, and keeps an item from being its own brand.
            for (size_t g = itemList_[i].genericItem; g != kNone && seen.insert(g).second; g = itemList_[g].genericItem)
                brands_[g].push_back(i);
        }
        return true;
    }

    // The item called name, or a fault at where.
    bool ItemNamed(const std::string& name, const std::string& where, size_t& item)
    {
        const auto found = itemByName_.find(name);
        if (found == itemByName_.end())
            return Fail(where, Quoted(name) + " is the name of no item");
        item = found->second;
        return true;
    }

    // The two items of "A+B"; a name may itself hold '+', as long as one split fits.
    bool ItemPair(const std::string& text, const std::string& where, std::pair<size_t, size_t>& pair)
    {
        // Tries each '+' as the joint. "A+B+C" is accepted if only "A" and "B+C" are items, but
        // refused if "A+B" and "C" are items as well. The pair is meaningful only when the
        // function returns true.
        int fits = 0;
        for (size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+', plus + 1)) {
            const auto a = itemByName_.find(Trim(text.substr(0, plus)));
            const auto b = itemByName_.find(Trim(text.substr(plus + 1)));
            if (a != itemByName_.end() && b != itemByName_.end()) {
                pair = {a->second, b->second};
                ++fits;
            }
        }
        if (fits == 1)
            return true;
        return Fail(where, Quoted(text) + (fits ? " splits into item names in more than one way"
                                                : " is not two item names joined by '+'"));
    }

    // The item and its brands.
    std::vector<size_t> WithBrands(size_t item) const
    {
        // Works downwards only: excluding a generic reaches its brands, while excluding a brand
        // leaves the generic and its other brands alone. brands_ must have been filled for the
        // whole item list.
        std::vector<size_t> items = {item};
        items.insert(items.end(), brands_[item].begin(), brands_[item].end());
        return items;
    }

    bool ReadExclusions()
    {
        for (size_t row = 0; row < monographs_.Rows(); ++row) {
            // The title is certain to be in the map, since ReadMonographTitles entered those of
            // all rows.
            Monograph& monograph = monographList_[monographByTitle_.at(monographs_.Name(row, "title"))];
            for (const std::string& name : SplitList(monographs_.Text(row, "excluded_items"), ';')) {
                size_t item = 0;
                if (!ItemNamed(name, monographs_.Where(row, "excluded_items"), item))
                    return false;
                for (const size_t excluded : WithBrands(item))
                    monograph.excludedItems.push_back(excluded);
            }
            for (const std::string& text : SplitList(monographs_.Text(row, "excluded_pairs"), ';')) {
                std::pair<size_t, size_t> pair;
                if (!ItemPair(text, monographs_.Where(row, "excluded_pairs"), pair))
                    return false;
                // Crosses both sides with their brands. If item 4 has the brand 7 and is paired
                // with item 2, the result is (2, 4) and (2, 7).
                for (const size_t a : WithBrands(pair.first))
                    for (const size_t b : WithBrands(pair.second))
                        monograph.excludedPairs.emplace_back(std::min(a, b), std::max(a, b));
            }
            // std::unique drops only neighbours that are equal, so the lists are sorted first.
            // Duplicates arise when a list names both a generic and its brand.
            std::sort(monograph.excludedItems.begin(), monograph.excludedItems.end());
            monograph.excludedItems.erase(std::unique(monograph.excludedItems.begin(), monograph.excludedItems.end()),
                                          monograph.excludedItems.end());
            std::sort(monograph.excludedPairs.begin(), monograph.excludedPairs.end());
            monograph.excludedPairs.erase(std::unique(monograph.excludedPairs.begin(), monograph.excludedPairs.end()),
                                          monograph.excludedPairs.end());
        }
        return true;
    }

    bool CheckMonographs()
    {
        for (const Monograph& monograph : monographList_) {
            // Can be decided only now, because the text may come from either table and from any
            // row that has the title.
            if (monograph.textWhere.empty())
                return Fail(monograph.where, Quoted(monograph.title) +
                                                 " has no text: give it in the text column or the monographs table");
            if (!monograph.used)
                warnings_.push_back(monograph.where + ": no interaction names " + Quoted(monograph.title));
        }
        return true;
    }

    bool Assemble(const std::string& updated, DatabaseSource& source)
    {
        // Happens when neither table has a row of data, since an interaction row either finds a
        // known name or adds an item.
        if (itemList_.empty())
            return Fail(interactions_.FileName(), "the tables name no item");
        // Nothing below reports a failure, so the old content is given up only here. As updated is
        // read after this, it must not refer to a part of source.
        source = {};
        source.updated = updated;
        for (const Item& item : itemList_) {
            // The generic is written as its code, also where the table gave it by name.
            const std::string generic = item.genericItem == kNone ? std::string() : itemList_[item.genericItem].code;
            source.items.push_back({item.name, item.code, generic, item.code, item.risk});
        }
        for (size_t i = 0; i < itemList_.size(); ++i) {
            // Each item gets an entity under its own code, which is why the exclusions below can
            // be written as item codes.
            SourceEntity entity = {itemList_[i].code, {}};
            std::set<size_t> seen;
            // Collects categories from the item and then up its chain of generics. A brand B whose
            // generic G has the class K is listed under G and K, and under B if that is a category
            // too. The set again stops a circle.
            for (size_t g = i; g != kNone && seen.insert(g).second; g = itemList_[g].genericItem) {
                // An item that no interaction names has no category of its own, unless a class has
                // its name.
                if (categoryByName_.count(itemList_[g].name))
                    AddOnce(entity.categories, itemList_[g].name);
                for (const std::string& name : itemList_[g].classes)
                    AddOnce(entity.categories, name);
            }
            source.entities.push_back(std::move(entity));
        }
        // Written in the order of categoryNames_, so that key.from can be used below as an index
        // into source.categories.
        for (const std::string& name : categoryNames_)
            source.categories.push_back({name, {}});
        for (const EntryKey& key : entryOrder_)
            source.categories[key.from].interactions.push_back(
                {categoryNames_[key.to], monographList_[key.monograph].title, entries_.at(key).risk});
        for (const Monograph& monograph : monographList_) {
            SourceMonograph out;
            out.id = monograph.title;
            out.text = MonographHtml(monograph.title, monograph.text);
            for (const size_t item : monograph.excludedItems)
                out.excludedEntities.push_back(itemList_[item].code);
            for (const auto& [a, b] : monograph.excludedPairs)
                out.excludedPairs.emplace_back(itemList_[a].code, itemList_[b].code);
            source.monographs.push_back(std::move(out));
        }
        return true;
    }

    // Keeps the order of first mention, which a set would lose; a class shared by brand and
    // generic is listed once.
    static void AddOnce(std::vector<std::string>& list, const std::string& name)
    {
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    }

    std::vector<std::string>& warnings_;
    std::string& error_;
    Table interactions_, items_, monographs_;
    bool withItems_ = false;
    std::vector<Item> itemList_;
    // The maps hold positions and not pointers, since growing itemList_ moves its items.
    std::unordered_map<std::string, size_t> itemByName_, itemByCode_;
    std::vector<std::string> categoryNames_;
    std::unordered_map<std::string, size_t> categoryByName_;
    std::vector<Monograph> monographList_;
    std::unordered_map<std::string, size_t> monographByTitle_;
    std::map<EntryKey, StatedEntry> entries_;
    std::vector<EntryKey> entryOrder_;
    // For each item, the items that have it in their chain of generics. Its size is fixed in
    // ResolveGenerics, so no item may be added after that.
    std::vector<std::vector<size_t>> brands_;
};

}  // namespace

// Depends on nothing but the bytes of the name, so a name gets the same code in every import,
// whatever other items there are; a change of case or spelling gives another code. Two names can
// share a code, which ClaimCode reports.
std::string DerivedItemCode(const std::string& name)
{
    // 40 bits of the name's FNV-1a hash in 8 characters of Crockford's base 32.
    static constexpr char kDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    uint64_t hash = 0xCBF29CE484222325ull;
    // Without the cast, a byte from 0x80 up could be sign-extended and flip the upper bits of the
    // hash, giving different codes where char is signed and where it is not.
    for (const char c : name)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    std::string code;
    // Takes five bits at a time from the low end, so the first character comes from the lowest
    // bits: 17 gives 'H' and 18 gives 'J', as the digits skip 'I'. The upper 24 bits of the hash
    // are not used.
    for (int i = 0; i < 8; ++i, hash >>= 5)
        code += kDigits[hash & 31];
    return code;
}

std::string MonographHtml(const std::string& title, const std::string& text)
{
    // A text that starts with '<' is taken as finished HTML and returned unchanged, without a
    // heading. One blank before it is enough to have it escaped as plain text.
    if (!text.empty() && text.front() == '<')
        return text;
    std::string html = "<h3>" + HtmlEscaped(title) + "</h3>";
    std::string paragraph;
    size_t start = 0;
    // Blank lines separate paragraphs, and a single line feed becomes a line break. "a", "b", an
    // empty line and "c" give two paragraphs, the first of two lines.
    for (size_t end;; start = end + 1) {
        end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!Trim(line).empty())
            paragraph += (paragraph.empty() ? "" : "<br>\n") + HtmlEscaped(line);
        // The end of the text closes a paragraph as a blank line does, or the last one would be
        // lost. The test for an empty paragraph keeps several blank lines in a row from producing
        // empty ones.
        if ((Trim(line).empty() || end == std::string::npos) && !paragraph.empty()) {
            html += "\n<p>" + paragraph + "</p>";
            paragraph.clear();
        }
        if (end == std::string::npos)
            return html;
    }
}

// On failure source is unchanged, but warnings may hold those found before the fault. Both
// warnings and error are emptied first, so nothing from an earlier call remains.
bool ImportCsvTables(const CsvTables& tables, const std::string& updated, DatabaseSource& source,
                     std::vector<std::string>& warnings, std::string& error)
{
    warnings.clear();
    error.clear();
    return Importer(warnings, error).Import(tables, updated, source);
}
