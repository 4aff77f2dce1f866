#pragma once
// StoreRemoteProvider: the remote provider over one core session lifecycle.
// Rows come from the lifecycle store's runs, approvals and workspaces stores
// as they are published now, converted here once to the engine's models;
// writes go through QuenlarkStore::dispatchChecked with the action builders,
// and resume once the service has acknowledged them and, for runs, approvals
// and workspaces, once the change has come back in that table. The provider
// keeps the lifecycle alive; every write keeps it alive until the write has
// resumed. Main thread only.

#include "gateway/QuenlarkRemoteProvider.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>

namespace Quenlark {

struct ActionRequest;
class QuenlarkSessionLifecycle;

class StoreRemoteProvider final : public QuenlarkRemoteProvider {
    Q_OBJECT
public:
    explicit StoreRemoteProvider(std::shared_ptr<QuenlarkSessionLifecycle> lifecycle, QObject *parent = nullptr);
    ~StoreRemoteProvider() override;

    const std::shared_ptr<QuenlarkSessionLifecycle> &lifecycle() const { return m_lifecycle; }

    std::vector<RunSummary> listRuns() const override;
    std::vector<Approval> listPendingApprovals() const override;
    std::vector<ApprovalDecision> listRecentDecisions() const override;
    std::vector<Workspace> listWorkspaces() const override;

    std::optional<RepoRef> ownRepoOfRun(const std::string &runId) const override;
    std::optional<std::string> workspaceOfRun(const std::string &runId) const override;
    std::optional<RepoRef> repoOfWorkspace(const std::string &workspaceId) const override;
    std::optional<ApprovalOrigin> pendingApprovalOrigin(const std::string &approvalId) const override;
    std::optional<RepoRef> firstWorkspaceRepo() const override;

    QCoro::Task<WriteResult> cancelRun(RepoRef repo, std::string runId) override;
    QCoro::Task<WriteResult> rerunRun(RepoRef repo, std::string runId) override;
    QCoro::Task<WriteResult> decideApproval(RepoRef repo, RemoteApprovalDecision decision) override;
    QCoro::Task<WriteResult> createWorkspace(RepoRef repo, std::string name,
                                             std::optional<std::string> snapshotId) override;
    QCoro::Task<WriteResult> deleteWorkspace(RepoRef repo, std::string workspaceId) override;
    QCoro::Task<WriteResult> suspendWorkspace(RepoRef repo, std::string workspaceId) override;
    QCoro::Task<WriteResult> resumeWorkspace(RepoRef repo, std::string workspaceId) override;
    QCoro::Task<WriteResult> forkWorkspace(RepoRef repo, std::string sourceWorkspaceId,
                                           std::optional<std::string> name) override;
    QCoro::Task<WriteResult> createWorkspaceSnapshot(RepoRef repo, std::string workspaceId, std::string name) override;
    QCoro::Task<WriteResult> deleteWorkspaceSnapshot(RepoRef repo, std::string snapshotId) override;

private:
    void watch(QAbstractItemModel *model, const QString &table);
    void announceChanges();
    QCoro::Task<WriteResult> send(ActionRequest request, std::optional<std::string> echoTable);

    std::shared_ptr<QuenlarkSessionLifecycle> m_lifecycle;
    QStringList m_changedTables; // announced on the next turn of the event loop
};

} // namespace Quenlark
