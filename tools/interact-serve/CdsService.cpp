/*
 * Answers CDS Hooks calls for order-select and order-sign with cards about interacting drugs,
 * duplicate therapy and drugs it could not check. AnswerCall validates the JSON body, turns the
 * draft orders and the prefetched active medications into Drug entries, analyses their items
 * together and sorts the resulting cards by severity. ReadDrug finds the item of a medication
 * through the NameTable first and the database's name matching second. The table has to be loaded
 * beforehand; AnswerCall only reads it and the database. DiscoveryDocument announces the two
 * services and the prefetch key that AnswerCall looks for.
 */
#include "tools/interact-serve/CdsService.h"

#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/NameMatching.h"
#include "htmlview/HtmlMarkdown.h"
#include "protocol/RiskScale.h"
#include "protocol/Utf8.h"
#include "protocol/Windows1252.h"
#include "tools/dbwriter/CsvReader.h"
#include "tools/formats/Escaping.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

using nlohmann::json;

namespace {

// Reads the whole file in binary mode, so line ends reach the CSV reader as they are in the file.
// Errors are returned as text for the caller to pass on.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Changes the letters A to Z alone and leaves other bytes as they are, so UTF-8 sequences stay
// whole. Accented capitals therefore remain different from their small letters.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return lower;
}

// One medication of a call: a draft order or an active medication.
struct Drug {
    std::string name;       // as the record names it
    std::string reference;  // "MedicationRequest/<id>", when it has an id
    // BundleRequests supplies drafts and active medications in the same form; AnswerCall sets this
    // flag and isNew for the drafts alone.
    bool draft = false;
    bool isNew = false;     // a draft order this call is about
    // item means something only when this is true; the code tests it before using the number.
    bool matched = false;
    uint32_t item = 0;
};

