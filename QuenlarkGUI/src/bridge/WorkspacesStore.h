#pragma once
// WorkspacesStore: the live rows of the workspaces and workspace_sessions
// shapes: workspaces newest first by updatedAt (absent dates last, ties in
// cache order), sessions in the order the cache returned them. A table
// whose rows do not decode (even one) reads as empty; a failed cache query
// keeps both lists and sets lastError.

#include "bridge/LiveStore.h"
#include "bridge/ShapeRows.h"
#include "foundation/RowListModel.h"

#include <atomic>

namespace Quenlark {

class WorkspacesStore final : public LiveStore {
    Q_OBJECT
    Q_PROPERTY(RowListModel *workspaces READ workspacesModel CONSTANT)
    Q_PROPERTY(RowListModel *sessions READ sessionsModel CONSTANT)

public:
    static constexpr std::int32_t rowLimit = 500;
    enum WorkspaceRole {
        WorkspaceIdRole = Qt::UserRole + 1,
        RepoOwnerRole,
        RepoNameRole,
        NameRole,
        StatusRole,
        EngineIdRole,
        CreatedAtRole,
        UpdatedAtRole,
        SuspendedAtRole
    };
    enum SessionRole {
        SessionIdRole = Qt::UserRole + 1,
        SessionWorkspaceIdRole,
        SessionRunIdRole,
        KindRole,
        SessionStatusRole,
        AttachedAtRole,
        ClosedAtRole
    };

    explicit WorkspacesStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent = nullptr);

    RowListModel *workspacesModel() const { return m_workspaces; }
    RowListModel *sessionsModel() const { return m_sessions; }
    const std::vector<WorkspaceRow> &workspaces() const { return m_workspaces->rows(); }
    const std::vector<WorkspaceSessionRow> &sessions() const { return m_sessions->rows(); }

    void refresh() override;
    void clear() override;

    // The sessions of one workspace, in published order.
    std::vector<WorkspaceSessionRow> sessionsForWorkspace(const std::string &workspaceId) const;
    // The live shape can answer: its subscription is in place and rows have
    // been published since the last clear.
    bool isShapeLive() const { return subscriptionHandle.load() != 0 && lastRefreshedAt().has_value(); }

    std::atomic<std::uint64_t> subscriptionHandle{0};
    std::atomic<std::uint64_t> sessionsSubscriptionHandle{0};

private:
    RowList<WorkspaceRow> *m_workspaces;
    RowList<WorkspaceSessionRow> *m_sessions;
};

} // namespace Quenlark
