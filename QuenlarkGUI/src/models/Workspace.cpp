/*
 * Reads a workspace record from JSON and writes it back under one set of keys. The id is settled
 * first, since decoding cannot go on without it and the name falls back to it; status and creation
 * time are optional.
 */
#include "models/Workspace.h"

#include "foundation/LenientJSON.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<Workspace, DecodingError> Workspace::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    Workspace workspace;

    auto id = nonEmptyTrimmed(idTextField(c, "id"));
    if (!id)
        return std::unexpected(DecodingError::dataCorrupted(c.pathFor("id"), "Workspace id is required"));
    workspace.id = std::move(*id);

    // "displayName" is read only when "name" is absent: a blank name falls
    // back to the id.
    std::optional<std::string> name;
    QLK_TRY_ASSIGN(name, firstText(c, {"name", "displayName"}));
    // With the id 7 and a blank name, both id and name become "7". The id must already be stored
    // at this point.
    workspace.name = nonEmptyTrimmed(name).value_or(workspace.id);

    std::optional<std::string> status;
    // The same rule as for the name: a blank "status" leaves the status absent, and "state" is not
    // tried.
    QLK_TRY_ASSIGN(status, firstText(c, {"status", "state"}));
    workspace.status = nonEmptyTrimmed(status);
    QLK_TRY_ASSIGN(workspace.createdAt, firstPresentTrimmedOfBoth(c, "createdAt", "created_at"));
    return workspace;
}

nlohmann::json Workspace::encode() const {
    nlohmann::json out = {{"id", id}, {"name", name}};
    putIfPresent(out, "status", status);
    putIfPresent(out, "createdAt", createdAt);
    return out;
}

} // namespace Quenlark
