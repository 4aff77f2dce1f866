/*
 * Converts a ticket to and from JSON under the same keys in both directions, so a key renamed in
 * one method must be renamed in the other.
 */
#include "models/Ticket.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<Ticket, DecodingError> Ticket::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    Ticket ticket;
    QLK_TRY_ASSIGN(ticket.id, c.decodeString("id"));
    QLK_TRY_ASSIGN(ticket.content, c.decodeStringIfPresent("content"));
    QLK_TRY_ASSIGN(ticket.status, c.decodeStringIfPresent("status"));
    // Both times stay optional, so a missing one remains distinct from 0.
    QLK_TRY_ASSIGN(ticket.createdAtMs, c.decodeInt64IfPresent("createdAtMs"));
    QLK_TRY_ASSIGN(ticket.updatedAtMs, c.decodeInt64IfPresent("updatedAtMs"));
    return ticket;
}

nlohmann::json Ticket::encode() const {
    // The braces hold a list of one key and value pair, which the JSON library turns into an
    // object.
    nlohmann::json out = {{"id", id}};
    putIfPresent(out, "content", content);
    putIfPresent(out, "status", status);
    putIfPresent(out, "createdAtMs", createdAtMs);
    putIfPresent(out, "updatedAtMs", updatedAtMs);
    return out;
}

} // namespace Quenlark
