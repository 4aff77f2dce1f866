/*
 * Defines plain value structs for four synced shapes, each built from one JSON object by its
 * decode, which yields either a whole row or a DecodingError. Members the service may leave out
 * are optional, so an absent text stays distinct from an empty one. Rows carry their own key,
 * equality and hash, so lists of them can be compared and indexed.
 */
#pragma once
// Rows of the synced shapes workflow_runs, approvals, workspaces and
// workspace_sessions, read strictly (exact snake_case members, declared
// types). Texts such as status and kind hold what the service sent.

#include "bridge/StoreDate.h"
#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

// Only runId and status must be present; a run without a start or finish date still decodes.
struct WorkflowRunRow {
    std::string runId;
    std::optional<std::string> engineId;
    std::optional<std::string> workspaceId;
    std::optional<std::string> workflowSlug;
    std::string status;
    std::optional<StoreDate> createdAt;
    std::optional<StoreDate> updatedAt;
    std::optional<StoreDate> startedAt;
    std::optional<StoreDate> finishedAt;
    std::optional<std::string> summary;

    // The reference points into this row, so it must not outlive the row.
    const std::string &id() const { return runId; }
    static std::expected<WorkflowRunRow, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    // Compares every member, so two readings of one run with different updatedAt are unequal
    // although id() matches. Equal rows must also give equal hashValue().
    friend bool operator==(const WorkflowRunRow &, const WorkflowRunRow &) = default;
    std::size_t hashValue() const;
};

struct ApprovalShapeRow {
    std::string approvalId;
    std::string runId;
    std::string nodeId;
    // Absent is distinct from iteration 0.
    std::optional<std::int64_t> iteration;
    std::string status;
    std::optional<std::string> reason;
    std::optional<StoreDate> createdAt;
    std::optional<StoreDate> decidedAt;
    std::optional<std::string> decidedBy;

    const std::string &id() const { return approvalId; }
    static std::expected<ApprovalShapeRow, DecodingError> decode(const nlohmann::json &json,
                                                                 const CodingPath &path = {});
    friend bool operator==(const ApprovalShapeRow &, const ApprovalShapeRow &) = default;
    std::size_t hashValue() const;
};

// updatedAt is the sort key in WorkspacesStore::refresh.
struct WorkspaceRow {
    std::string workspaceId;
    std::optional<std::string> repoOwner;
    std::optional<std::string> repoName;
    std::string name;
    std::string status;
    std::optional<std::string> engineId;
    std::optional<StoreDate> createdAt;
    std::optional<StoreDate> updatedAt;
    std::optional<StoreDate> suspendedAt;

    const std::string &id() const { return workspaceId; }
    static std::expected<WorkspaceRow, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    friend bool operator==(const WorkspaceRow &, const WorkspaceRow &) = default;
    std::size_t hashValue() const;
};

// workspaceId is the link that WorkspacesStore::sessionsForWorkspace matches; several sessions may
// share one.
struct WorkspaceSessionRow {
    std::string sessionId;
    std::string workspaceId;
    std::optional<std::string> runId;
    std::string kind;
    std::string status;
    std::optional<StoreDate> attachedAt;
    std::optional<StoreDate> closedAt;

    const std::string &id() const { return sessionId; }
    static std::expected<WorkspaceSessionRow, DecodingError> decode(const nlohmann::json &json,
                                                                    const CodingPath &path = {});
    friend bool operator==(const WorkspaceSessionRow &, const WorkspaceSessionRow &) = default;
    std::size_t hashValue() const;
};

} // namespace Quenlark
