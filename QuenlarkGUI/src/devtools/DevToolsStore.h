#pragma once
// DevToolsStore: one run's dev-tools view, kept current from the run's event
// stream. It follows the stream (reconnecting with back-off, resyncing after
// gaps and malformed events, raising a stale banner), applies snapshots and
// deltas to a private live tree and publishes it, shows an older recorded
// frame on request and rewinds the run to it, keeps nodes that left the tree
// as ghost records (capped, oldest evicted first), follows the selection into
// its ghost, and derives the run's status.
//
// Main thread only. Its tasks (stream, reconnect delay, stale-banner timer)
// hold the store weakly; replacing or destroying the store cancels them, and
// a cancelled task never reports anything. One change signal for the whole
// object, emitted when a published value changed; before it, when the shown
// tree changed, treeChanged says how (replaced, or which nodes were edited).

#include "devtools/DevToolsClientError.h"
#include "devtools/DevToolsClock.h"
#include "devtools/DevToolsEvent.h"
#include "devtools/DevToolsRunningNodes.h"
#include "devtools/DevToolsStreamProvider.h"
#include "devtools/DevToolsTreeChange.h"
#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"
#include "models/RunStatus.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace Quenlark {

struct DevToolsConnectionState {
    enum class Kind { disconnected, connecting, streaming, error };
    Kind kind = Kind::disconnected;
    std::optional<DevToolsClientError> error;

    static DevToolsConnectionState failed(DevToolsClientError e) { return {Kind::error, std::move(e)}; }
    friend bool operator==(const DevToolsConnectionState &, const DevToolsConnectionState &) = default;
};

struct LiveRunDevToolsMode {
    bool historical = false;
    std::int64_t frameNo = 0; // the frame on screen when historical

    static LiveRunDevToolsMode live() { return {}; }
    static LiveRunDevToolsMode atFrame(std::int64_t frame) { return {true, frame}; }
    friend bool operator==(const LiveRunDevToolsMode &a, const LiveRunDevToolsMode &b) {
        return a.historical == b.historical && (!a.historical || a.frameNo == b.frameNo);
    }
};

struct GhostNodeRecord {
    std::string key;
    DevToolsNodePtr node;
    std::int64_t mountedFrameNo = 0;
    std::int64_t unmountedFrameNo = 0;
    std::int64_t unmountedSeq = 0;
    DevToolsClock::TimePoint capturedAt;

    friend bool operator==(const GhostNodeRecord &a, const GhostNodeRecord &b) {
        return a.key == b.key && sameNode(a.node, b.node) && a.mountedFrameNo == b.mountedFrameNo &&
               a.unmountedFrameNo == b.unmountedFrameNo && a.unmountedSeq == b.unmountedSeq;
    }
};

class DevToolsStore final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Live-run stores come from the session registry")
    Q_PROPERTY(QString runId READ runIdText NOTIFY changed)
    Q_PROPERTY(QVariant selectedNodeId READ selectedNodeIdValue NOTIFY changed)
    Q_PROPERTY(QString selectedNodeGhostKey READ selectedNodeGhostKeyText NOTIFY changed)
    Q_PROPERTY(bool isGhost READ isGhost NOTIFY changed)
    Q_PROPERTY(qint64 seq READ seq NOTIFY changed)
    Q_PROPERTY(qint64 latestFrameNo READ latestFrameNo NOTIFY changed)
    Q_PROPERTY(bool isHistorical READ isHistorical NOTIFY changed)
    Q_PROPERTY(qint64 historicalFrameNo READ historicalFrameNo NOTIFY changed)
    Q_PROPERTY(QString connectionState READ connectionStateText NOTIFY changed)
    Q_PROPERTY(bool isStaleBannerVisible READ isStaleBannerVisible NOTIFY changed)
    Q_PROPERTY(QString runStatus READ runStatusText NOTIFY changed)
    Q_PROPERTY(bool canRewind READ canRewind NOTIFY changed)
    Q_PROPERTY(qint64 runningNodeCount READ runningNodeCount NOTIFY changed)
    Q_PROPERTY(QString scrubError READ scrubErrorText NOTIFY changed)
    Q_PROPERTY(QString rewindError READ rewindErrorText NOTIFY changed)
    Q_PROPERTY(QString lastToastMessage READ lastToastMessageText NOTIFY changed)

