#pragma once
// WorkspaceSwitcherViewModel: the signed-in user's cloud workspaces, most
// recently used first, narrowed to one repository on demand, with deletion
// after confirmation. Reads the live workspaces shape when it is live, else
// the REST fetcher. Each refresh takes a generation: only the newest applies
// its outcome and ends `isRefreshing`. A failure keeps a shown list (with the
// message beside it) or becomes backendUnavailable; an expired sign-in is
// signedOut. Starts nothing by itself. Main thread.

#include "bridge/WorkspacesStore.h"
#include "remote/SwitcherWorkspace.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Quenlark {

// Whether the live workspaces shape can be read (the workspaces store).
class WorkspacesShapeLiveProbe {
public:
    virtual ~WorkspacesShapeLiveProbe() = default;
    virtual bool isShapeLive() const = 0;
};

// The workspaces store as that probe: subscribed and refreshed at least once.
class StoreWorkspacesShapeLiveProbe final : public WorkspacesShapeLiveProbe {
public:
    explicit StoreWorkspacesShapeLiveProbe(WorkspacesStore *store) : m_store(store) {}
    bool isShapeLive() const override { return m_store && m_store->isShapeLive(); }

private:
    QPointer<WorkspacesStore> m_store;
};

class WorkspaceSwitcherViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the host that presents the switcher")
    // "loaded", "backendUnavailable", "loading", "emptySignedIn", "signedOut".
    Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(QString repoFilterLabel READ repoFilterLabel NOTIFY changed)
    Q_PROPERTY(bool hasRepoFilter READ hasRepoFilter NOTIFY changed)
    Q_PROPERTY(QString pendingDeleteID READ pendingDeleteText NOTIFY changed)
    // The loaded items: [{id, title, state, repoLabel, recency, remote}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    enum class State { loaded, backendUnavailable, loading, emptySignedIn, signedOut };
    using ShapeSnapshot = std::function<std::vector<WorkspaceRow>()>;
    using Clock = std::function<StoreDate()>;

    // `deleter`, `liveProbe` and `shapeSnapshot` may be absent; `fetcher` is required.
    WorkspaceSwitcherViewModel(RemoteWorkspaceFetcher *fetcher, WorkspaceDeleter *deleter,
                               const WorkspacesShapeLiveProbe *liveProbe, ShapeSnapshot shapeSnapshot, int limit,
                               QObject *parent = nullptr);

    State state() const { return m_state; }
    const std::vector<SwitcherWorkspace> &items() const { return m_items; }
    const std::vector<SwitcherWorkspace> &unfilteredItems() const { return m_unfiltered; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString stateName() const;
    QString stateMessage() const { return m_stateMessage; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<SwitcherRepoRef> &selectedRepoFilter() const { return m_filter; }
    bool hasRepoFilter() const { return m_filter.has_value(); }
    QString repoFilterLabel() const;
    const std::optional<QString> &pendingDeleteID() const { return m_pendingDelete; }
    QString pendingDeleteText() const { return m_pendingDelete.value_or(QString()); }
    QVariantList rows() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    QCoro::Task<void> refresh();
    Q_INVOKABLE void scheduleRefresh();
    void selectRepoFilter(std::optional<SwitcherRepoRef> filter);
    Q_INVOKABLE void clearRepoFilter() { selectRepoFilter(std::nullopt); }
    std::vector<SwitcherRepoRef> availableRepos(const std::vector<SwitcherWorkspace> &items) const {
        return availableSwitcherRepos(items);
    }
    Q_INVOKABLE void requestDelete(const QString &id);
    Q_INVOKABLE void cancelDelete();
    QCoro::Task<void> confirmDelete(QString id);
    Q_INVOKABLE void scheduleConfirmDelete(const QString &id);

    void applyLiveRows(const std::vector<WorkspaceRow> &rows);
    void applyFailure(const QString &message, State previous);

signals:
    void changed();

private:
    void applyRepoFilter();
    void setState(State state, std::vector<SwitcherWorkspace> items = {}, QString message = {});

    QPointer<QObject> m_guard;
    RemoteWorkspaceFetcher *m_fetcher;
    WorkspaceDeleter *m_deleter;
    const WorkspacesShapeLiveProbe *m_liveProbe;
    ShapeSnapshot m_shapeSnapshot;
    int m_limit;
    Clock m_clock;

    State m_state = State::loading;
    std::vector<SwitcherWorkspace> m_items; // of `loaded`
    QString m_stateMessage;                 // of `backendUnavailable`
    std::optional<QString> m_errorMessage;
    bool m_isRefreshing = false;
    std::optional<SwitcherRepoRef> m_filter;
    std::optional<QString> m_pendingDelete;
    std::vector<SwitcherWorkspace> m_unfiltered;
    std::uint64_t m_generation = 0;
};

} // namespace Quenlark
