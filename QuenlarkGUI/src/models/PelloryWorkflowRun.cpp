/*
 * Converts the record of a workflow run between JSON and a struct in which every field is
 * optional. Decode stops at the first key of the wrong type, and encode writes the fields under
 * the same snake_case keys.
 */
#include "models/PelloryWorkflowRun.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PelloryWorkflowRun, DecodingError> PelloryWorkflowRun::decode(const nlohmann::json &json,
                                                                            const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PelloryWorkflowRun value;
    // For example, an object with "id" 7 and "status" "queued" gives a record with just those two
    // fields set, while "id" given as the text "7" fails the record.
    QLK_TRY_ASSIGN(value.id, c.decodeIntIfPresent("id"));
    // Taken as free text: an unfamiliar status is kept, not refused.
    QLK_TRY_ASSIGN(value.status, c.decodeStringIfPresent("status"));
    // The steps are plain texts here, not objects with fields of their own.
    QLK_TRY_ASSIGN(value.steps, decodeStringListIfPresent(c, "steps"));
    QLK_TRY_ASSIGN(value.workflowDefinitionID, c.decodeIntIfPresent("workflow_definition_id"));
    QLK_TRY_ASSIGN(value.triggerEvent, c.decodeStringIfPresent("trigger_event"));
    QLK_TRY_ASSIGN(value.triggerRef, c.decodeStringIfPresent("trigger_ref"));
    QLK_TRY_ASSIGN(value.triggerCommitSHA, c.decodeStringIfPresent("trigger_commit_sha"));
    QLK_TRY_ASSIGN(value.startedAt, c.decodeStringIfPresent("started_at"));
    QLK_TRY_ASSIGN(value.completedAt, c.decodeStringIfPresent("completed_at"));
    QLK_TRY_ASSIGN(value.sessionID, c.decodeStringIfPresent("session_id"));
    return value;
}

nlohmann::json PelloryWorkflowRun::encode() const {
    nlohmann::json out = nlohmann::json::object();
    // Since any field may be absent, even the id goes through putIfPresent; a caller cannot count
    // on finding it in the output.
    putIfPresent(out, "id", id);
    putIfPresent(out, "status", status);
    putIfPresent(out, "steps", steps);
    putIfPresent(out, "workflow_definition_id", workflowDefinitionID);
    putIfPresent(out, "trigger_event", triggerEvent);
    putIfPresent(out, "trigger_ref", triggerRef);
    putIfPresent(out, "trigger_commit_sha", triggerCommitSHA);
    putIfPresent(out, "started_at", startedAt);
    putIfPresent(out, "completed_at", completedAt);
    putIfPresent(out, "session_id", sessionID);
    return out;
}

} // namespace Quenlark
