/*
 * Converts a DatabaseSource to and from JSON, and makes the ids and reads the ratings used in it.
 * Parsing passes each list through SourceReader, whose accessors check a value's type before
 * taking it and return an empty value on a fault, so callers need no check after each field. The
 * reader keeps that fault, which stops further entries from being read and decides the result at
 * the end. Formatting leaves out what parsing treats as optional, and splits long texts into lines
 * that parsing joins again.
 */
#include "tools/dbwriter/DatabaseSource.h"

#include "protocol/RiskScale.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

using Json = nlohmann::ordered_json;

namespace {

// Reads one JSON value into the source, collecting the first fault with the
// path of the entry it was found in.
class SourceReader {
public:
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

    // Only the first fault is kept, since later ones may merely follow from it.
    void Fail(const std::string& where, const std::string& what)
    {
        if (error_.empty())
            error_ = where + ": " + what;
    }

    // Returns a pointer into the parsed document, valid only while that document lives unchanged.
    // Null means the key is absent, which is a fault only if required. A key holding JSON null is
    // present, so the type checks of the callers reject it.
    const Json* Member(const Json& object, const char* key, const std::string& where, bool required)
    {
        const auto found = object.find(key);
        if (found == object.end()) {
            if (required)
                Fail(where, std::string("missing \"") + key + "\"");
            return nullptr;
        }
        return &*found;
    }

    // An empty result can mean an absent optional member, a fault or a string that really is
    // empty; only Failed() tells a fault apart.
    std::string String(const Json& object, const char* key, const std::string& where, bool required = true)
    {
        const Json* value = Member(object, key, where, required);
        if (!value)
            return {};
        if (!value->is_string()) {
            Fail(where, std::string("\"") + key + "\" must be a string");
            return {};
        }
        return value->get<std::string>();
    }

    // A text given as one string or as an array of lines.
    std::string Text(const Json& object, const char* key, const std::string& where)
    {
        const Json* value = Member(object, key, where, true);
        if (!value || value->is_string())
            return value ? value->get<std::string>() : std::string();
        std::string text;
        if (!value->is_array()) {
            Fail(where, std::string("\"") + key + "\" must be a string or an array of lines");
            return {};
        }
        // Line feeds go between the lines and not after the last: ["a", "b"] gives "a\nb", and
        // ["a", ""] gives "a\n". This undoes TextJson.
        for (size_t i = 0; i < value->size(); ++i) {
            if (!(*value)[i].is_string()) {
                Fail(where, std::string("\"") + key + "\" line " + std::to_string(i) + " must be a string");
                return {};
            }
            text += (i ? "\n" : "") + (*value)[i].get<std::string>();
        }
        return text;
    }

    // An absent list reads as empty. At a bad element, the strings before it are returned and the
    // fault is recorded.
    std::vector<std::string> Strings(const Json& object, const char* key, const std::string& where)
    {
        std::vector<std::string> strings;
        const Json* value = Member(object, key, where, false);
        if (!value)
            return strings;
        if (!value->is_array()) {
            Fail(where, std::string("\"") + key + "\" must be an array of strings");
            return strings;
        }
        for (const Json& element : *value) {
            if (!element.is_string()) {
                Fail(where, std::string("\"") + key + "\" must be an array of strings");
                break;
            }
            strings.push_back(element.get<std::string>());
        }
        return strings;
    }

    // Gives nullopt both for an absent rating and for a faulty one; only the latter, or a missing
    // required one, sets the error.
    std::optional<uint32_t> Risk(const Json& object, const std::string& where, bool required)
    {
        const Json* value = Member(object, "risk", where, required);
        if (!value)
            return std::nullopt;
        uint32_t risk = 0;
        // The parser stores non-negative integers as unsigned, so negative and fractional numbers
        // fall through to the error. The range test comes before the cast, which would otherwise
        // cut off high bits.
        if (value->is_number_unsigned() && value->get<uint64_t>() <= UINT32_MAX)
            return static_cast<uint32_t>(value->get<uint64_t>());
        if (value->is_string() && ParseRisk(value->get<std::string>(), risk))
            return risk;
        Fail(where, "\"risk\" must be one of X, D, C, B, A or a code number");
        return std::nullopt;
    }