// Returns null for a missing member and also when object is not a JSON object, so lookups can be
// chained through input of any shape. The pointer leads into object and is good as long as that
// is.
const json* Member(const json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A missing member and one that is not a string both give an empty text, so callers need a single
// test.
std::string StringMember(const json& object, const char* name)
{
    const json* member = Member(object, name);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

// A CodeableConcept's text, else the display of its first coding that has one.
std::string ConceptName(const json& codeable)
{
    std::string name = StringMember(codeable, "text");
    if (!name.empty())
        return name;
    if (const json* codings = Member(codeable, "coding"); codings && codings->is_array()) {
        for (const json& coding : *codings) {
            name = StringMember(coding, "display");
            if (!name.empty())
                return name;
        }
    }
    return {};
}

// The CodeableConcept that names a MedicationRequest's medication: its own, or that of the contained Medication it refers to.
const json* MedicationConcept(const json& request)
{
    // The request's own concept wins. Without it, only a reference to a contained resource is
    // followed: #med1 leads to the Medication in contained whose id is med1. A lone # or a
    // reference without # gives null.
    if (const json* codeable = Member(request, "medicationCodeableConcept"); codeable && codeable->is_object())
        return codeable;
    const json* reference = Member(request, "medicationReference");
    const std::string target = reference ? StringMember(*reference, "reference") : std::string();
    const json* contained = Member(request, "contained");
    if (target.size() < 2 || target[0] != '#' || !contained || !contained->is_array())
        return nullptr;
    for (const json& resource : *contained) {
        if (StringMember(resource, "resourceType") == "Medication" && StringMember(resource, "id") == target.substr(1))
            if (const json* code = Member(resource, "code"); code && code->is_object())
                return code;
    }
    return nullptr;
}

// The item a MedicationRequest names: by the table's codings, then the table's texts, then by name.
Drug ReadDrug(const json& request, const ServiceDatabase& database, const NameTable& names)
{
    Drug drug;
    const std::string id = StringMember(request, "id");
    if (!id.empty())
        drug.reference = "MedicationRequest/" + id;
    const json* codeable = MedicationConcept(request);
    if (codeable)
        drug.name = ConceptName(*codeable);
    const std::string* tabled = nullptr;
    if (codeable) {
        if (const json* codings = Member(*codeable, "coding"); codings && codings->is_array()) {
            // Codings are tried in their order, and the first one the table knows decides. They
            // come before the text because a code names a drug more exactly than free wording.
            for (const json& coding : *codings) {
                tabled = names.ForCoding(StringMember(coding, "system"), StringMember(coding, "code"));
                if (tabled)
                    break;
            }
        }
    }
    if (!tabled && !drug.name.empty())
        tabled = names.ForText(drug.name);
    if (drug.name.empty())
        drug.name = id.empty() ? "an order without a medication's name" : "order " + id + " (no medication name)";
    // The item is sought under the table's wording if there is one, while cards about duplicates
    // and unknown drugs show the name from the record.
    const std::string& lookedUp = tabled ? *tabled : drug.name;
    // An index outside the database counts as not matched, so AnswerCall can use the item of a
    // matched drug without testing the range again.
    drug.matched = MatchItemUtf8(database.View(), lookedUp, &drug.item) == NameMatch::Matched &&
                   drug.item < database.View().ItemCount();
    return drug;
}

// The MedicationRequests of a Bundle.
std::vector<const json*> BundleRequests(const json& bundle)
{
    // The pointers lead into the bundle, which must outlive them; in AnswerCall the parsed call
    // does. Entries without a resource and resources of other types are passed over.
    std::vector<const json*> requests;
    const json* entries = Member(bundle, "entry");
    if (!entries || !entries->is_array())
        return requests;
    for (const json& entry : *entries) {
        const json* resource = Member(entry, "resource");
        if (resource && StringMember(*resource, "resourceType") == "MedicationRequest")
            requests.push_back(resource);
    }
    return requests;
}

const char* Indicator(uint32_t risk)
{
    // The severe test comes first; of the remaining codes, those up to kRiskC give a warning and
    // higher ones information.
    return IsSevereRisk(risk) ? "critical" : risk <= kRiskC ? "warning" : "info";
}

// The override reasons every alerting card offers, as JSON.
const std::string& OverrideReasonsJson()
{
    // Built at the first use and kept, since the text is the same for each card. C++ guarantees
    // that the initialisation runs once even when several threads arrive together.
    static const std::string reasons = [] {
        static const std::pair<const char*, const char*> kReasons[] = {
            {"benefit-outweighs-risk", "Benefit outweighs the risk"},
            {"already-tolerated", "Patient has tolerated the combination before"},
            {"will-monitor", "Will monitor the patient"},
            {"not-relevant", "Not relevant for this patient"},
        };
        json list = json::array();
        for (const auto& [code, display] : kReasons)
            list.push_back({{"system", kOverrideReasonSystem}, {"code", code}, {"display", display}});
        return list.dump();
    }();
    return reasons;
}

// A card as JSON, with its rank: critical cards first, then warnings, then information.
struct CardText {
    int rank;
    std::string json;
};

// Puts a card together as text. detailJson and the database's label must already be JSON and go in
// unchanged; summary is plain text and is quoted here. The rank follows from the indicator:
// critical 0, warning 1, anything else 2.
CardText Card(const std::string& summary, const char* indicator, const std::string& detailJson,
              const ServiceDatabase& database, bool overridable)
{
    CardText card;
    card.rank = std::strcmp(indicator, "critical") == 0 ? 0 : std::strcmp(indicator, "warning") == 0 ? 1 : 2;
    std::string& out = card.json;
    out.reserve(detailJson.size() + summary.size() + 512);
    // Cut before quoting, so the limit of 139 counts the characters of the text and no escape
    // sequence can be split.
    out.append("{\"summary\":").append(JsonQuoted(CutToCharacters(summary, 139)));
    out.append(",\"indicator\":\"").append(indicator).append("\"");
    out.append(",\"detail\":").append(detailJson);
    out.append(",\"source\":{\"label\":").append(database.LabelJson()).append("}");
    // Override reasons go with cards that warn of something to be weighed; the cards that only say
    // what was not checked are made without them.
    if (overridable)
        out.append(",\"overrideReasons\":").append(OverrideReasonsJson());
    out.append("}");
    return card;
}

std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined.append(joined.empty() ? "" : ", ").append(name);
    return joined;
}

// One bullet for each name. Names come from the call and may hold Markdown signs, so they are
// escaped; JoinedNames does not do this because its result goes into the summary.
std::string MarkdownList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list.append("- ").append(MarkdownEscaped(name)).append("\n");
    return list;
}

}  // namespace

