#include "remote/StoreRemoteProvider.h"

#include "bridge/ActionRequestFactory.h"
#include "bridge/QuenlarkSessionLifecycle.h"
#include "bridge/StoreTable.h"
#include "foundation/DateFormatters.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/RunStatus.h"
#include "models/RunSummary.h"
#include "models/Workspace.h"

#include <cmath>
#include <limits>

namespace Quenlark {

namespace {

// A store time as whole milliseconds since 1970, truncated toward zero;
// saturated at the ends of the range, 0 when not finite.
std::int64_t milliseconds(const StoreDate &date) {
    const double ms = std::trunc(date.secondsSince1970 * 1000.0);
    if (!std::isfinite(ms))
        return 0;
    if (ms >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

std::optional<std::int64_t> milliseconds(const std::optional<StoreDate> &date) {
    return date ? std::optional<std::int64_t>(milliseconds(*date)) : std::nullopt;
}

RunSummary runSummary(const WorkflowRunRow &row) {
    RunSummary run;
    run.runId = row.runId;
    run.workflowName = row.workflowSlug;
    run.status = RunStatuses::normalizing(std::optional<std::string_view>(row.status));
    run.startedAtMs = milliseconds(row.startedAt);
    run.finishedAtMs = milliseconds(row.finishedAt);
    return run;
}

Approval pendingApproval(const ApprovalShapeRow &row) {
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
    return approval;
}

ApprovalDecision decision(const ApprovalShapeRow &row) {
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
    return decision;
}

Workspace workspace(const WorkspaceRow &row) {
    std::optional<std::string> createdAt;
    if (row.createdAt) {
        // Internet date-time in UTC, whole seconds.
        const auto ms = milliseconds(StoreDate{std::floor(row.createdAt->secondsSince1970)});
        createdAt = DateFormatters::iso8601Formatter().string(dateFromMilliseconds(ms));
    }
    // Built whole rather than member by member: GCC 12 then warns of the
    // optional members as possibly uninitialized.
    return Workspace{row.workspaceId, row.name, row.status, std::move(createdAt)};
}

template <typename Model, typename Row, typename Convert>
std::vector<Model> converted(const std::vector<Row> &rows, Convert convert) {
    std::vector<Model> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.push_back(convert(row));
    return out;
}

const WorkflowRunRow *findRun(const QuenlarkStore &store, const std::string &runId) {
    for (const auto &row : store.runs()->rows())
        if (row.runId == runId)
            return &row;
    return nullptr;
}

} // namespace

StoreRemoteProvider::StoreRemoteProvider(std::shared_ptr<QuenlarkSessionLifecycle> lifecycle, QObject *parent)
    : QuenlarkRemoteProvider(parent), m_lifecycle(std::move(lifecycle)) {
    QuenlarkStore *store = m_lifecycle->store();
    watch(store->runs()->rowsModel(), QString::fromLatin1(RemoteTable::runs));
    watch(store->approvals()->pendingModel(), QString::fromLatin1(RemoteTable::approvals));
    watch(store->approvals()->recentDecisionsModel(), QString::fromLatin1(RemoteTable::approvals));
    watch(store->workspaces()->workspacesModel(), QString::fromLatin1(RemoteTable::workspaces));
}

// Every change of the store's list model (rows in, out, moved or changed,
// a reset) announces its table: once for all the changes of one refresh,
// after it.
void StoreRemoteProvider::watch(QAbstractItemModel *model, const QString &table) {
    if (!model)
        return;
    const auto changed = [this, table] {
        if (m_changedTables.contains(table))
            return;
        m_changedTables.append(table);
        if (m_changedTables.size() == 1)
            QMetaObject::invokeMethod(this, &StoreRemoteProvider::announceChanges, Qt::QueuedConnection);
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
}

StoreRemoteProvider::~StoreRemoteProvider() = default;

std::vector<RunSummary> StoreRemoteProvider::listRuns() const {
    return converted<RunSummary>(m_lifecycle->store()->runs()->rows(), runSummary);
}

std::vector<Approval> StoreRemoteProvider::listPendingApprovals() const {
    return converted<Approval>(m_lifecycle->store()->approvals()->pending(), pendingApproval);
}

std::vector<ApprovalDecision> StoreRemoteProvider::listRecentDecisions() const {
    return converted<ApprovalDecision>(m_lifecycle->store()->approvals()->recentDecisions(), decision);
}

std::vector<Workspace> StoreRemoteProvider::listWorkspaces() const {
    return converted<Workspace>(m_lifecycle->store()->workspaces()->workspaces(), workspace);
}

// The store's run and approval rows carry no repository of their own.
std::optional<RemoteRepoRef> StoreRemoteProvider::ownRepoOfRun(const std::string &) const { return std::nullopt; }

std::optional<std::string> StoreRemoteProvider::workspaceOfRun(const std::string &runId) const {
    const auto *row = findRun(*m_lifecycle->store(), runId);
    return row ? row->workspaceId : std::nullopt;
}

std::optional<RemoteRepoRef> StoreRemoteProvider::repoOfWorkspace(const std::string &workspaceId) const {
    for (const auto &row : m_lifecycle->store()->workspaces()->workspaces())
        if (row.workspaceId == workspaceId)
            return repoRef(row.repoOwner, row.repoName);
    return std::nullopt;
}

std::optional<QuenlarkRemoteProvider::ApprovalOrigin>
StoreRemoteProvider::pendingApprovalOrigin(const std::string &approvalId) const {
    for (const auto &row : m_lifecycle->store()->approvals()->pending())
        if (row.approvalId == approvalId)
            return ApprovalOrigin{row.runId, std::nullopt};
    return std::nullopt;
}

std::optional<RemoteRepoRef> StoreRemoteProvider::firstWorkspaceRepo() const {
    for (const auto &row : m_lifecycle->store()->workspaces()->workspaces())
        if (auto repo = repoRef(row.repoOwner, row.repoName))
            return repo;
    return std::nullopt;
}

void StoreRemoteProvider::announceChanges() {
    for (const QString &table : std::exchange(m_changedTables, {}))
        emit rowsChanged(table);
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::send(ActionRequest request, std::optional<std::string> echoTable) {
    // The lifecycle stays alive until the write resumes, even when remote
    // mode is torn down meanwhile (teardown fails the write).
    std::shared_ptr<QuenlarkSessionLifecycle> lifecycle = m_lifecycle;
    auto result = co_await lifecycle->store()->dispatchChecked(std::move(request), std::move(echoTable));
    if (!result)
        co_return RemoteWriteResult(std::unexpect, RemoteWriteError::writeFailed(result.error().description()));
    co_return RemoteWriteResult(RemoteWriteAck{result->body});
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::cancelRun(RepoRef repo, std::string runId) {
    return send(ActionRequestFactory::cancelRun(repo.owner, repo.name, runId), std::string(StoreTable::workflowRuns));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::rerunRun(RepoRef repo, std::string runId) {
    return send(ActionRequestFactory::rerunRun(repo.owner, repo.name, runId), std::string(StoreTable::workflowRuns));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::decideApproval(RepoRef repo, RemoteApprovalDecision decision) {
    return send(ActionRequestFactory::decideApproval(
                    repo.owner, repo.name, decision.approvalId, decision.runId, decision.nodeId, decision.iteration,
                    decision.approved ? ApprovalDecisionToken::approved : ApprovalDecisionToken::rejected,
                    decision.note, decision.reason),
                std::string(StoreTable::approvals));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::createWorkspace(RepoRef repo, std::string name,
                                                                    std::optional<std::string> snapshotId) {
    return send(ActionRequestFactory::createWorkspace(repo.owner, repo.name, name, snapshotId),
                std::string(StoreTable::workspaces));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::deleteWorkspace(RepoRef repo, std::string workspaceId) {
    return send(ActionRequestFactory::deleteWorkspace(repo.owner, repo.name, workspaceId),
                std::string(StoreTable::workspaces));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::suspendWorkspace(RepoRef repo, std::string workspaceId) {
    return send(ActionRequestFactory::suspendWorkspace(repo.owner, repo.name, workspaceId),
                std::string(StoreTable::workspaces));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::resumeWorkspace(RepoRef repo, std::string workspaceId) {
    return send(ActionRequestFactory::resumeWorkspace(repo.owner, repo.name, workspaceId),
                std::string(StoreTable::workspaces));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::forkWorkspace(RepoRef repo, std::string sourceWorkspaceId,
                                                                  std::optional<std::string> name) {
    return send(ActionRequestFactory::forkWorkspace(repo.owner, repo.name, sourceWorkspaceId, name),
                std::string(StoreTable::workspaces));
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::createWorkspaceSnapshot(RepoRef repo, std::string workspaceId,
                                                                            std::string name) {
    return send(ActionRequestFactory::createWorkspaceSnapshot(repo.owner, repo.name, workspaceId, name), std::nullopt);
}

QCoro::Task<RemoteWriteResult> StoreRemoteProvider::deleteWorkspaceSnapshot(RepoRef repo, std::string snapshotId) {
    return send(ActionRequestFactory::deleteWorkspaceSnapshot(repo.owner, repo.name, snapshotId), std::nullopt);
}

} // namespace Quenlark
