#pragma once
// DevToolsSnapshotsStore: the live rows of devtools_snapshots, newest
// timestamp first (ties: larger id first). Follows scopes (repository id and
// session id), each one pinned subscription with a filter on both columns.
// A successful reload does not clear lastError; only clear() does.

#include "bridge/DevToolsSnapshotRow.h"
#include "bridge/LiveStore.h"
#include "foundation/RowListModel.h"

#include <map>
#include <mutex>

namespace Quenlark {

class DevToolsSnapshotsStore final : public LiveStore {
    Q_OBJECT
    Q_PROPERTY(RowListModel *rows READ rowsModel CONSTANT)

public:
    static constexpr std::int32_t rowLimit = 500;
    enum Role {
        IdRole = Qt::UserRole + 1,
        SnapshotIdRole,
        SessionIdRole,
        RepositoryIdRole,
        TimestampRole,
        KindRole,
        PayloadRole,
        WorkspaceIdRole,
        SummaryRole
    };

    struct Scope {
        std::string repositoryId;
        std::string sessionId;
        friend auto operator<=>(const Scope &, const Scope &) = default;
    };

    // Nothing is subscribed or read at creation.
    explicit DevToolsSnapshotsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent = nullptr);

    RowListModel *rowsModel() const { return m_rows; }
    const std::vector<DevToolsSnapshotRow> &rows() const { return m_rows->rows(); }

    // Follows one scope (once); failures land in lastError.
    void subscribe(const std::string &repositoryId, const std::string &sessionId);
    void subscribe(std::int64_t repositoryId, const std::string &sessionId);
    void unsubscribe(const std::string &repositoryId, const std::string &sessionId);
    void unsubscribe(std::int64_t repositoryId, const std::string &sessionId);
    std::size_t scopeCount() const;

    void reload();
    void refresh() override { reload(); }
    // Drops every scope (unpin, unsubscribe) and empties rows and lastError.
    void clear() override;

    // The params of one scope's subscription: {"where":"repository_id IN (…)
    // AND session_id IN (…)"}; absent when an id holds NUL.
    static std::optional<std::string> makeParamsJSON(const std::string &repositoryId, const std::string &sessionId);

private:
    RowList<DevToolsSnapshotRow> *m_rows;
    mutable std::mutex m_scopesLock; // guards m_scopedHandles
    std::map<Scope, std::uint64_t> m_scopedHandles;
};

} // namespace Quenlark