public:
    using ToastSink = std::function<void(const std::string &)>;
    using LogSink = std::function<void(LogCategory, LogLevel, std::string_view, const LogMetadata &)>;
    using TimePoint = DevToolsClock::TimePoint;

    // A cap below 1 is taken as 1; none: QUENLARK_DEVTOOLS_GHOST_CAP or 256.
    // No toast sink: toasts are logged.
    explicit DevToolsStore(std::shared_ptr<DevToolsStreamProvider> provider,
                           std::optional<std::int64_t> ghostNodeCap = std::nullopt, ToastSink toastSink = {},
                           std::shared_ptr<DevToolsClock> clock = nullptr, QObject *parent = nullptr);
    ~DevToolsStore() override;

    // --- Published state ------------------------------------------------------
    const DevToolsNodePtr &tree() const { return m_tree; }
    std::int64_t seq() const { return m_seq; }
    const std::optional<TimePoint> &lastEventAt() const { return m_lastEventAt; }
    const std::optional<std::int64_t> &selectedNodeId() const { return m_selectedNodeId; }
    bool isGhost() const { return m_isGhost; }
    const DevToolsConnectionState &connectionState() const { return m_connectionState; }
    const std::optional<TimePoint> &staleSince() const { return m_staleSince; }
    bool isStaleBannerVisible() const { return m_isStaleBannerVisible; }
    const std::map<std::string, GhostNodeRecord> &ghostNodes() const { return m_ghostNodes; }
    const LiveRunDevToolsMode &mode() const { return m_mode; }
    std::int64_t latestFrameNo() const { return m_latestFrameNo; }
    const std::optional<DevToolsClientError> &scrubError() const { return m_scrubError; }
    const std::optional<DevToolsClientError> &rewindError() const { return m_rewindError; }
    bool rewindInFlight() const { return m_rewindInFlight; }
    // The running task leaves of the shown tree. A delta updates them from
    // the nodes it touched; a new tree is counted when first read.
    std::int64_t runningNodeCount() const {
        recountRunningNodes();
        return m_runningNodes.count();
    }
    const std::set<std::string> &runningNodeIds() const {
        recountRunningNodes();
        return m_runningNodes.ids();
    }
    std::int64_t eventsApplied() const { return m_eventsApplied; }
    std::int64_t reconnectCount() const { return m_reconnectCount; }
    std::int64_t decodeErrorCount() const { return m_decodeErrorCount; }
    // No road offers a retry of a failed task, so nothing may promise one.
    bool runSupportsRetry() const { return false; }
    RunStatus runStatus() const { return m_runStatus; }
    // Finished, failed or cancelled: the stream's end is then not reconnected.
    bool runHasEnded() const;
    const std::optional<RunStateView> &runStateView() const { return m_runStateView; }
    const std::optional<std::string> &lastToastMessage() const { return m_lastToastMessage; }
    const std::optional<std::string> &lastAuditRowId() const { return m_lastAuditRowId; }
    const std::optional<std::string> &runId() const { return m_runId; }
    const std::optional<std::string> &selectedNodeGhostKey() const { return m_selectedNodeGhostKey; }
    std::int64_t ghostNodeCap() const { return m_ghostNodeCap; }
    // The clock the store stamps events with (views that show times read it too).
    const std::shared_ptr<DevToolsClock> &clock() const { return m_clock; }
    std::int64_t backoffAttempt() const { return m_backoffAttempt; }
    const std::map<std::string, std::int64_t> &mountedFrameByGhostKey() const { return m_mountedFrameByGhostKey; }
    // Ghost keys, oldest capture first.
    std::vector<std::string> ghostEvictionOrder() const {
        return std::vector<std::string>(m_ghostEvictionOrder.begin(), m_ghostEvictionOrder.end());
    }
    std::int64_t bufferedLiveEvents() const { return m_bufferedLiveEvents; }

    // The selected node of the tree, else its ghost copy while isGhost.
    DevToolsNode *selectedNode() const;
    bool canRewind() const;

    // --- Stream lifecycle -------------------------------------------------------
    Q_INVOKABLE void connect(const QString &runId) { connectRun(runId.toStdString()); }
    void connectRun(const std::string &runId);
    Q_INVOKABLE void disconnect();
    std::optional<std::int64_t> resumeSeq(const std::string &runId) const;

    // --- Events ------------------------------------------------------------------
    void applyEvent(const DevToolsEvent &event);

    // --- Frames ------------------------------------------------------------------
    // Shows the frame's snapshot; of scrubs in flight the latest wins (an
    // answer to an earlier one, or one that comes after a return to live,
    // is dropped).
    QCoro::Task<void> scrub(std::int64_t frameNo);
    Q_INVOKABLE void returnToLive();
    // The scrubber's Dismiss: forgets a failed scrub or rewind.
    void clearScrubError() { set(m_scrubError, std::optional<DevToolsClientError>()); }
    void clearRewindError() { set(m_rewindError, std::optional<DevToolsClientError>()); }
    QCoro::Task<void> rewind(std::int64_t frameNo, bool confirm);

    // --- Status, ghosts, selection --------------------------------------------------
    void updateRunStatus(RunStatus status);
    void selectNode(std::optional<std::int64_t> nodeId);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void clearGhosts();
    bool isGhostNode(const DevToolsNode &node) const;

    void setLogSink(LogSink sink) { m_logSink = std::move(sink); }

    static std::int64_t ghostNodeCapFromEnvironment();
    // The key the selection keeps: the node's task node id when it has a
    // non-empty one, else "selected:" and the node's id ("selected:17").
    static std::string ghostKey(const DevToolsNode &node);
    // The key of a ghost record: the task node id alone (a node without one
    // never leaves a ghost).
    static std::optional<std::string> recordedGhostKey(const DevToolsNode &node);
    static std::optional<RunStatus> runStatusFromState(std::string_view state);
    // A gateway failure as the store reports it: a JSON failure is a
    // malformed event, a transport failure a network error, an engine code
    // its own case, anything else unknown.
    static DevToolsClientError clientError(const CallError &error);
    static std::string errorCode(const DevToolsClientError &error);
    // The reconnect delay of an attempt (1, 2, 4, ... 30 s).
    static std::chrono::milliseconds reconnectDelay(std::int64_t attempt);

