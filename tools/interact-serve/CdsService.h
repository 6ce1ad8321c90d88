// The CDS Hooks service without its HTTP: the discovery document, and the
// answer to a call of one of its two services (order-select, order-sign):
// cards for the interacting pairs that a draft order brings, for drugs
// ordered twice, for names the database lacks, and for active medications
// that were not supplied.
#pragma once

#include "tools/interact-serve/ServiceDatabase.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

// What the health record's codes and texts stand for: a CSV table with the
// columns system, code, text and item. A row maps an order's coding (system
// and code) or its text to a database item's name; a coding or text found
// here wins over matching the order's name.
class NameTable {
public:
    // False, with the reason and line in error, for a table that cannot be
    // read, lacks a column, or has a row with neither a coding nor a text, or no item.
    bool Load(const std::string& path, std::string& error);

    // The item's name for a coding, or for a text (letter case aside); null when the table has none.
    const std::string* ForCoding(std::string_view system, std::string_view code) const;
    const std::string* ForText(std::string_view text) const;
    size_t Size() const { return codings_.size() + texts_.size(); }

private:
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> codings_;
    std::map<std::string, std::string, std::less<>> texts_;
};

struct CdsReply {
    int status = 200;
    std::string body;  // JSON: the cards, or {"error": ...}
};

// The services' ids and hooks.
inline constexpr char kOrderSelectService[] = "interact-order-select";
inline constexpr char kOrderSignService[] = "interact-order-sign";

// The override reasons each alerting card offers.
inline constexpr char kOverrideReasonSystem[] = "urn:interact:override-reason";

std::string DiscoveryDocument();

// Answers a call of the service named by serviceId with its JSON body. Cards
// for pairs rated beyond mostLenientRisk are left out (code 0, the most
// severe, never is). A call is never answered with anything but a status
// and a JSON body: 200 with the cards, 400 for a body that is no call, 404
// for a service this is not.
CdsReply AnswerCall(const ServiceDatabase& database, const NameTable& names, std::string_view serviceId,
                    std::string_view body, uint32_t mostLenientRisk);

// An error's JSON body.
std::string ErrorBody(std::string_view message);

// The text cut to at most count characters (code points of UTF-8), on a
// character's boundary, ending in "…" when cut.
std::string CutToCharacters(std::string_view utf8, size_t count);
