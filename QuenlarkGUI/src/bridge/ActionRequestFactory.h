#pragma once
// ActionRequestFactory: the builders of write actions. Texts pass unchanged;
// absent optional members are written as JSON null, never left out. Payloads
// are compact JSON with members sorted by key, so equal arguments give equal
// texts.

#include "bridge/ActionRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Quenlark {

namespace ActionRequestFactory {

// One payload member's value: absent (null), text, integer or message parts.
using PayloadValue = std::variant<std::monostate, std::string, std::int64_t, std::vector<AgentSessionPartPayload>>;
using PayloadPair = std::pair<std::string, PayloadValue>;

// The one place payloads are made: members in order, a repeated key keeps the
// later value.
ActionRequest makeRequest(ActionKind kind, const std::vector<PayloadPair> &pairs);

ActionRequest createWorkspace(const std::string &repoOwner, const std::string &repoName, const std::string &name,
                              const std::optional<std::string> &snapshotId);
// For workspaceSuspend, workspaceResume and workspaceDelete.
ActionRequest workspaceAction(ActionKind kind, const std::string &repoOwner, const std::string &repoName,
                              const std::string &workspaceId);
ActionRequest suspendWorkspace(const std::string &repoOwner, const std::string &repoName,
                               const std::string &workspaceId);
ActionRequest resumeWorkspace(const std::string &repoOwner, const std::string &repoName,
                              const std::string &workspaceId);
ActionRequest deleteWorkspace(const std::string &repoOwner, const std::string &repoName,
                              const std::string &workspaceId);
ActionRequest forkWorkspace(const std::string &repoOwner, const std::string &repoName, const std::string &workspaceId,
                            const std::optional<std::string> &name);
ActionRequest createWorkspaceSnapshot(const std::string &repoOwner, const std::string &repoName,
                                      const std::string &workspaceId, const std::string &name);
ActionRequest deleteWorkspaceSnapshot(const std::string &repoOwner, const std::string &repoName,
                                      const std::string &snapshotId);
// For workflowRunCancel, workflowRunRerun and workflowRunResume.
ActionRequest runAction(ActionKind kind, const std::string &repoOwner, const std::string &repoName,
                        const std::string &runId);
ActionRequest cancelRun(const std::string &repoOwner, const std::string &repoName, const std::string &runId);
ActionRequest rerunRun(const std::string &repoOwner, const std::string &repoName, const std::string &runId);
ActionRequest resumeRun(const std::string &repoOwner, const std::string &repoName, const std::string &runId);
ActionRequest decideApproval(const std::string &repoOwner, const std::string &repoName, const std::string &approvalId,
                             const std::string &runId, const std::string &nodeId, std::optional<std::int64_t> iteration,
                             ApprovalDecisionToken decision, const std::optional<std::string> &note,
                             const std::optional<std::string> &reason);
ActionRequest createAgentSession(const std::string &repoOwner, const std::string &repoName, const std::string &title,
                                 const std::optional<std::string> &workspaceId,
                                 const std::optional<std::string> &runId);
ActionRequest deleteAgentSession(const std::string &repoOwner, const std::string &repoName,
                                 const std::string &sessionId);
ActionRequest appendAgentMessage(const std::string &repoOwner, const std::string &repoName,
                                 const std::string &sessionId, const std::string &role,
                                 const std::vector<AgentSessionPartPayload> &parts);

} // namespace ActionRequestFactory

} // namespace Quenlark
