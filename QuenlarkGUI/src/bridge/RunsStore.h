#pragma once
// RunsStore: the live rows of workflow_runs, newest updatedAt first (a row
// without one last; equal keys keep cache order). Main thread for everything
// published; refresh() may run on the hub's event queue.

#include "bridge/LiveStore.h"
#include "bridge/ShapeRows.h"
#include "foundation/RowListModel.h"

#include <atomic>
#include <cstdint>
#include <expected>

namespace Quenlark {

class RunsStore final : public LiveStore {
    Q_OBJECT
    Q_PROPERTY(RowListModel *rows READ rowsModel CONSTANT)

public:
    static constexpr std::int32_t rowLimit = 500;
    enum Role {
        RunIdRole = Qt::UserRole + 1,
        EngineIdRole,
        WorkspaceIdRole,
        WorkflowSlugRole,
        StatusRole,
        CreatedAtRole,
        UpdatedAtRole,
        StartedAtRole,
        FinishedAtRole,
        SummaryRole
    };

    // Keeps the session and refreshes once, synchronously.
    explicit RunsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent = nullptr);

    RowListModel *rowsModel() const { return m_rows; }
    const std::vector<WorkflowRunRow> &rows() const { return m_rows->rows(); }
    // The first row with exactly this run id.
    std::optional<WorkflowRunRow> run(const std::string &runId) const;

    void refresh() override;
    void clear() override;

    // A pinned subscription of one run's row; ids holding NUL are refused.
    std::expected<std::uint64_t, QuenlarkRuntimeError> subscribe(const std::string &runId);
    void unsubscribe(std::uint64_t handle);

    // The hub's baseline subscription (0 until made).
    std::atomic<std::uint64_t> subscriptionHandle{0};

private:
    RowList<WorkflowRunRow> *m_rows;
};

} // namespace Quenlark
