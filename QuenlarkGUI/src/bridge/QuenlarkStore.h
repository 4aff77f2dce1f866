#pragma once
// QuenlarkStore: the hub of one connected core session. Owns the five live
// stores, keeps the baseline subscriptions, handles every core event on its
// serial queue "quenlark.store.events", and performs remote writes that resume
// their caller on the write's acknowledgement and, when asked, on the shape
// echo of the table the write changes.
//
// Threads: construction, the store accessors, wipeCache and destruction on the
// main thread; dispatch from any thread with an event loop (the caller resumes
// there). Events are taken in batches: every delta of a batch marks its store,
// each marked store re-reads the cache once, and only then are the batch's
// acknowledgements and echoes settled, so a caller resumed by an echo finds
// the refreshed rows already queued for publication.
//
// No write waits for ever: an echo is awaited only while its table has a live
// subscription and at most echoTimeout (then the caller resumes with the
// acknowledgement), and wipeCache or destruction fails every pending write
// with "remote session closed".

#include "bridge/ActionRequest.h"
#include "bridge/AgentSessionsStore.h"
#include "bridge/ApprovalsStore.h"
#include "bridge/DevToolsSnapshotsStore.h"
#include "bridge/RunsStore.h"
#include "bridge/StoreWriteError.h"
#include "bridge/WorkspacesStore.h"

#include <QObject>
#include <QPromise>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace Quenlark {

class SerialQueue;

class QuenlarkStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(RunsStore *runs READ runs CONSTANT)
    Q_PROPERTY(ApprovalsStore *approvals READ approvals CONSTANT)
    Q_PROPERTY(WorkspacesStore *workspaces READ workspaces CONSTANT)
    Q_PROPERTY(AgentSessionsStore *agentSessions READ agentSessions CONSTANT)
    Q_PROPERTY(DevToolsSnapshotsStore *devtoolsSnapshots READ devtoolsSnapshots CONSTANT)

public:
    using WriteResult = std::expected<std::string, StoreWriteError>;
    using CheckedWriteResult = std::expected<WriteAcknowledgement, StoreWriteError>;
    static constexpr std::chrono::milliseconds defaultEchoTimeout{10000};

    // Creates the stores, installs the session's primary event handler and
    // subscribes the baseline shapes (failures are logged, never fatal).
    explicit QuenlarkStore(std::shared_ptr<StoreRuntimeSession> session,
                           std::chrono::milliseconds echoTimeout = defaultEchoTimeout, QObject *parent = nullptr);
    ~QuenlarkStore() override;

    RunsStore *runs() const { return m_runs; }
    ApprovalsStore *approvals() const { return m_approvals; }
    WorkspacesStore *workspaces() const { return m_workspaces; }
    AgentSessionsStore *agentSessions() const { return m_agentSessions; }
    DevToolsSnapshotsStore *devtoolsSnapshots() const { return m_devtoolsSnapshots; }

    // Submits a write and resumes with its acknowledgement text (also when the
    // service refused it). Fails when the core refuses to submit it or the
    // session closes first.
    QCoro::Task<WriteResult> dispatch(ActionRequest request, std::optional<std::string> echoTable = std::nullopt);
    QCoro::Task<WriteResult> dispatch(std::string action, std::string payloadJSON,
                                      std::optional<std::string> echoTable);
    // The dispatch every remote write goes through: fails with the status and
    // body when the acknowledgement's ok is not true.
    QCoro::Task<CheckedWriteResult> dispatchChecked(ActionRequest request,
                                                    std::optional<std::string> echoTable = std::nullopt);

    // Wipes the core's cache, empties the five stores and fails every pending
    // write with "remote session closed".
    void wipeCache();

    // How many store refreshes events have caused so far (coalescing figure).
    std::uint64_t eventRefreshCount() const { return m_eventRefreshCount.load(); }
    // Writes still waiting, for tests.
    std::size_t pendingWriteCount() const;

signals:
    // Emitted from the event queue; connect with a queued or auto connection.
    void authExpired();
    void reconnected();
    // The service refuses a shape for good ("<table>: <status> <its message>")
    // or keeps starting it over ("<table>: the service keeps starting it over (N times in a row)").
    void syncFailed(const QString &shape, const QString &text);
    // A shape that kept being started over is in step again.
    void syncRecovered(const QString &shape);

private:
    struct PendingEcho {
        std::optional<std::string> table;
        std::shared_ptr<QPromise<WriteResult>> continuation;
        std::optional<std::string> ackPayload;
        bool didAck = false;
        bool didSeeShapeEcho = false;
    };
    struct WriteAck {
        std::string payload;
        bool ok = false;
    };
    struct Inbox;
    using Resumption = std::pair<std::shared_ptr<QPromise<WriteResult>>, WriteResult>;

    QFuture<WriteResult> registerPendingEcho(std::uint64_t futureId, const std::optional<std::string> &echoTable);
    void subscribeBaseline();
    // Event queue.
    void drainInbox();
    void handleShapeDelta(const std::string &text, std::vector<Resumption> &resumptions);
    void handleWriteAck(const std::string &text, std::vector<Resumption> &resumptions);
    void expireEcho(std::uint64_t futureId);
    // Under m_dispatchLock: after an acknowledgement with ok true, keep
    // waiting only for an echo that can come; true when still waiting.
    bool keepWaitingForEcho(std::uint64_t futureId, const PendingEcho &entry);
    bool hasLiveSubscription(const std::string &table) const;
    void failPendingWrites();
    static void resume(std::vector<Resumption> &resumptions);

    const std::shared_ptr<StoreRuntimeSession> m_session;
    const std::chrono::milliseconds m_echoTimeout;
    RunsStore *m_runs;
    ApprovalsStore *m_approvals;
    WorkspacesStore *m_workspaces;
    AgentSessionsStore *m_agentSessions;
    DevToolsSnapshotsStore *m_devtoolsSnapshots;
    std::unique_ptr<SerialQueue> m_eventQueue;
    std::shared_ptr<Inbox> m_inbox;
    std::atomic<std::uint64_t> m_eventRefreshCount{0};

    mutable std::mutex m_dispatchLock; // guards the three maps
    std::map<std::uint64_t, PendingEcho> m_pendingEchoes;
    std::map<std::uint64_t, WriteAck> m_earlyWriteAcks;
    std::map<std::uint64_t, std::string> m_earlyShapeEchoes;
};

} // namespace Quenlark
