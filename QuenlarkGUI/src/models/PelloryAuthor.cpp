/*
 * Reads and writes an author whose name and email are both optional, so an empty object decodes
 * too.
 */
#include "models/PelloryAuthor.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PelloryAuthor, DecodingError> PelloryAuthor::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PelloryAuthor value;
    QLK_TRY_ASSIGN(value.name, c.decodeStringIfPresent("name"));
    QLK_TRY_ASSIGN(value.email, c.decodeStringIfPresent("email"));
    return value;
}

nlohmann::json PelloryAuthor::encode() const {
    // Made an object up front, so an author with neither member is written as {} and not as null.
    nlohmann::json out = nlohmann::json::object();
    putIfPresent(out, "name", name);
    putIfPresent(out, "email", email);
    return out;
}

} // namespace Quenlark