    // The array under key, each element an object handed to read with its path.
    // The database's own lists are required; lists within an entry may be left out.
    template <class Read>
    void Objects(const Json& owner, const char* key, const std::string& ownerWhere, Read read)
    {
        // The path "database" marks the top level: it makes the list required, and is left out of
        // the paths of its entries.
        const Json* list = Member(owner, key, ownerWhere, ownerWhere == "database");
        if (!list)
            return;
        if (!list->is_array()) {
            Fail(ownerWhere, std::string("\"") + key + "\" must be an array");
            return;
        }
        const std::string prefix = ownerWhere == "database" ? std::string() : ownerWhere + ".";
        // A fault recorded anywhere earlier also ends this loop, so after the first fault no later
        // list has its entries read.
        for (size_t i = 0; i < list->size() && !Failed(); ++i) {
            // Nested calls extend the path, giving for example "categories[2].interactions[0]".
            const std::string where = prefix + key + "[" + std::to_string(i) + "]";
            if (!(*list)[i].is_object())
                Fail(where, "must be an object");
            else
                read((*list)[i], where);
        }
    }

private:
    std::string error_;
};

// Writes a text with line feeds as an array of lines, which keeps a long monograph readable in the
// file.
Json TextJson(const std::string& text)
{
    if (text.find('\n') == std::string::npos)
        return text;
    Json lines = Json::array();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The rest after the last line feed is added even when empty, so that a final line feed
    // survives: "a\nb\n" becomes ["a", "b", ""], which Text joins back to the same string.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::string EntityId(uint32_t entity)
{
    // Sixteen bytes hold the letter, the at most ten digits of a 32-bit number and the terminator.
    char id[16];
    std::snprintf(id, sizeof id, "E%u", entity);
    return id;
}

std::string MonographId(uint32_t monograph)
{
    char id[16];
    std::snprintf(id, sizeof id, "M%u", monograph);
    return id;
}

bool ParseRisk(const std::string& text, uint32_t& risk)
{
    // A single character is tried as a letter first, and as a digit after that.
    if (text.size() == 1 && RiskOfLetter(text[0], risk))
        return true;
    // Nine digits at most keep the value below one thousand million, so neither stoul nor the cast
    // can overflow. The digit test also refuses signs and spaces, which stoul would accept.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    risk = static_cast<uint32_t>(std::stoul(text));
    return true;
}

bool ParseDatabaseSource(const std::string& text, DatabaseSource& source, std::string& error)
{
    // Emptied first, then filled as entries are read, so after a failure it may hold part of a
    // database and should not be used.
    source = {};
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& failure) {
        error = std::string("not valid JSON: ") + failure.what();
        return false;
    }
    if (!root.is_object()) {
        error = "database: the source must be a JSON object";
        return false;
    }

    SourceReader reader;
    source.updated = reader.String(root, "updated", "database");
    reader.Objects(root, "items", "database", [&](const Json& object, const std::string& where) {
        SourceItem item;
        item.name = reader.String(object, "name", where);
        item.code = reader.String(object, "code", where);
        item.generic = reader.String(object, "generic", where, false);
        item.entity = reader.String(object, "entity", where);
        item.risk = reader.Risk(object, where, false);
        source.items.push_back(std::move(item));
    });
    reader.Objects(root, "entities", "database", [&](const Json& object, const std::string& where) {
        // A braced list is evaluated left to right, so a fault in the id is reported ahead of one
        // in the categories.
        source.entities.push_back({reader.String(object, "id", where), reader.Strings(object, "categories", where)});
    });
    reader.Objects(root, "categories", "database", [&](const Json& object, const std::string& where) {
        SourceCategory category;
        category.name = reader.String(object, "name", where);
        reader.Objects(object, "interactions", where, [&](const Json& entry, const std::string& at) {
            SourceInteraction interaction;
            interaction.partner = reader.String(entry, "with", at);
            interaction.monograph = reader.String(entry, "monograph", at);
            // The 0 is only a filler: an absent or bad rating has already recorded a fault, so it
            // cannot reach a successful result.
            interaction.risk = reader.Risk(entry, at, true).value_or(0);
            category.interactions.push_back(std::move(interaction));
        });
        source.categories.push_back(std::move(category));
    });
    reader.Objects(root, "monographs", "database", [&](const Json& object, const std::string& where) {
        SourceMonograph monograph;
        monograph.id = reader.String(object, "id", where);
        monograph.excludedEntities = reader.Strings(object, "excludedEntities", where);
        // Each element is a two-string array such as ["E1", "E2"]. Whether the ids name existing
        // entities is not checked here.
        if (const Json* pairs = reader.Member(object, "excludedPairs", where, false)) {
            for (const Json& pair : *pairs) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                    reader.Fail(where, "each of \"excludedPairs\" must be an array of two entity ids");
                    break;
                }
                monograph.excludedPairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        }
        monograph.text = reader.Text(object, "text", where);
        source.monographs.push_back(std::move(monograph));
    });
    // Assigned on success too, which clears any message the caller's string held before.
    error = reader.Error();
    return !reader.Failed();
}

std::string FormatDatabaseSource(const DatabaseSource& source)
{
    Json root = Json::object();
    root["updated"] = source.updated;
    // Use this reference only until the next key is added to root: ordered_json keeps its members
    // in a vector, and growth may move them. The same holds for the other lists below.
    Json& items = root["items"] = Json::array();
    for (const SourceItem& item : source.items) {
        Json& object = items.emplace_back(Json::object());
        object["name"] = item.name;
        object["code"] = item.code;
        // An item that is its own generic is written without the member, so it reads back with an
        // empty generic.
        if (!item.generic.empty() && item.generic != item.code)
            object["generic"] = item.generic;
        object["entity"] = item.entity;
        if (item.risk)
            object["risk"] = RiskText(*item.risk);
    }
    Json& entities = root["entities"] = Json::array();
    for (const SourceEntity& entity : source.entities)
        entities.push_back({{"id", entity.id}, {"categories", entity.categories}});
    Json& categories = root["categories"] = Json::array();
    for (const SourceCategory& category : source.categories) {
        Json interactions = Json::array();
        for (const SourceInteraction& interaction : category.interactions)
            interactions.push_back({{"with", interaction.partner},
                                    {"monograph", interaction.monograph},
                                    {"risk", RiskText(interaction.risk)}});
        categories.push_back({{"name", category.name}, {"interactions", std::move(interactions)}});
    }
    Json& monographs = root["monographs"] = Json::array();
    for (const SourceMonograph& monograph : source.monographs) {
        Json& object = monographs.emplace_back(Json::object());
        object["id"] = monograph.id;
        if (!monograph.excludedEntities.empty())
            object["excludedEntities"] = monograph.excludedEntities;
        if (!monograph.excludedPairs.empty()) {
            Json pairs = Json::array();
            // Two plain strings in braces make a JSON array here, the form that parsing expects
            // for a pair.
            for (const auto& [low, high] : monograph.excludedPairs)
                pairs.push_back({low, high});
            object["excludedPairs"] = std::move(pairs);
        }
        object["text"] = TextJson(monograph.text);
    }
    // dump throws if a string is not valid UTF-8.
    return root.dump(2) + "\n";
}
