/*
 * Converts a timeline snapshot to and from JSON. The decode needs the frame number and run id
 * before it settles the id, because a missing id is built from them. The encode writes the settled
 * id, so a built one comes back as an ordinary given id.
 */
#include "models/Snapshot.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<Snapshot, DecodingError> Snapshot::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    Snapshot snapshot;

    QLK_TRY_ASSIGN(snapshot.frameNo, c.decodeIntIfPresent("frameNo"));
    std::optional<std::string> text;
    QLK_TRY_ASSIGN(text, c.decodeStringIfPresent("runId"));
    // A missing run id is no error and becomes empty text; with frame 3 and no id, the identity is
    // then ":3". The value is copied out here because text is reused for the next key.
    snapshot.runId = text.value_or(std::string());
    QLK_TRY_ASSIGN(text, c.decodeStringIfPresent("id"));
    if (text)
        snapshot.id = std::move(*text); // kept as it is, even when empty
    else if (snapshot.frameNo)
        snapshot.id = snapshot.runId + ":" + std::to_string(*snapshot.frameNo);
    else
        snapshot.id = snapshot.runId;

    QLK_TRY_ASSIGN(snapshot.nodeId, c.decodeStringIfPresent("nodeId"));
    QLK_TRY_ASSIGN(snapshot.label, c.decodeStringIfPresent("label"));
    QLK_TRY_ASSIGN(snapshot.kind, c.decodeStringIfPresent("kind"));
    QLK_TRY_ASSIGN(snapshot.parentId, c.decodeStringIfPresent("parentId"));
    std::optional<std::int64_t> createdAtMs;
    QLK_TRY_ASSIGN(createdAtMs, c.decodeInt64IfPresent("createdAtMs"));
    // A missing time becomes 0 and can't be told from a real 0 afterwards; encode writes 0 for
    // both.
    snapshot.createdAtMs = createdAtMs.value_or(0);
    QLK_TRY_ASSIGN(snapshot.contentHash, c.decodeStringIfPresent("contentHash"));
    QLK_TRY_ASSIGN(snapshot.forks, decodeModelListIfPresent<TimelineFork>(c, "forks"));
    QLK_TRY_ASSIGN(snapshot.workflowPath, c.decodeStringIfPresent("workflowPath"));
    return snapshot;
}

nlohmann::json Snapshot::encode() const {
    nlohmann::json out = {{"id", id}, {"runId", runId}};
    putIfPresent(out, "nodeId", nodeId);
    putIfPresent(out, "label", label);
    putIfPresent(out, "kind", kind);
    putIfPresent(out, "parentId", parentId);
    out["createdAtMs"] = createdAtMs;
    putIfPresent(out, "frameNo", frameNo);
    putIfPresent(out, "contentHash", contentHash);
    // Only an absent list is left out; an empty one still gets its key.
    if (forks)
        out["forks"] = encodeModelList(*forks);
    putIfPresent(out, "workflowPath", workflowPath);
    return out;
}

} // namespace Quenlark
