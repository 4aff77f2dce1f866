#include "gateway/QuenlarkRemoteProvider.h"

#include "foundation/DateFormatters.h"
#include "foundation/GatewayJson.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/RunStatus.h"
#include "models/RunSummary.h"
#include "models/Workspace.h"

#include <cmath>
#include <limits>

namespace Quenlark {

QuenlarkRemoteProvider::QuenlarkRemoteProvider(QObject *parent) : QObject(parent) {}

QuenlarkRemoteProvider::~QuenlarkRemoteProvider() = default;

namespace {

std::optional<std::int64_t> milliseconds(const std::optional<double> &seconds) {
    if (!seconds)
        return std::nullopt;
    return Quenlark::millisecondsFromSeconds(*seconds);
}

} // namespace

std::vector<RunSummary> QuenlarkRemoteProvider::listRuns() const {
    std::vector<RunSummary> runs;
    for (const auto &row : runRows()) {
        RunSummary run;
        run.runId = row.runId;
        run.workflowName = row.workflowSlug;
        run.status = RunStatuses::normalizing(std::optional<std::string_view>(row.status));
        run.startedAtMs = milliseconds(row.startedAt);
        run.finishedAtMs = milliseconds(row.finishedAt);
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<Approval> QuenlarkRemoteProvider::listPendingApprovals() const {
    std::vector<Approval> approvals;
    for (const auto &row : pendingApprovalRows()) {
        Approval approval;
        approval.id = row.approvalId;
        approval.runId = row.runId;
        approval.nodeId = row.nodeId;
        approval.iteration = row.iteration;
        approval.status = row.status;
        approval.requestedAt = milliseconds(row.createdAt).value_or(0);
        approval.resolvedAt = milliseconds(row.decidedAt);
        approval.resolvedBy = row.decidedBy;
        approval.source = "electric";
        approvals.push_back(std::move(approval));
    }
    return approvals;
}

std::vector<ApprovalDecision> QuenlarkRemoteProvider::listRecentDecisions() const {
    std::vector<ApprovalDecision> decisions;
    for (const auto &row : recentDecisionRows()) {
        ApprovalDecision decision;
        decision.id = row.approvalId;
        decision.runId = row.runId;
        decision.nodeId = row.nodeId;
        decision.iteration = row.iteration;
        // The status as the store holds it, not reduced to a decision word.
        decision.action = row.status;
        decision.reason = row.reason;
        decision.resolvedAt = milliseconds(row.decidedAt);
        decision.resolvedBy = row.decidedBy;
        decision.requestedAt = milliseconds(row.createdAt);
        decision.source = "electric";
        decisions.push_back(std::move(decision));
    }
    return decisions;
}

std::vector<Workspace> QuenlarkRemoteProvider::listWorkspaces() const {
    std::vector<Workspace> workspaces;
    for (const auto &row : workspaceRows()) {
        std::optional<std::string> createdAt;
        if (row.createdAt) {
            // Internet date-time in UTC, whole seconds.
            const auto ms = Quenlark::millisecondsFromSeconds(std::floor(*row.createdAt));
            createdAt = DateFormatters::iso8601Formatter().string(dateFromMilliseconds(ms));
        }
        // Built whole rather than member by member: GCC 12 then warns of the
        // optional members as possibly uninitialized.
        workspaces.push_back(Workspace{row.workspaceId, row.name, row.status, std::move(createdAt)});
    }
    return workspaces;
}

std::expected<std::string, RemoteWriteError>
QuenlarkRemoteProvider::approvalId(const std::string &runId, const std::string &nodeId,
                                   std::optional<std::int64_t> iteration) const {
    for (const auto &row : pendingApprovalRows()) {
        if (row.runId == runId && row.nodeId == nodeId && row.iteration == iteration)
            return row.approvalId;
    }
    return std::unexpected(RemoteWriteError::missingApprovalID(runId, nodeId, iteration));
}

std::optional<QuenlarkRemoteProvider::RepoRef>
QuenlarkRemoteProvider::repoOfWorkspace(const std::string &workspaceId) const {
    for (const auto &row : workspaceRows()) {
        if (row.workspaceId == workspaceId)
            return Quenlark::repoRef(row.repoOwner, row.repoName);
    }
    return std::nullopt;
}

std::optional<QuenlarkRemoteProvider::RepoRef> QuenlarkRemoteProvider::repoOfRun(const std::string &runId) const {
    for (const auto &row : runRows()) {
        if (row.runId != runId)
            continue;
        if (auto own = Quenlark::repoRef(row.repoOwner, row.repoName))
            return own;
        return row.workspaceId ? repoOfWorkspace(*row.workspaceId) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QuenlarkRemoteProvider::RepoRef> QuenlarkRemoteProvider::repoOfApproval(const std::string &approvalId,
                                                                                      const std::string &runId) const {
    if (!approvalId.empty()) {
        for (const auto &row : pendingApprovalRows()) {
            if (row.approvalId != approvalId)
                continue;
            if (auto own = Quenlark::repoRef(row.repoOwner, row.repoName))
                return own;
            return repoOfRun(row.runId);
        }
    }
    return repoOfRun(runId);
}

std::optional<RemoteRepoRef> repoRef(const std::optional<std::string> &owner, const std::optional<std::string> &name) {
    if (!owner || !name)
        return std::nullopt;
    std::string trimmedOwner = trimmed(*owner);
    std::string trimmedName = trimmed(*name);
    if (trimmedOwner.empty() || trimmedName.empty())
        return std::nullopt;
    return RemoteRepoRef{std::move(trimmedOwner), std::move(trimmedName)};
}

std::optional<RemoteRepoRef> environmentRepoRef(const ProcessEnvironment &environment) {
    // The user's own settings for writes that no row names a repository for;
    // they only fill the payload's repo_owner and repo_name, which the
    // server checks against the signed-in account like any other.
    auto value = [&](const char *key) -> std::optional<std::string> {
        const auto it = environment.find(key);
        if (it == environment.end())
            return std::nullopt;
        return it->second;
    };
    auto firstNonBlank = [&](const char *first, const char *second) -> std::optional<std::string> {
        for (const char *key : {first, second}) {
            if (auto text = value(key)) {
                std::string clean = trimmed(*text);
                if (!clean.empty())
                    return clean;
            }
        }
        return std::nullopt;
    };
    auto owner = firstNonBlank("QUENLARK_REMOTE_REPO_OWNER", "VORN_E2E_REPO_OWNER");
    auto name = firstNonBlank("QUENLARK_REMOTE_REPO_NAME", "VORN_E2E_REPO_NAME");
    if (!owner || !name)
        return std::nullopt;
    return RemoteRepoRef{std::move(*owner), std::move(*name)};
}

std::optional<RemoteRepoRef> resolveRemoteRepoRef(const std::vector<RemoteWorkspaceRow> &rows,
                                                  const ProcessEnvironment &environment) {
    for (const auto &row : rows) {
        if (auto ref = repoRef(row.repoOwner, row.repoName))
            return ref;
    }
    return environmentRepoRef(environment);
}

std::optional<std::string> acknowledgedId(const RemoteWriteAck &ack, std::initializer_list<std::string_view> keys) {
    auto parsed = parseJson(ack.body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto member = [&](const nlohmann::json &object) -> std::optional<std::string> {
        for (auto key : keys) {
            const auto it = object.find(key);
            if (it == object.end())
                continue;
            std::string text;
            if (it->is_string())
                text = trimmed(it->get_ref<const std::string &>());
            else if (it->is_number_integer())
                text = it->dump();
            if (!text.empty())
                return text;
        }
        return std::nullopt;
    };
    if (auto id = member(*parsed))
        return id;
    if (const auto data = parsed->find("data"); data != parsed->end() && data->is_object())
        return member(*data);
    return std::nullopt;
}

std::int64_t millisecondsFromSeconds(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (!std::isfinite(ms))
        return 0;
    if (ms >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

} // namespace Quenlark
