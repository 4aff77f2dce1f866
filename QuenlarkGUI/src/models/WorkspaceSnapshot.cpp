/*
 * Reads a workspace snapshot from JSON and writes it back under one set of keys. Its own id and
 * the id of its workspace are both required, and each has its own error message; the name and
 * creation time may be absent.
 */
#include "models/WorkspaceSnapshot.h"

#include "foundation/LenientJSON.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<WorkspaceSnapshot, DecodingError> WorkspaceSnapshot::decode(const nlohmann::json &json,
                                                                          const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    WorkspaceSnapshot snapshot;

    auto id = nonEmptyTrimmed(idTextField(c, "id"));
    if (!id)
        return std::unexpected(DecodingError::dataCorrupted(c.pathFor("id"), "Workspace snapshot id is required"));
    snapshot.id = std::move(*id);

    // The camelCase key wins when it gives a text, even a blank one.
    auto workspaceId = idTextField(c, "workspaceId");
    // The fallback is decided before trimming, so a blank "workspaceId" beside a "workspace_id" of
    // "w1" still ends in the error below.
    if (!workspaceId)
        workspaceId = idTextField(c, "workspace_id");
    workspaceId = nonEmptyTrimmed(workspaceId);
    if (!workspaceId)
        return std::unexpected(
            DecodingError::dataCorrupted(c.pathFor("workspaceId"), "Workspace snapshot workspaceId is required"));
    snapshot.workspaceId = std::move(*workspaceId);

    std::optional<std::string> name;
    QLK_TRY_ASSIGN(name, c.decodeStringIfPresent("name"));
    // A missing or blank name stays absent; it is not replaced by the id as it is for a workspace.
    snapshot.name = nonEmptyTrimmed(name);
    QLK_TRY_ASSIGN(snapshot.createdAt, firstPresentTrimmedOfBoth(c, "createdAt", "created_at"));
    return snapshot;
}

nlohmann::json WorkspaceSnapshot::encode() const {
    nlohmann::json out = {{"id", id}, {"workspaceId", workspaceId}};
    putIfPresent(out, "name", name);
    putIfPresent(out, "createdAt", createdAt);
    return out;
}

} // namespace Quenlark
