#pragma once
// ActionKind: the vocabulary of remote write actions, each with its fixed wire
// name and the payload members it cannot do without.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Quenlark {

enum class ActionKind {
    workspaceCreate,
    workspaceSuspend,
    workspaceResume,
    workspaceDelete,
    workspaceFork,
    workspaceSnapshotCreate,
    workspaceSnapshotDelete,
    workflowRunCancel,
    workflowRunRerun,
    workflowRunResume,
    approvalDecide,
    agentSessionCreate,
    agentSessionDelete,
    agentSessionAppendMessage,
};

namespace ActionKinds {

// Every kind, in declaration order.
const std::array<ActionKind, 14> &allCases();
// The wire name ("workspace.create", ...).
std::string_view rawValue(ActionKind kind);
// The kind of exactly this wire name (case-sensitive, untrimmed).
std::optional<ActionKind> fromRawValue(std::string_view text);
const std::set<std::string> &requiredPayloadKeys(ActionKind kind);

} // namespace ActionKinds

} // namespace Quenlark
