#pragma once
// StoreTable: the names of the eight synced shapes, which are also the names of
// their tables in the core's cache. One name serves the subscription, the cache
// query and the write echo a store waits for, so the three cannot drift apart;
// the texts are the wire's own and must not change. Constants only, any thread.

namespace Quenlark {

namespace StoreTable {
inline constexpr const char *workflowRuns = "workflow_runs";
inline constexpr const char *approvals = "approvals";
inline constexpr const char *workspaces = "workspaces";
inline constexpr const char *workspaceSessions = "workspace_sessions";
inline constexpr const char *agentSessions = "agent_sessions";
inline constexpr const char *agentMessages = "agent_messages";
inline constexpr const char *agentParts = "agent_parts";
inline constexpr const char *devtoolsSnapshots = "devtools_snapshots";
} // namespace StoreTable

} // namespace Quenlark
