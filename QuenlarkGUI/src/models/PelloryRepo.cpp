/*
 * Maps the hosted repository's description to a struct of optionals and back, one snake_case key
 * for each field. Neither direction fills in a default, so a reader of the struct has to handle
 * every field being absent.
 */
#include "models/PelloryRepo.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PelloryRepo, DecodingError> PelloryRepo::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PelloryRepo value;
    // No key is required: an empty object decodes to a record with every field absent, and only a
    // non-object or a value of the wrong type fails.
    QLK_TRY_ASSIGN(value.id, c.decodeIntIfPresent("id"));
    QLK_TRY_ASSIGN(value.name, c.decodeStringIfPresent("name"));
    QLK_TRY_ASSIGN(value.owner, c.decodeStringIfPresent("owner"));
    QLK_TRY_ASSIGN(value.description, c.decodeStringIfPresent("description"));
    QLK_TRY_ASSIGN(value.fullName, c.decodeStringIfPresent("full_name"));
    QLK_TRY_ASSIGN(value.defaultBookmark, c.decodeStringIfPresent("default_bookmark"));
    QLK_TRY_ASSIGN(value.isPublic, c.decodeBoolIfPresent("is_public"));
    QLK_TRY_ASSIGN(value.isArchived, c.decodeBoolIfPresent("is_archived"));
    QLK_TRY_ASSIGN(value.numIssues, c.decodeIntIfPresent("num_issues"));
    QLK_TRY_ASSIGN(value.numStars, c.decodeIntIfPresent("num_stars"));
    // Both times stay as the text received; their format is not checked here.
    QLK_TRY_ASSIGN(value.createdAt, c.decodeStringIfPresent("created_at"));
    QLK_TRY_ASSIGN(value.updatedAt, c.decodeStringIfPresent("updated_at"));
    return value;
}

nlohmann::json PelloryRepo::encode() const {
    // The explicit object matters when every field is absent: a default-constructed json is null,
    // which decode would refuse, while this gives an empty object that reads back as an equal
    // record.
    nlohmann::json out = nlohmann::json::object();
    putIfPresent(out, "id", id);
    putIfPresent(out, "name", name);
    putIfPresent(out, "owner", owner);
    putIfPresent(out, "description", description);
    putIfPresent(out, "full_name", fullName);
    putIfPresent(out, "default_bookmark", defaultBookmark);
    putIfPresent(out, "is_public", isPublic);
    putIfPresent(out, "is_archived", isArchived);
    putIfPresent(out, "num_issues", numIssues);
    putIfPresent(out, "num_stars", numStars);
    putIfPresent(out, "created_at", createdAt);
    putIfPresent(out, "updated_at", updatedAt);
    return out;
}

} // namespace Quenlark
