#pragma once
// ApprovalsStore: the live rows of approvals, split into gates still pending
// (status "pending" in any letter case, newest createdAt first) and recent
// decisions (every other row, newest decidedAt first, at most 50).

#include "bridge/LiveStore.h"
#include "bridge/ShapeRows.h"
#include "foundation/RowListModel.h"

#include <atomic>

namespace Quenlark {

class ApprovalsStore final : public LiveStore {
    Q_OBJECT
    Q_PROPERTY(RowListModel *pending READ pendingModel CONSTANT)
    Q_PROPERTY(RowListModel *recentDecisions READ recentDecisionsModel CONSTANT)

public:
    static constexpr std::int32_t rowLimit = 500;
    static constexpr std::size_t decisionLimit = 50;
    enum Role {
        ApprovalIdRole = Qt::UserRole + 1,
        RunIdRole,
        NodeIdRole,
        IterationRole,
        StatusRole,
        ReasonRole,
        CreatedAtRole,
        DecidedAtRole,
        DecidedByRole
    };

    explicit ApprovalsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent = nullptr);

    RowListModel *pendingModel() const { return m_pending; }
    RowListModel *recentDecisionsModel() const { return m_recentDecisions; }
    const std::vector<ApprovalShapeRow> &pending() const { return m_pending->rows(); }
    const std::vector<ApprovalShapeRow> &recentDecisions() const { return m_recentDecisions->rows(); }

    void refresh() override;
    void clear() override;

    std::atomic<std::uint64_t> subscriptionHandle{0};

private:
    RowList<ApprovalShapeRow> *makeList();

    RowList<ApprovalShapeRow> *m_pending;
    RowList<ApprovalShapeRow> *m_recentDecisions;
};

} // namespace Quenlark
