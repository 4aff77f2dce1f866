#pragma once
// LiveRunTreeViewModel: the node tree pane of the live run screen as a list
// of its visible rows (a pre-order walk from the root that enters only
// expanded nodes; the root is always the first row). It reads one run's
// DevToolsStore (tree, seq, selection, ghosts, connection), the run's
// LastLogPerNodeStore and the shared LiveRunTreeExpansionStore, and keeps two
// indices of its own: failed descendants per node and the search matches.
//
// Work is coalesced per frame: however many events arrive, a frame sees at
// most one index rebuild (when the store's seq or displayed frame changed)
// and one row pass, which updates rows by node id (inserts, removes and
// changed rows; a reset only for a new root). With the view's window given,
// a pass waits for the window's next frame swap and runs at once after it,
// so that its rows go into the next frame whole and each frame shows at most
// one pass; when the window draws nothing meanwhile, the frame interval runs
// it. A pass that inserts or removes rows has the view lay out before it
// announces the changed rows. Running and failed paths are
// opened on each rebuild unless the user collapsed a node on them; a
// selection opens the path to the selected node. Keyboard actions are
// invokables the view forwards keys to.
//
// Main thread only. The stores are held weakly: a store gone leaves an empty
// pane.

#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"
#include "foundation/AppSettings.h"
#include "liverun/AncestorErrorIndex.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/TreeNodeState.h"
#include "liverun/TreeSearchIndex.h"
#include "liverun/TreeStateSummary.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Quenlark {

class LiveRunTreeViewModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tree's view model is built by its screen")
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool hasTree READ hasTree NOTIFY contentStateChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY contentStateChanged)
    // Unavailable because the run's tree passed the stream's bound.
    Q_PROPERTY(bool isTooLarge READ isTooLarge NOTIFY contentStateChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(bool hasRunningNodes READ hasRunningNodes NOTIFY hasRunningNodesChanged)

public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1,
        NameRole,
        NodeTypeRole,
        TypeSymbolRole,
        StateRole,
        StateLabelRole,
        StateSymbolRole,
        StateColorRole,
        IsSelectedRole,
        IsExpandedRole,
        HasChildrenRole,
        HasFailedDescendantRole,
        FailedDescendantCountRole,
        FailedDescendantTextRole,
        IsDimmedRole,
        IsGhostRole,
        IsHighlightedRole,
        DepthRole,
        IsRunningLeafRole,
        LastLogLineRole,
        ShowsLastLogLineRole,
        TaskSummaryRole,
        DurationTextRole,
        AccessibilityLabelRole,
        AccessibilityValueRole,
    };
    Q_ENUM(Role)

    using LogSink = std::function<void(LogLevel, std::string_view, const LogMetadata &)>;
    using InspectHandler = std::function<void(std::int64_t)>;
    using NowMs = std::function<double()>;

    // No settings: motion is never reduced.
    LiveRunTreeViewModel(DevToolsStore *store, LastLogPerNodeStore *lastLogStore,
                         LiveRunTreeExpansionStore *expansionStore, AppSettings *settings = nullptr,
                         QObject *parent = nullptr);
    ~LiveRunTreeViewModel() override;

    // The host's action that opens a node in the inspector.
    void setInspectHandler(InspectHandler handler) { m_onInspectNode = std::move(handler); }
    // Where the "ui" entries go (default: the ui category logger).
    void setLogSink(LogSink sink) { m_logSink = std::move(sink); }
    // The clock of elapsed times (default: the wall clock, ms since 1970).
    void setNowMs(NowMs now) { m_nowMs = std::move(now); }
    // Shortest time between two passes (default 16 ms, one frame at 60 Hz).
    void setFrameInterval(std::chrono::milliseconds interval) { m_frameInterval = interval; }
    // The window that draws the rows: its frame swaps pace the passes (none:
    // the frame interval alone does).
    Q_INVOKABLE void setFrameWindow(QQuickWindow *window);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchQuery() const { return QString::fromStdString(m_searchQuery); }
    void setSearchQuery(const QString &query);
    bool hasTree() const { return m_store && m_store->tree(); }
    bool isUnavailable() const;
    bool isTooLarge() const;
    bool reduceMotion() const { return m_settings && m_settings->reduceMotion(); }
    int selectedRow() const;
    // Whether a node of the tree shown is running (its rows pulse).
    bool hasRunningNodes() const { return m_hasRunningNodes; }

    // Runs the pending rebuild and row pass now instead of at the next frame.
    void flush();
    // The node ids of the rows, in order.
    std::vector<std::int64_t> rowIds() const;
    int rowOf(std::int64_t nodeId) const;
    const AncestorErrorIndex &errorIndex() const { return m_summary.errorIndex; }
    const TreeSearchIndex &searchIndex() const { return m_searchIndex; }
    std::int64_t indexRebuildCount() const { return m_indexRebuildCount; }
    std::int64_t modelResetCount() const { return m_modelResetCount; }

    // A key of the tree's list; false when it is not the list's (it passes on).
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // A click on a row: select it, then inspect it.
    Q_INVOKABLE void selectRow(int row);
    // A click on a row's disclosure control.
    Q_INVOKABLE void toggleRow(int row);
    // Escape typed in the search field: true (consumed) when it cleared a query.
    Q_INVOKABLE bool clearSearchFromField();
    Q_INVOKABLE void retry();
    // Opens the path to the node, the node included; nothing for a node not in the tree.
    void revealNode(std::int64_t nodeId);
    // The index rebuild of one sequence number; unless forced, once per number.
    void rebuildIndices(std::int64_t seq, bool force);
    // The elapsed times of unfinished rows move on: the view calls it on each
    // tick of the app's one-second clock.
    Q_INVOKABLE void refreshDurations();