signals:
    // How the shown tree changed since the last announcement; always followed
    // by changed().
    void treeChanged(const Quenlark::DevToolsTreeChange &change);
    void changed();

private:
    friend class DevToolsStoreStreamTask;

    // Stream lifecycle
    void startStream(const std::string &runId, std::optional<std::int64_t> afterSeq);
    void handleStreamEnd(const std::string &runId);
    void handleStreamError(const CallError &error, const std::string &runId);
    void scheduleReconnect(const std::string &runId);
    void markStale();
    void markFresh();
    void scheduleStaleBanner();
    void restartStreamForResync();
    void cancelStreamTask();
    void cancelStaleBannerTask();
    std::optional<std::int64_t> reconnectAfterSeq(const std::string &runId) const;

    // Events
    bool applySnapshot(const DevToolsSnapshot &snapshot);
    bool applyDelta(const DevToolsDelta &delta);
    // One edit of the live tree, with the running nodes and the change record
    // of the shown tree kept in step when `shown`.
    // The node of `id` in the tree under `root` (the first in pre-order, as
    // DevToolsNode::find), through an index of that tree built on first use
    // and dropped when a node is added or removed.
    DevToolsNode *indexedNode(const DevToolsNodePtr &root, std::int64_t id);
    std::expected<DevToolsNodePtr, ApplyDeltaError> applyDeltaOp(const DevToolsDeltaOp &op, DevToolsNodePtr root,
                                                                 bool shown);
    void applyDeltaEvent(const DevToolsDelta &delta);
    void handleGapResync(std::int64_t fromSeq, std::int64_t toSeq);
    void publishLiveState();
    void recountRunningNodes() const;
    void resetForRun(const std::string &runId);

    // Ghosts and selection
    void recordMountedFrames(const DevToolsNode &node, std::int64_t frameNo, int depth = 0);
    void recordMountedFramesForOps(const std::vector<DevToolsDeltaOp> &ops, std::int64_t frameNo);
    void collectGhostKeys(const DevToolsNode &node, std::set<std::string> &keys, int depth = 0) const;
    void captureUnmountedGhosts(const DevToolsNode &old, const std::set<std::string> &kept, std::int64_t frameNo,
                                std::int64_t seq, int depth = 0);
    void captureGhostsForOps(std::int64_t seq, const std::vector<DevToolsDeltaOp> &ops);
    void captureGhostSubtree(const DevToolsNode &node, std::int64_t frameNo, std::int64_t seq, int depth = 0);
    void captureGhost(const DevToolsNode &node, std::int64_t frameNo, std::int64_t seq);
    // Copies the nodes of the records captured since the last call. Records
    // are copied only once a capture is over, so a large removal copies just
    // the records the cap keeps, not every node it evicts again at once.
    void copyCapturedGhosts();
    void evictGhostsOverCap();
    void pruneGhostsAfterRewind(std::int64_t frameNo);
    void removeGhosts(const std::vector<std::string> &keys, bool dropMountedFrames);
    void dropRemountedGhosts();
    void refreshGhostSelection();
    RunStatus deriveRunStatus(const DevToolsNode *root) const;

    void log(LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) const;
    void raiseToast(const std::string &text);
    std::string runIdOrEmpty() const { return m_runId.value_or(""); }

    template <typename T> void set(T &field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        notifyChanged();
    }
    // One change signal per operation: changes made while a batch is open are
    // announced once when the outermost batch closes.
    void notifyChanged() {
        if (m_batchDepth > 0)
            m_changedInBatch = true;
        else
            announce();
    }
    void announce() {
        if (!m_pendingTreeChange.empty())
            emit treeChanged(std::exchange(m_pendingTreeChange, {}));
        emit changed();
    }
    struct ChangeBatch {
        explicit ChangeBatch(DevToolsStore &store) : store(store) { ++store.m_batchDepth; }
        ~ChangeBatch() {
            if (--store.m_batchDepth == 0 && std::exchange(store.m_changedInBatch, false))
                store.announce();
        }
        DevToolsStore &store;
    };
    // Shows another tree (a replacement, however alike it is).
    void setTree(DevToolsNodePtr tree);

    QString runIdText() const { return QString::fromStdString(runIdOrEmpty()); }
    QVariant selectedNodeIdValue() const;
    QString selectedNodeGhostKeyText() const { return QString::fromStdString(m_selectedNodeGhostKey.value_or("")); }
    bool isHistorical() const { return m_mode.historical; }
    qint64 historicalFrameNo() const { return m_mode.historical ? m_mode.frameNo : 0; }
    QString connectionStateText() const;
    QString runStatusText() const;
    QString scrubErrorText() const {
        return m_scrubError ? QString::fromStdString(m_scrubError->userMessage()) : QString();
    }
    QString rewindErrorText() const {
        return m_rewindError ? QString::fromStdString(m_rewindError->userMessage()) : QString();
    }
    QString lastToastMessageText() const { return QString::fromStdString(m_lastToastMessage.value_or("")); }

    // Published
    DevToolsNodePtr m_tree;
    std::int64_t m_seq = 0;
    std::optional<TimePoint> m_lastEventAt;
    std::optional<std::int64_t> m_selectedNodeId;
    bool m_isGhost = false;
    DevToolsConnectionState m_connectionState;
    std::optional<TimePoint> m_staleSince;
    bool m_isStaleBannerVisible = false;
    std::map<std::string, GhostNodeRecord> m_ghostNodes;
    LiveRunDevToolsMode m_mode;
    std::int64_t m_latestFrameNo = 0;
    std::optional<DevToolsClientError> m_scrubError;
    std::optional<DevToolsClientError> m_rewindError;
    bool m_rewindInFlight = false;
    mutable bool m_runningNodesStale = false;
    mutable DevToolsRunningNodes m_runningNodes;
    DevToolsTreeChange m_pendingTreeChange;
    std::weak_ptr<DevToolsNode> m_indexedRoot;
    std::unordered_map<std::int64_t, DevToolsNode *> m_nodeIndex;
    std::int64_t m_eventsApplied = 0;
    std::int64_t m_reconnectCount = 0;
    std::int64_t m_decodeErrorCount = 0;
    RunStatus m_runStatus = RunStatus::unknown;
    std::optional<RunStateView> m_runStateView;
    std::optional<std::string> m_lastToastMessage;
    std::optional<std::string> m_lastAuditRowId;

    // Private
    std::optional<std::string> m_runId;
    TaskTokenPtr m_streamTask;
    TaskTokenPtr m_staleBannerTask;
    std::int64_t m_backoffAttempt = 0;
    std::shared_ptr<DevToolsStreamProvider> m_streamProvider;
    bool m_shouldReconnect = false;
    std::optional<std::string> m_stateRunId;
    std::optional<std::string> m_selectedNodeGhostKey;
    std::map<std::string, std::int64_t> m_lastSeqSeenByRunId;
    std::map<std::string, std::int64_t> m_mountedFrameByGhostKey;
    // Capture order, oldest first, with each key's place for quick removal.
    std::list<std::string> m_ghostEvictionOrder;
    std::unordered_map<std::string, std::list<std::string>::iterator> m_ghostOrderPlace;
    std::map<std::string, const DevToolsNode *> m_uncopiedGhosts; // within one capture only
    std::int64_t m_ghostNodeCap;
    DevToolsNodePtr m_liveTree;
    std::int64_t m_liveSeq = 0;
    std::int64_t m_liveLatestFrameNo = 0;
    std::int64_t m_bufferedLiveEvents = 0;
    std::int64_t m_scrubGeneration = 0; // an answer to an older scrub is dropped
    bool m_awaitingSnapshotAfterGapResync = false;
    ToastSink m_toastSink;
    std::shared_ptr<DevToolsClock> m_clock;
    LogSink m_logSink;
    int m_batchDepth = 0;
    bool m_changedInBatch = false;
};

} // namespace Quenlark