// Reads a CSV table that leads from codings or texts to item names. The first record is the
// header; its columns may stand in any order and in any mix of capitals. The load ends with false
// at the first faulty row, and the message names the file and the line.
bool NameTable::Load(const std::string& path, std::string& error)
{
    std::string text;
    if (!ReadTextFile(path, text, error))
        return false;
    std::vector<CsvRecord> records;
    CsvFault fault;
    if (!ReadCsv(text, records, fault)) {
        error = path + ":" + std::to_string(fault.line) + ": " + fault.what;
        return false;
    }
    if (records.empty()) {
        error = path + ": no header";
        return false;
    }
    size_t column[4];
    const char* kColumns[4] = {"system", "code", "text", "item"};
    for (size_t c = 0; c < 4; ++c) {
        const auto& header = records[0].fields;
        const auto found = std::find_if(header.begin(), header.end(),
                                        [&](const CsvField& field) { return Lower(field.text) == kColumns[c]; });
        if (found == header.end()) {
            error = path + ": the header has no column \"" + kColumns[c] + "\"";
            return false;
        }
        // Keeps the position of each wanted column, so that field(3) below is the item wherever
        // that column stands.
        column[c] = static_cast<size_t>(found - header.begin());
    }
    for (size_t r = 1; r < records.size(); ++r) {
        const auto& fields = records[r].fields;
        // A row shorter than the header gives empty texts for the missing columns instead of
        // reading past its end.
        const auto field = [&](size_t c) { return column[c] < fields.size() ? fields[column[c]].text : std::string(); };
        const std::string where = path + ":" + std::to_string(fields.empty() ? 0 : fields[0].line) + ": ";
        const std::string item = field(3);
        if (item.empty()) {
            error = where + "no item";
            return false;
        }
        // A coding needs both its system and its code. A row with just one of them is still
        // accepted if it has a text, and is then found by that text alone.
        const bool coded = !field(0).empty() && !field(1).empty();
        if (!coded && field(2).empty()) {
            error = where + "neither a system and code nor a text";
            return false;
        }
        // A row may fill both tables. When a coding or a text comes again, the later row replaces
        // the earlier one.
        if (coded)
            codings_[{field(0), field(1)}] = item;
        if (!field(2).empty())
            texts_[Lower(field(2))] = item;
    }
    return true;
}

// System and code must match exactly, capitals included. Returns null if the pair is not in the
// table; otherwise the pointer leads into the table itself.
const std::string* NameTable::ForCoding(std::string_view system, std::string_view code) const
{
    const auto found = codings_.find(std::make_pair(std::string(system), std::string(code)));
    return found == codings_.end() ? nullptr : &found->second;
}

const std::string* NameTable::ForText(std::string_view text) const
{
    // Load stored the texts in the form Lower gives, so the same change is needed here for the
    // keys to meet.
    const auto found = texts_.find(Lower(text));
    return found == texts_.end() ? nullptr : &found->second;
}

// Cuts by characters, not bytes, and counts the ellipsis in the limit. With count 4, abcd stays
// whole, while abcdef becomes abc and the ellipsis.
std::string CutToCharacters(std::string_view utf8, size_t count)
{
    if (count == 0)
        return {};
    size_t characters = 0;
    size_t at = 0;
    size_t cutAt = 0;  // where the text is cut if it must be: room for the ellipsis
    while (at < utf8.size()) {
        char32_t c = 0;
        // Moves on by at least one byte, so the loop ends even if the decoder reports a length of
        // 0.
        const size_t length = std::max<size_t>(1, DecodeUtf8(utf8, at, c));
        // Notes where the last allowed character begins. Whether a cut is needed shows only once a
        // further character turns up; its place is then taken by the ellipsis. In abcdef with
        // count 4 this is offset 3.
        if (characters == count - 1)
            cutAt = at;
        if (++characters > count)
            return std::string(utf8.substr(0, cutAt)) + "\xE2\x80\xA6";
        at += length;
    }
    return std::string(utf8);
}

std::string ErrorBody(std::string_view message)
{
    // Goes through the JSON library so that quotes in the message are escaped; several messages of
    // AnswerCall contain them.
    return json{{"error", std::string(message)}}.dump();
}

std::string DiscoveryDocument()
{
    // The key medications is the one AnswerCall reads under prefetch, so the two must change
    // together. The client replaces the part in double braces with the patient's id.
    const json prefetch = {{"medications", "MedicationRequest?patient={{context.patientId}}&status=active"}};
    // The JSON library makes an object of a braced list whose entries are all pairs beginning with
    // a string, and an array of other lists. The extra braces therefore matter: services becomes
    // an array of two objects.
    const json services = {
        {"services",
         {{{"hook", "order-select"},
           {"id", kOrderSelectService},
           {"title", "Drug interactions of the selected orders"},
           {"description", "Interacting pairs, duplicate therapy and unknown drugs among the orders being selected "
                           "and the patient's active medications, rated X, D, C, B or A, with the monograph behind each."},
           {"prefetch", prefetch}},
          {{"hook", "order-sign"},
           {"id", kOrderSignService},
           {"title", "Drug interactions of the orders to sign"},
           {"description", "Interacting pairs, duplicate therapy and unknown drugs among the orders about to be signed "
                           "and the patient's active medications, rated X, D, C, B or A, with the monograph behind each."},
           {"prefetch", prefetch}}}}};
    return services.dump();
}