signals:
    void searchQueryChanged();
    void contentStateChanged();
    void reduceMotionChanged();
    void selectedRowChanged();
    void hasRunningNodesChanged();
    // The view scrolls the row to its centre (animated unless motion is reduced).
    void scrollToRowRequested(int row);
    // The view focuses its search field on the next turn of the event loop.
    void focusSearchRequested();
    // A pass inserted or removed rows and is about to announce the rows that
    // changed: the view lays its rows out now, so that the announcements
    // reach only the rows it still shows.
    void rowsReshaped();

private:
    struct RowValues {
        TreeNodeState state = TreeNodeState::unknown;
        bool isSelected = false;
        bool isExpanded = false;
        bool hasChildren = false;
        bool isDimmed = false;
        bool isGhost = false;
        bool isHighlighted = false;
        std::int64_t failedDescendantCount = 0;
        std::optional<std::string> lastLogLine;
        friend bool operator==(const RowValues &, const RowValues &) = default;
    };
    struct Row {
        DevToolsNodePtr node;
        RowValues values;
    };

    void storeChanged();
    void treeChanged(const DevToolsTreeChange &change);
    void schedule();
    bool hasPendingWork() const { return m_pendingRowPass || m_pendingRebuild || m_pendingReset; }
    void frameSwapped();
    void rowPass();
    std::vector<DevToolsNodePtr> visibleNodes() const;
    void applyRows(const std::vector<DevToolsNodePtr> &nodes);
    // Every row's values again, the changed ones announced in runs.
    void announceChangedRows();
    // The rows of the dirty and re-checked ids only, the list's shape kept.
    void updateRows();
    RowValues valuesFor(const DevToolsNode &node) const;
    void select(std::int64_t nodeId);
    void updateContentState();
    std::optional<std::string> runId() const;
    const DevToolsNode *rowNode(int row) const;
    void log(LogLevel level, std::string_view message, const LogMetadata &metadata) const;

    QPointer<DevToolsStore> m_store;
    QPointer<LastLogPerNodeStore> m_lastLogStore;
    QPointer<LiveRunTreeExpansionStore> m_expansionStore;
    QPointer<AppSettings> m_settings;
    InspectHandler m_onInspectNode;
    LogSink m_logSink;
    NowMs m_nowMs;

    std::vector<Row> m_rows;
    std::unordered_map<std::int64_t, int> m_rowById;
    std::string m_searchQuery;
    // The states' indices of the shown tree, kept for edits in place.
    TreeStateSummary m_summary;
    bool m_indicesNeedWalk = true;         // the tree was replaced or reshaped
    std::vector<std::int64_t> m_editedIds; // nodes edited in place since the last rebuild
    TreeSearchIndex m_searchIndex;
    std::int64_t m_lastProcessedSeq = -1;
    std::int64_t m_indexRebuildCount = 0;
    std::int64_t m_modelResetCount = 0;

    // What the store showed at the last look, to see what changed.
    std::optional<std::int64_t> m_seenSelection;
    std::pair<bool, std::int64_t> m_seenFrame{false, 0};
    bool m_seenHasTree = false;
    bool m_seenUnavailable = false;
    bool m_seenTooLarge = false;
    int m_seenSelectedRow = -1;

    // Work waiting for the next frame.
    bool m_pendingRebuild = false;
    bool m_pendingForce = false;
    bool m_pendingRowPass = false;
    bool m_pendingReset = false;
    bool m_allRowsDirty = false;
    bool m_structureDirty = false;                 // the list's shape may have changed
    bool m_allValuesDirty = false;                 // any row's values may have changed
    std::unordered_set<std::int64_t> m_dirtyIds;   // nodes edited: their rows are announced
    std::unordered_set<std::int64_t> m_recheckIds; // rows announced when their values changed
    std::size_t m_seenGhostCount = 0;
    bool m_openingPaths = false; // a rebuild is opening the running and failed paths
    // The run's open nodes during a row pass.
    const LiveRunTreeExpansionStore::NodeIds *m_passExpanded = nullptr;
    QTimer m_frameTimer;
    QPointer<QQuickWindow> m_frameWindow;
    QMetaObject::Connection m_frameSwapConnection;
    QElapsedTimer m_sinceLastPass;
    QElapsedTimer m_sinceSwap;
    std::chrono::milliseconds m_frameInterval{16};
    bool m_hasRunningNodes = false;
};

} // namespace Quenlark
