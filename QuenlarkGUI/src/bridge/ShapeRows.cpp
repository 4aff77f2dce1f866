/*
 * Decodes rows of four kinds from JSON objects and hashes them. Each decode() reads its fields
 * through a StoreRowReader and checks for an error once, after the last field, so a caller gets
 * either a complete row or the error. Each hashValue() folds the same fields into one seed.
 */
#include "bridge/ShapeRows.h"

#include "bridge/HashCombine.h"
#include "bridge/StoreRowReader.h"

namespace Quenlark {

// The strings are the JSON keys and must match the incoming data exactly. Only run_id and status
// are read with text(); the other eight go through the optional readers, so their absence can be
// told from an empty value.
std::expected<WorkflowRunRow, DecodingError> WorkflowRunRow::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    StoreRowReader r(json, path);
    WorkflowRunRow row;
    row.runId = r.text("run_id");
    row.engineId = r.optionalText("engine_id");
    row.workspaceId = r.optionalText("workspace_id");
    row.workflowSlug = r.optionalText("workflow_slug");
    row.status = r.text("status");
    row.createdAt = r.optionalDate("created_at");
    row.updatedAt = r.optionalDate("updated_at");
    row.startedAt = r.optionalDate("started_at");
    row.finishedAt = r.optionalDate("finished_at");
    row.summary = r.optionalText("summary");
    // The one exit for failures: the partly filled row is discarded, never returned. A field read
    // added below this check would have its error ignored.
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

// Folds in all ten fields, so rows that differ only in, say, status or updatedAt feed different
// input to the hash. As with any hash, a field that equality ignores must not be added, or equal
// rows could hash differently.
std::size_t WorkflowRunRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, runId);
    hashCombine(seed, engineId);
    hashCombine(seed, workspaceId);
    hashCombine(seed, workflowSlug);
    hashCombine(seed, status);
    hashCombine(seed, createdAt);
    hashCombine(seed, updatedAt);
    hashCombine(seed, startedAt);
    hashCombine(seed, finishedAt);
    hashCombine(seed, summary);
    return seed;
}

// Four fields are read with text(): the approval, run and node ids and the status. The decision
// fields are optional, so a row without them still decodes.
std::expected<ApprovalShapeRow, DecodingError> ApprovalShapeRow::decode(const nlohmann::json &json,
                                                                        const CodingPath &path) {
    StoreRowReader r(json, path);
    ApprovalShapeRow row;
    row.approvalId = r.text("approval_id");
    row.runId = r.text("run_id");
    row.nodeId = r.text("node_id");
    // Kept as an optional integer, so an absent iteration is not confused with iteration 0.
    row.iteration = r.optionalInteger("iteration");
    row.status = r.text("status");
    row.reason = r.optionalText("reason");
    row.createdAt = r.optionalDate("created_at");
    row.decidedAt = r.optionalDate("decided_at");
    row.decidedBy = r.optionalText("decided_by");
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

// Covers the nine fields decode() fills. A field added to the row has to be added in both places
// for the hash to reflect it.
std::size_t ApprovalShapeRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, approvalId);
    hashCombine(seed, runId);
    hashCombine(seed, nodeId);
    hashCombine(seed, iteration);
    hashCombine(seed, status);
    hashCombine(seed, reason);
    hashCombine(seed, createdAt);
    hashCombine(seed, decidedAt);
    hashCombine(seed, decidedBy);
    return seed;
}

// The id, name and status are read with text(), the other six fields as optionals. repo_name and
// name are separate keys and end up in separate fields.
std::expected<WorkspaceRow, DecodingError> WorkspaceRow::decode(const nlohmann::json &json, const CodingPath &path) {
    StoreRowReader r(json, path);
    WorkspaceRow row;
    row.workspaceId = r.text("workspace_id");
    row.repoOwner = r.optionalText("repo_owner");
    row.repoName = r.optionalText("repo_name");
    row.name = r.text("name");
    row.status = r.text("status");
    row.engineId = r.optionalText("engine_id");
    row.createdAt = r.optionalDate("created_at");
    row.updatedAt = r.optionalDate("updated_at");
    row.suspendedAt = r.optionalDate("suspended_at");
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

// The seed starts at 0 and carries through all nine calls, so the result depends on the whole row
// and not on the id alone.
std::size_t WorkspaceRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, workspaceId);
    hashCombine(seed, repoOwner);
    hashCombine(seed, repoName);
    hashCombine(seed, name);
    hashCombine(seed, status);
    hashCombine(seed, engineId);
    hashCombine(seed, createdAt);
    hashCombine(seed, updatedAt);
    hashCombine(seed, suspendedAt);
    return seed;
}

// run_id is optional here, unlike in ApprovalShapeRow, so a session row decodes without a run. The
// session and workspace ids, kind and status are read with text().
std::expected<WorkspaceSessionRow, DecodingError> WorkspaceSessionRow::decode(const nlohmann::json &json,
                                                                              const CodingPath &path) {
    StoreRowReader r(json, path);
    WorkspaceSessionRow row;
    row.sessionId = r.text("session_id");
    row.workspaceId = r.text("workspace_id");
    row.runId = r.optionalText("run_id");
    row.kind = r.text("kind");
    row.status = r.text("status");
    row.attachedAt = r.optionalDate("attached_at");
    row.closedAt = r.optionalDate("closed_at");
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

// The two optional dates are included, so a row whose closedAt gets filled in feeds different
// input than before, though its ids stay the same.
std::size_t WorkspaceSessionRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, sessionId);
    hashCombine(seed, workspaceId);
    hashCombine(seed, runId);
    hashCombine(seed, kind);
    hashCombine(seed, status);
    hashCombine(seed, attachedAt);
    hashCombine(seed, closedAt);
    return seed;
}

} // namespace Quenlark
