/*
 * Converts a workflow definition between JSON and its struct, with four keys that must be present
 * and three that may be missing.
 */
#include "models/PelloryWorkflow.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PelloryWorkflow, DecodingError> PelloryWorkflow::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PelloryWorkflow value;
    // The required reads have to succeed before value is returned, so the struct's defaults of 0
    // and false never stand in for a missing "id" or "is_active".
    QLK_TRY_ASSIGN(value.id, c.decodeInt("id"));
    QLK_TRY_ASSIGN(value.name, c.decodeString("name"));
    // The member value.path is the workflow's file; the parameter path is the position in the JSON
    // used for errors. In encode, a plain path means the member.
    QLK_TRY_ASSIGN(value.path, c.decodeString("path"));
    QLK_TRY_ASSIGN(value.repositoryID, c.decodeIntIfPresent("repository_id"));
    QLK_TRY_ASSIGN(value.isActive, c.decodeBool("is_active"));
    QLK_TRY_ASSIGN(value.createdAt, c.decodeStringIfPresent("created_at"));
    QLK_TRY_ASSIGN(value.updatedAt, c.decodeStringIfPresent("updated_at"));
    return value;
}

nlohmann::json PelloryWorkflow::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    out["name"] = name;
    out["path"] = path;
    putIfPresent(out, "repository_id", repositoryID);
    out["is_active"] = isActive;
    putIfPresent(out, "created_at", createdAt);
    putIfPresent(out, "updated_at", updatedAt);
    return out;
}

} // namespace Quenlark
