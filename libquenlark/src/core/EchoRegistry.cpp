/*
 * Links incoming row changes to the writes that caused them. echoPlanFor turns an action kind and
 * its payload into a shape and possibly a row key, and the registry stores that under the write's
 * future id. An entry without a key waits for learnKey before match can find it. match removes the
 * entry it returns, so an entry accounts for at most one row change.
 */
#include "core/EchoRegistry.h"

#include <algorithm>
#include <chrono>

namespace quenlark::core {

using shape::ShapeKind;

namespace {
struct EchoRule {
    std::string_view actionKind;
    ShapeKind shape;
    std::string_view keyField; // empty: the key comes from the acknowledgement
};

// Looked up by exact action kind. A kind without a row here gets no plan, and Session::write then
// registers no echo for it.
constexpr EchoRule echoRules[] = {
    {"workflow_run.cancel", ShapeKind::WorkflowRuns, "run_id"},
    {"workflow_run.rerun", ShapeKind::WorkflowRuns, "run_id"},
    {"workflow_run.resume", ShapeKind::WorkflowRuns, "run_id"},
    {"workspace.create", ShapeKind::Workspaces, ""},
    {"workspace.delete", ShapeKind::Workspaces, "workspace_id"},
    {"workspace.suspend", ShapeKind::Workspaces, "workspace_id"},
    {"workspace.resume", ShapeKind::Workspaces, "workspace_id"},
    {"workspace.fork", ShapeKind::Workspaces, "workspace_id"},
    {"approval.decide", ShapeKind::Approvals, "approval_id"},
    {"agent_session.create", ShapeKind::AgentSessions, ""},
    {"agent_session.delete", ShapeKind::AgentSessions, "session_id"},
    {"agent_session.append_message", ShapeKind::AgentMessages, ""},
};
} // namespace

std::optional<EchoPlan> echoPlanFor(std::string_view actionKind, const JsonMembers &payload) {
    for (const EchoRule &rule : echoRules) {
        if (rule.actionKind != actionKind)
            continue;
        EchoPlan plan{rule.shape, std::nullopt};
        // workspace.delete takes its key from the payload's workspace_id, while workspace.create
        // leaves it unset, since the new row's key is known only from the acknowledgement.
        if (!rule.keyField.empty())
            plan.key = payload.keyText(rule.keyField);
        return plan;
    }
    return std::nullopt;
}

int64_t EchoRegistry::steadyMs() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed, so entries neither expire
    // early nor linger.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void EchoRegistry::expire() {
    if (m_entries.empty())
        return;
    const int64_t now = m_clock();
    // The limit itself counts as expired: an entry registered at 1000 survives at 60999 and goes
    // at 61000.
    std::erase_if(m_entries, [now](const PendingEcho &e) { return now - e.registeredMs >= lifetimeMs; });
}

void EchoRegistry::add(uint64_t futureId, EchoPlan plan) {
    expire();
    // Appending keeps registration order, on which match relies. If memory runs out here,
    // Session::write drops the exception and the write proceeds without an echo.
    m_entries.push_back({futureId, std::move(plan.key), plan.shape, m_clock()});
}

void EchoRegistry::settleFailed(uint64_t futureId) {
    expire();
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const PendingEcho &e) { return e.futureId == futureId; });
    if (it != m_entries.end())
        m_entries.erase(it);
}

std::optional<ShapeKind> EchoRegistry::keylessShape(uint64_t futureId) {
    expire();
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const PendingEcho &e) { return e.futureId == futureId; });
    // An unknown or expired future and one that already has a key give the same empty answer:
    // there is no key to learn.
    if (it == m_entries.end() || it->key)
        return std::nullopt;
    return it->shape;
}

// Does not expire entries, so one that keylessShape has just reported is not dropped before it
// gets its key. A key taken from the payload is never overwritten.
void EchoRegistry::learnKey(uint64_t futureId, std::string key) {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const PendingEcho &e) { return e.futureId == futureId; });
    if (it != m_entries.end() && !it->key)
        it->key = std::move(key);
}

std::optional<uint64_t> EchoRegistry::match(ShapeKind shape, std::string_view key) {
    expire();
    // With futures 7 and 9 both waiting for the same row, the first change returns 7 and the
    // second returns 9.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const PendingEcho &e) { return e.shape == shape && e.key && *e.key == key; });
    if (it == m_entries.end())
        return std::nullopt;
    // Copied out first, because erase invalidates the iterator.
    const uint64_t futureId = it->futureId;
    m_entries.erase(it);
    return futureId;
}

} // namespace quenlark::core
