/*
 * Matches the names of a medication list to database items, finds the interacting pairs among them
 * and appends the result as JSON or CSV text. Screener holds the item names already written in
 * both notations, and a ScreenWorkspace borrows it for list after list. Screen runs Match,
 * FindPairs and one writer in that order, since each reads members that the step before has
 * filled. Those members are emptied and refilled for each list, while the monograph titles stay
 * cached in the workspace.
 */
#include "tools/interact-screen/Screening.h"

#include "database/NameMatching.h"
#include "htmlview/HtmlMarkdown.h"
#include "protocol/Utf8.h"
#include "protocol/Windows1252.h"
#include "tools/formats/Escaping.h"

#include <algorithm>
#include <cstring>

namespace {

// Writers into room made beforehand: each returns the end of what it wrote.
char* Put(char* at, std::string_view text)
{
    // No bound is checked here or in PutNumber; the caller must have made enough room.
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* PutNumber(char* at, uint32_t number)
{
    // Ten digits hold the largest 32-bit number, 4294967295. They arise last digit first, 305 as
    // 5, 0, 3, and are copied out backwards; the do loop lets 0 give one digit.
    char digits[10];
    size_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (length > 0)
        *at++ = digits[--length];
    return at;
}

}  // namespace

ScreenCounts& ScreenCounts::operator+=(const ScreenCounts& other)
{
    lists += other.lists;
    pairs += other.pairs;
    notFound += other.notFound;
    malformed += other.malformed;
    return *this;
}

void AppendCsvField(std::string& out, std::string_view utf8)
{
    // An empty field stays unquoted, and the test for it also guards front() and back().
    const bool quoted = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!utf8.empty() && (utf8.front() == ' ' || utf8.front() == '\t' || utf8.back() == ' ' ||
                                           utf8.back() == '\t'));
    if (!quoted) {
        out.append(utf8);
        return;
    }
    out += '"';
    for (const char c : utf8) {
        // A quote within the field is doubled, so a"b becomes "a""b", the form ReadCsvFields reads
        // back.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Keeps a reference to the view, which must outlive the Screener, just as the Screener must
// outlive its workspaces.
Screener::Screener(const DatabaseView& view, uint32_t minimumRisk) : view_(view), minimumRisk_(minimumRisk)
{
    const uint32_t count = view.ItemCount();
    itemJson_.resize(count);
    itemCsv_.resize(count);
    for (uint32_t item = 0; item < count; ++item) {
        // An item without a name gets an empty one, so that places in both vectors stay equal to
        // item numbers.
        const char* name = view.ItemNameBytes(item);
        const std::string utf8 = Windows1252ToUtf8(name ? name : "");
        AppendJsonQuoted(itemJson_[item], utf8);
        AppendCsvField(itemCsv_[item], utf8);
    }
}

ScreenWorkspace::ScreenWorkspace(const Screener& screener) : screener_(screener)
{
    // A title for every monograph the table can hold, up to a bound that a damaged count cannot pass.
    const DatabaseHeader* header = screener.View().Header();
    // Without a header the tables are empty, and Title then builds each title in scratch_.
    const uint32_t monographs = std::min<uint32_t>(header ? header->monographCount : 0, 1u << 22);
    for (std::vector<std::string>& titles : titles_)
        titles.resize(monographs);
}

void ScreenWorkspace::Match(const MedicationList& list)
{
    matched_.clear();
    notFound_.clear();
    selection_.Clear();
    for (size_t i = 0; i < list.names.size(); ++i) {
        uint32_t item = 0;
        // An item number beyond the count is treated as not found, because ItemJson and ItemCsv
        // index their vectors without a check.
        if (MatchItemUtf8(screener_.View(), list.names[i], &item) == NameMatch::Matched &&
            item < screener_.View().ItemCount()) {
            matched_.push_back({i, item});
            selection_.Add(item);
        } else {
            notFound_.push_back(i);
        }
    }
}

void ScreenWorkspace::FindPairs()
{
    // Cleared before the test, so that a list with fewer than two items, or one whose analysis
    // fails, reports no pairs instead of those of the list before.
    pairs_.clear();
    rows_.clear();
    if (selection_.Count() >= 2 && AnalyseSelection(screener_.View(), selection_, rows_, analysis_))
        CollectPairs(rows_, screener_.MinimumRisk(), pairs_);
}

// Builds a title when it is first asked for and returns the stored text afterwards. A monograph
// beyond the table shares scratch_, so that reference holds only until the next such call.
const std::string& ScreenWorkspace::Title(uint32_t monograph, ScreenFormat format)
{
    std::vector<std::string>& titles = titles_[format == ScreenFormat::Csv];
    std::string& title = monograph < titles.size() ? titles[monograph] : scratch_;
    if (title.empty() || &title == &scratch_) {
        title.clear();
        const std::string text = MonographTitle(screener_.View().MonographTextBytes(monograph), monograph);
        if (format == ScreenFormat::Csv)
            AppendCsvField(title, text);
        else
            AppendJsonQuoted(title, text);
    }
    return title;
}

void ScreenWorkspace::WriteJson(const MedicationList& list, std::string& out)
{
    out += "{\"id\":";
    // Already JSON text, so it goes out without further quoting.
    out += list.id;
    out += ",\"matched\":[";
    for (size_t i = 0; i < matched_.size(); ++i) {
        out += i ? ",{\"name\":" : "{\"name\":";
        AppendJsonQuoted(out, list.names[matched_[i].name]);
        out += ",\"item\":";
        out += screener_.ItemJson(matched_[i].item);
        out += '}';
    }
    out += "],\"not_found\":[";
    for (size_t i = 0; i < notFound_.size(); ++i) {
        if (i)
            out += ',';
        AppendJsonQuoted(out, list.names[notFound_[i]]);
    }
    out += "],\"pairs\":[";
    for (size_t i = 0; i < pairs_.size(); ++i) {
        // The pairs are most of the output: each is written in one piece.
        const InteractingPair& pair = pairs_[i];
        const std::string& first = screener_.ItemJson(pair.first);
        const std::string& second = screener_.ItemJson(pair.second);
        const std::string& title = Title(pair.monograph, ScreenFormat::JsonLines);
        const size_t at = out.size();
        // The 96 bytes cover what surrounds the three strings: at most 58 of fixed text, with the
        // longer ",\"letter\":null", and two numbers of up to 10 digits, 78 in all. A longer key
        // needs this sum done again. The pointer is taken after the resize, which may move the
        // text.
        out.resize(at + first.size() + second.size() + title.size() + 96);
        char* p = out.data() + at;
        p = Put(p, i ? ",{\"items\":[" : "{\"items\":[");
        p = Put(p, first);
        *p++ = ',';
        p = Put(p, second);
        p = Put(p, "],\"risk\":");
        p = PutNumber(p, pair.risk);
        if (const char letter = RiskLetter(pair.risk)) {
            p = Put(p, ",\"letter\":\"");
            *p++ = letter;
            *p++ = '"';
        } else {
            p = Put(p, ",\"letter\":null");
        }
        p = Put(p, ",\"monograph\":");
        p = PutNumber(p, pair.monograph);
        p = Put(p, ",\"title\":");
        p = Put(p, title);
        *p++ = '}';
        // Cuts off the room that was not used, so the next append follows directly.
        out.resize(static_cast<size_t>(p - out.data()));
    }
    out += "],\"duplicates\":[";
    // Names whose items share a generic code: one drug named more than once.
    matchedItems_.clear();
    // Built in the order of matched_, so a group's member is a place in both. If the second of
    // three names was not found, member 1 is matched_[1], whose name is 2, the third name of the
    // list.
    for (const Matched& matched : matched_)
        matchedItems_.push_back(matched.item);
    FindDuplicateTherapy(screener_.View(), matchedItems_, duplicates_);
    for (size_t g = 0; g < duplicates_.size(); ++g) {
        out += g ? ",{\"names\":[" : "{\"names\":[";
        for (size_t m = 0; m < duplicates_[g].members.size(); ++m) {
            if (m)
                out += ',';
            AppendJsonQuoted(out, list.names[matched_[duplicates_[g].members[m]].name]);
        }
        out += "],\"item\":";
        out += screener_.ItemJson(duplicates_[g].generic);
        out += '}';
    }
    out += "]}\n";
}

void ScreenWorkspace::WriteCsv(const MedicationList& list, std::string& out, std::string& notFoundOut)
{
    std::string id;
    AppendCsvField(id, list.idText);
    for (const InteractingPair& pair : pairs_) {
        const std::string& first = screener_.ItemCsv(pair.first);
        const std::string& second = screener_.ItemCsv(pair.second);
        const std::string& title = Title(pair.monograph, ScreenFormat::Csv);
        const size_t at = out.size();
        // Six commas, two numbers of up to 10 digits, one letter and the line end make 29 bytes,
        // within the 40 added.
        out.resize(at + id.size() + first.size() + second.size() + title.size() + 40);
        char* p = out.data() + at;
        p = Put(p, id);
        *p++ = ',';
        p = Put(p, first);
        *p++ = ',';
        p = Put(p, second);
        *p++ = ',';
        p = PutNumber(p, pair.risk);
        *p++ = ',';
        // A risk without a letter leaves the column empty, and the comma after it is still
        // written, so the row keeps its seven columns.
        if (const char letter = RiskLetter(pair.risk))
            *p++ = letter;
        *p++ = ',';
        p = PutNumber(p, pair.monograph);
        *p++ = ',';
        p = Put(p, title);
        p = Put(p, "\r\n");
        out.resize(static_cast<size_t>(p - out.data()));
    }
    // Names not found go to their own output, one row each; a list with neither pairs nor
    // unmatched names leaves no row at all.
    for (const size_t name : notFound_) {
        AppendCsvField(notFoundOut, list.idText);
        notFoundOut += ',';
        AppendCsvField(notFoundOut, list.names[name]);
        notFoundOut += "\r\n";
    }
}

void ScreenWorkspace::Screen(const MedicationList& list, ScreenFormat format, std::string& out,
                             std::string& notFoundOut, ScreenCounts& counts)
{
    Match(list);
    FindPairs();
    if (format == ScreenFormat::JsonLines)
        WriteJson(list, out);
    else
        WriteCsv(list, out, notFoundOut);
    // Adds to the caller's counts, so one ScreenCounts can run over many lists; malformed is not
    // touched here.
    ++counts.lists;
    counts.pairs += pairs_.size();
    counts.notFound += notFound_.size();
}