// Checks the call from the outside in and returns at the first thing wrong: 404 for an unknown
// service, 400 for a malformed body, 503 if the analysis fails. After that, missing details lead
// to cards or are passed over, not to an error.
CdsReply AnswerCall(const ServiceDatabase& database, const NameTable& names, std::string_view serviceId,
                    std::string_view body, uint32_t mostLenientRisk)
{
    const bool select = serviceId == kOrderSelectService;
    if (!select && serviceId != kOrderSignService)
        return {404, ErrorBody("no service \"" + std::string(serviceId) + "\": there are " + kOrderSelectService +
                               " and " + kOrderSignService)};
    // The last argument turns exceptions off; a body that does not parse gives a discarded value,
    // which the next line tests.
    const json call = json::parse(body, nullptr, false);
    if (call.is_discarded() || !call.is_object())
        return {400, ErrorBody("the body is not a JSON object")};
    const char* hook = select ? "order-select" : "order-sign";
    const json* hookMember = Member(call, "hook");
    if (!hookMember || !hookMember->is_string())
        return {400, ErrorBody("no \"hook\"")};
    if (*hookMember != hook)
        return {400, ErrorBody(std::string("\"hook\" is not \"") + hook + "\", the hook of " + std::string(serviceId))};
    const json* instance = Member(call, "hookInstance");
    if (!instance || !instance->is_string() || instance->get<std::string>().empty())
        return {400, ErrorBody("no \"hookInstance\"")};
    const json* context = Member(call, "context");
    if (!context || !context->is_object())
        return {400, ErrorBody("no \"context\"")};
    const json* draftOrders = Member(*context, "draftOrders");
    if (!draftOrders || !draftOrders->is_object())
        return {400, ErrorBody("no \"context.draftOrders\" Bundle")};

    // The selections of order-select: the draft orders this call is about.
    std::set<std::string> selected;
    const json* selections = select ? Member(*context, "selections") : nullptr;
    if (selections && selections->is_array()) {
        // The entries are compared with Drug::reference, so they have the form MedicationRequest/
        // and the id. Entries that are not strings are passed over.
        for (const json& selection : *selections)
            if (selection.is_string())
                selected.insert(selection.get<std::string>());
    }

    std::vector<Drug> drugs;
    for (const json* request : BundleRequests(*draftOrders)) {
        Drug drug = ReadDrug(*request, database, names);
        drug.draft = true;
        // For order-sign, or if order-select brings no selections array, all drafts count as new.
        // An empty array is different: it selects nothing, so no pair or duplicate card is made.
        drug.isNew = !selections || !selections->is_array() || selected.count(drug.reference) > 0;
        drugs.push_back(std::move(drug));
    }
    const json* prefetch = Member(call, "prefetch");
    const json* medications = prefetch ? Member(*prefetch, "medications") : nullptr;
    // An object is enough, even one without entries: that says the patient has no active
    // medications, whereas a missing one leads to the notice further down.
    const bool activeSupplied = medications && medications->is_object();
    if (activeSupplied) {
        for (const json* request : BundleRequests(*medications))
            drugs.push_back(ReadDrug(*request, database, names));
    }

    const DatabaseView& view = database.View();
    // Drafts and active medications go into one selection, so pairs between the two kinds are
    // found as well. Unmatched drugs have no item and are left to the card about unknown names.
    SelectionSet selection;
    for (const Drug& drug : drugs)
        if (drug.matched)
            selection.Add(drug.item);
    std::vector<ResultRow> rows;
    std::vector<InteractingPair> pairs;
    // A pair needs two items; with fewer the analysis is left out, and pairs stays empty.
    if (selection.Count() >= 2) {
        if (!AnalyseSelection(view, selection, rows))
            return {503, ErrorBody("out of memory: the call was not analysed")};
        CollectPairs(rows, mostLenientRisk, pairs);
    }
    // Pairs speak of items, not of orders. An item counts as new if at least one new order names
    // it, even if an active medication names it too.
    const auto isNewItem = [&](uint32_t item) {
        return std::any_of(drugs.begin(), drugs.end(), [&](const Drug& d) { return d.isNew && d.matched && d.item == item; });
    };

    std::vector<CardText> cards;
    for (const InteractingPair& pair : pairs) {
        const bool firstNew = isNewItem(pair.first);
        if (!firstNew && !isNewItem(pair.second))
            continue;  // between active medications alone: not alerted again
        // Puts a newly ordered drug first in the summary. If both are new, the order of the pair
        // stays.
        const uint32_t ordered = firstNew ? pair.first : pair.second;
        const uint32_t other = firstNew ? pair.second : pair.first;
        const char letter = RiskLetter(pair.risk);
        const ServiceDatabase::CardMonograph& monograph = database.Monograph(pair.monograph);
        // RiskLetter gives 0 for a code without a letter; the summary then says risk 0 instead of
        // holding a zero character.
        const std::string rating = letter ? std::string("risk ") + letter : std::string("risk 0");
        cards.push_back(Card(database.ItemName(ordered) + " + " + database.ItemName(other) + ": " + rating +
                                 " \xE2\x80\x93 " + monograph.title,
                             Indicator(pair.risk), monograph.detailJson, database, true));
    }

    // Duplicate therapy: drugs whose items share a generic code, one of them a new order.
    std::vector<bool> grouped(drugs.size(), false);
    for (size_t i = 0; i < drugs.size(); ++i) {
        if (!drugs[i].matched || grouped[i])
            continue;
        const ItemRecord* record = view.ItemRecordAt(drugs[i].item);
        std::vector<size_t> group;
        for (size_t j = i; j < drugs.size(); ++j) {
            // Compares drugs and not items, so two orders of the very same item are found here, as
            // are different items under one generic code.
            if (drugs[j].matched && !grouped[j] &&
                std::memcmp(view.ItemRecordAt(drugs[j].item)->genericCode, record->genericCode, kCodeSize) == 0)
                group.push_back(j);
        }
        // A group without a new order gives no card and is not marked. Its later members may be
        // grouped again, but that smaller group has no new order either, so still no card results.
        if (group.size() < 2 || std::none_of(group.begin(), group.end(), [&](size_t g) { return drugs[g].isNew; }))
            continue;
        std::vector<std::string> groupNames;
        for (const size_t g : group) {
            grouped[g] = true;
            groupNames.push_back(drugs[g].name);
        }
        uint32_t generic = drugs[i].item;
        // The card prefers the name of the item that the generic code itself leads to. If there is
        // none, or its index is out of range, the first drug of the group lends its item.
        if (!view.FindItemByCode(record->genericCode, &generic) || generic >= view.ItemCount())
            generic = drugs[i].item;
        cards.push_back(Card("Duplicate therapy: " + JoinedNames(groupNames) + " (all " + database.ItemName(generic) + ")",
                             "warning",
                             JsonQuoted("These orders and medications are one drug, " + database.ItemName(generic) +
                                        ", more than once:\n\n" + MarkdownList(groupNames)),
                             database, true));
    }

    // Unmatched drugs are listed by name, active ones included, so that the absence of an
    // interaction card is not read as a finding about them.
    std::vector<std::string> unknown;
    for (const Drug& drug : drugs)
        if (!drug.matched)
            unknown.push_back(drug.name);
    if (!unknown.empty())
        cards.push_back(Card("Not checked for interactions: " + JoinedNames(unknown), "info",
                             JsonQuoted("These medications are not in the interaction database and were not checked "
                                        "for interactions:\n\n" + MarkdownList(unknown)),
                             database, false));
    if (!activeSupplied)
        cards.push_back(Card("Active medications were not supplied: only the draft orders were checked", "info",
                             JsonQuoted("The call brought no prefetched active medications (\"medications\"), so "
                                        "interactions with the patient's current drugs were not checked."),
                             database, false));

    // A stable sort keeps the order of making within a rank: pairs, then duplicates, then the two
    // notices. Among the information cards, mild interactions therefore come before the unknown
    // names.
    std::stable_sort(cards.begin(), cards.end(), [](const CardText& a, const CardText& b) { return a.rank < b.rank; });
    // Reserves room for the whole body at once. The frame takes 12 characters, 10 before the cards
    // and 2 after, which fits in 16; each card adds its length and one for a comma.
    size_t size = 16;
    for (const CardText& card : cards)
        size += card.json.size() + 1;
    CdsReply reply;
    reply.body.reserve(size);
    reply.body = "{\"cards\":[";
    // The cards are finished JSON, so they are joined with commas as they are, with no second pass
    // through the JSON library.
    for (size_t i = 0; i < cards.size(); ++i)
        reply.body.append(i ? "," : "").append(cards[i].json);
    reply.body += "]}";
    return reply;
}
