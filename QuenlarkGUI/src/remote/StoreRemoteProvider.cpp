#include "remote/StoreRemoteProvider.h"

#include "bridge/ActionRequestFactory.h"
#include "bridge/QuenlarkSessionLifecycle.h"
#include "bridge/StoreTable.h"

namespace Quenlark {

namespace {

std::optional<double> seconds(const std::optional<StoreDate> &date) {
    return date ? std::optional<double>(date->secondsSince1970) : std::nullopt;
}

RemoteApprovalRow approvalRow(const ApprovalShapeRow &row) {
    RemoteApprovalRow out;
    out.approvalId = row.approvalId;
    out.runId = row.runId;
    out.nodeId = row.nodeId;
    out.iteration = row.iteration;
    out.status = row.status;
    out.reason = row.reason;
    out.createdAt = seconds(row.createdAt);
    out.decidedAt = seconds(row.decidedAt);
    out.decidedBy = row.decidedBy;
    return out;
}

std::vector<RemoteApprovalRow> approvalRows(const std::vector<ApprovalShapeRow> &rows) {
    std::vector<RemoteApprovalRow> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.push_back(approvalRow(row));
    return out;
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

std::vector<RemoteRunRow> StoreRemoteProvider::runRows() const {
    std::vector<RemoteRunRow> out;
    const auto &rows = m_lifecycle->store()->runs()->rows();
    out.reserve(rows.size());
    for (const auto &row : rows) {
        RemoteRunRow run;
        run.runId = row.runId;
        run.workflowSlug = row.workflowSlug;
        run.status = row.status;
        run.startedAt = seconds(row.startedAt);
        run.finishedAt = seconds(row.finishedAt);
        run.workspaceId = row.workspaceId;
        out.push_back(std::move(run));
    }
    return out;
}

std::vector<RemoteApprovalRow> StoreRemoteProvider::pendingApprovalRows() const {
    return approvalRows(m_lifecycle->store()->approvals()->pending());
}

std::vector<RemoteApprovalRow> StoreRemoteProvider::recentDecisionRows() const {
    return approvalRows(m_lifecycle->store()->approvals()->recentDecisions());
}

std::vector<RemoteWorkspaceRow> StoreRemoteProvider::workspaceRows() const {
    std::vector<RemoteWorkspaceRow> out;
    const auto &rows = m_lifecycle->store()->workspaces()->workspaces();
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.push_back(RemoteWorkspaceRow{row.workspaceId, row.repoOwner, row.repoName, row.name, row.status,
                                         seconds(row.createdAt)});
    return out;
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
