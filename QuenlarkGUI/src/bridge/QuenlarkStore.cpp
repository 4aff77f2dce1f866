/*
 * Turns core events into store refreshes and resumes the callers of remote writes. The session's
 * handler appends events to a shared inbox and posts one drain job; the drain refreshes the
 * affected stores, then matches acknowledgements and echoes to waiting writes by future id. A
 * write is submitted before it is registered, so its answers can come first; they are parked in
 * two early maps that registration consults. The three maps share one lock, and promises are
 * finished after that lock is released.
 */
#include "bridge/QuenlarkStore.h"

#include "bridge/CacheCalls.h"
#include "bridge/EventText.h"
#include "bridge/SerialQueue.h"
#include "bridge/StoreSystemLog.h"
#include "bridge/StoreTable.h"

#include "quenlark_core.h"
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <variant>

namespace Quenlark {

namespace {

// Early acknowledgements and echoes whose write is never registered here are
// dropped oldest first beyond this many.
constexpr std::size_t earlyEntryLimit = 1024;

// The map is ordered by future id, so the entry dropped is the one with the lowest id. With 1024
// entries nothing goes; the 1025th insertion removes one, which is the new entry itself if its id
// is the lowest.
template <typename Map> void capEarlyEntries(Map &map) {
    while (map.size() > earlyEntryLimit)
        map.erase(map.begin());
}

// One echo or acknowledgement of a batch, settled after the batch's refreshes.
struct ShapeEcho {
    std::string shape;
    std::uint64_t futureId;
};
using Settlement = std::variant<ShapeEcho, WriteAcknowledgement>;

} // namespace

// The session's primary handler feeds this from the core's tick thread; the
// hub drains it on its event queue. `alive` turns false before the hub goes.
struct QuenlarkStore::Inbox {
    std::mutex lock; // guards every field
    std::vector<RuntimeEvent> events;
    // True from the posting of a drain job until that job takes the batch.
    bool drainScheduled = false;
    bool alive = true;
    // Bare pointers into the hub, to be used only under the lock and while `alive` is true.
    SerialQueue *queue = nullptr;
    QuenlarkStore *hub = nullptr;
};

// The stores are QObject children of the hub, so ~QObject deletes them after the hub's own
// members, the event queue among them, are gone.
QuenlarkStore::QuenlarkStore(std::shared_ptr<StoreRuntimeSession> session, std::chrono::milliseconds echoTimeout,
                             QObject *parent)
    : QObject(parent), m_session(std::move(session)), m_echoTimeout(echoTimeout),
      m_runs(new RunsStore(m_session, this)), m_approvals(new ApprovalsStore(m_session, this)),
      m_workspaces(new WorkspacesStore(m_session, this)), m_agentSessions(new AgentSessionsStore(m_session, this)),
      m_devtoolsSnapshots(new DevToolsSnapshotsStore(m_session, this)),
      m_eventQueue(std::make_unique<SerialQueue>("quenlark.store.events")), m_inbox(std::make_shared<Inbox>()) {
    m_inbox->queue = m_eventQueue.get();
    m_inbox->hub = this;
    // The tick thread only hands the event on; it never waits for the app.
    m_session->setPrimaryEventHandler([inbox = m_inbox](const RuntimeEvent &event) {
        // The handler shares ownership of the inbox, so a call that comes late still finds a valid
        // lock and sees `alive` false.
        std::lock_guard guard(inbox->lock);
        if (!inbox->alive)
            return;
        inbox->events.push_back(event);
        // One job serves all events that arrive before it runs: five quick events post a single
        // drain, which takes all five.
        if (!inbox->drainScheduled) {
            inbox->drainScheduled = true;
            QuenlarkStore *hub = inbox->hub;
            inbox->queue->post([hub] { hub->drainInbox(); });
        }
    });
    // Subscribed after the handler is installed, so that events caused by these subscriptions have
    // somewhere to go.
    subscribeBaseline();
}

// The order matters. Clearing `alive` under the inbox lock means a handler call either posted its
// job earlier or drops its event, so no new job is posted to a queue that is going away. Pending
// writes are failed last, so that callers still waiting resume with an error instead of hanging.
QuenlarkStore::~QuenlarkStore() {
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->alive = false;
        m_inbox->events.clear();
    }
    m_session->setPrimaryEventHandler(nullptr);
    m_eventQueue->stop();
    failPendingWrites();
}

void QuenlarkStore::subscribeBaseline() {
    struct Baseline {
        const char *shape;
        bool pinned;
        std::atomic<std::uint64_t> *handle;
    };
    const Baseline baseline[] = {
        {StoreTable::approvals, true, &m_approvals->subscriptionHandle},
        {StoreTable::workflowRuns, false, &m_runs->subscriptionHandle},
        {StoreTable::workspaces, true, &m_workspaces->subscriptionHandle},
        {StoreTable::workspaceSessions, false, &m_workspaces->sessionsSubscriptionHandle},
    };
    for (const auto &item : baseline) {
        auto handle = subscribeShape(item.shape, "{}", *m_session);
        if (!handle) {
            // The first failure ends the loop: the shapes after it in the table are not subscribed
            // here and their handles are left as they were.
            storeSystemLog("[QuenlarkStore] baseline subscribe failed: " + handle.error().description());
            return;
        }
        if (item.pinned)
            m_session->pin(*handle);
        // hasLiveSubscription reads this handle to decide whether an echo of the table can be
        // awaited.
        item.handle->store(*handle);
    }
}

std::size_t QuenlarkStore::pendingWriteCount() const {
    std::lock_guard guard(m_dispatchLock);
    return m_pendingEchoes.size();
}

// --- Writes (caller's thread) ---------------------------------------------

QCoro::Task<QuenlarkStore::WriteResult> QuenlarkStore::dispatch(ActionRequest request,
                                                                std::optional<std::string> echoTable) {
    co_return co_await dispatch(std::string(ActionKinds::rawValue(request.kind)), std::move(request.payloadJSON),
                                std::move(echoTable));
}

QCoro::Task<QuenlarkStore::WriteResult> QuenlarkStore::dispatch(std::string action, std::string payloadJSON,
                                                                std::optional<std::string> echoTable) {
    // From here on the event queue may see the acknowledgement or echo, even before the write is
    // registered below.
    auto futureId = m_session->write(action, payloadJSON);
    if (!futureId)
        co_return std::unexpected(StoreWriteError::submitFailed(futureId.error()));
    QFuture<WriteResult> future = registerPendingEcho(*futureId, echoTable);
    // The hub may be gone when this resumes; nothing below touches it.
    co_return co_await future;
}

QCoro::Task<QuenlarkStore::CheckedWriteResult> QuenlarkStore::dispatchChecked(ActionRequest request,
                                                                              std::optional<std::string> echoTable) {
    WriteResult result = co_await dispatch(std::move(request), std::move(echoTable));
    if (!result)
        co_return std::unexpected(result.error());
    // dispatch also succeeds for a write the service refused, so the text must be read here. Text
    // that does not parse counts as a refusal with status 0 and the raw text as its body.
    auto ack = WriteAcknowledgement::parse(*result);
    if (!ack)
        co_return std::unexpected(StoreWriteError::refused(0, *result));
    if (!ack->ok)
        co_return std::unexpected(StoreWriteError::refused(ack->status, ack->body));
    co_return std::move(*ack);
}

QFuture<QuenlarkStore::WriteResult> QuenlarkStore::registerPendingEcho(std::uint64_t futureId,
                                                                       const std::optional<std::string> &echoTable) {
    // Shared because QPromise cannot be copied, while both the map entry and a resumption need to
    // hold it.
    auto promise = std::make_shared<QPromise<WriteResult>>();
    promise->start();
    QFuture<WriteResult> future = promise->future();
    std::vector<Resumption> resumptions;
    {
        std::lock_guard guard(m_dispatchLock);
        PendingEcho entry{echoTable, promise, std::nullopt, false, false};
        bool ackOk = false;
        // The acknowledgement overtook the registration. Looking it up and inserting the entry
        // happen under one lock, so drainInbox cannot park an answer in between and leave it
        // unseen.
        if (auto early = m_earlyWriteAcks.find(futureId); early != m_earlyWriteAcks.end()) {
            entry.ackPayload = early->second.payload;
            entry.didAck = true;
            ackOk = early->second.ok;
            m_earlyWriteAcks.erase(early);
        }
        // Nothing more to wait for: no echo was asked for, or the write was refused and no echo is
        // awaited.
        if (entry.didAck && (!echoTable || !ackOk)) {
            resumptions.emplace_back(promise, *entry.ackPayload);
        } else {
            if (echoTable) {
                // An early echo counts only if it names the table asked for. If the
                // acknowledgement is still to come, the entry is stored with the echo already
                // seen, and the acknowledgement then settles it at once.
                if (auto early = m_earlyShapeEchoes.find(futureId);
                    early != m_earlyShapeEchoes.end() && early->second == *echoTable) {
                    m_earlyShapeEchoes.erase(early);
                    entry.didSeeShapeEcho = true;
                }
            }
            // keepWaitingForEcho posts a timer when it answers true, so it must be asked last and
            // only once the write is acknowledged. Without an acknowledgement the entry waits with
            // no timer.
            if (entry.didAck && (entry.didSeeShapeEcho || !keepWaitingForEcho(futureId, entry)))
                resumptions.emplace_back(promise, *entry.ackPayload);
            else
                m_pendingEchoes.insert_or_assign(futureId, std::move(entry));
        }
    }
    resume(resumptions);
    return future;
}

// The timeout runs from the acknowledgement, not from the submission: with the default 10000 ms, a
// write acknowledged after 3 s and never echoed resumes after about 13 s.
bool QuenlarkStore::keepWaitingForEcho(std::uint64_t futureId, const PendingEcho &entry) {
    if (!entry.table || !hasLiveSubscription(*entry.table))
        return false;
    // The entry may not be in the map yet. The caller holds m_dispatchLock, which expireEcho also
    // takes, so even a very short timeout finds the map up to date.
    m_eventQueue->postAfter(m_echoTimeout, [this, futureId] { expireEcho(futureId); });
    return true;
}

// A handle of 0 means no subscription. A table not listed here yields false, so a write naming it
// resumes on its acknowledgement alone.
bool QuenlarkStore::hasLiveSubscription(const std::string &table) const {
    if (table == StoreTable::workflowRuns)
        return m_runs->subscriptionHandle.load() != 0;
    if (table == StoreTable::approvals)
        return m_approvals->subscriptionHandle.load() != 0;
    if (table == StoreTable::workspaces)
        return m_workspaces->subscriptionHandle.load() != 0;
    if (table == StoreTable::workspaceSessions)
        return m_workspaces->sessionsSubscriptionHandle.load() != 0;
    if (table == StoreTable::agentSessions)
        return m_agentSessions->sessionsHandle.load() != 0;
    if (table == StoreTable::agentMessages)
        return m_agentSessions->messagesHandle.load() != 0;
    if (table == StoreTable::agentParts)
        return m_agentSessions->partsHandle.load() != 0;
    if (table == StoreTable::devtoolsSnapshots)
        return m_devtoolsSnapshots->scopeCount() > 0;
    return false;
}

// To be called without m_dispatchLock: finishing a promise can run code attached to its future,
// and if that starts another write it takes the same non-recursive lock.
void QuenlarkStore::resume(std::vector<Resumption> &resumptions) {
    for (auto &[promise, result] : resumptions) {
        promise->addResult(std::move(result));
        promise->finish();
    }
    resumptions.clear();
}

void QuenlarkStore::failPendingWrites() {
    std::vector<Resumption> resumptions;
    {
        std::lock_guard guard(m_dispatchLock);
        for (auto &[id, entry] : m_pendingEchoes)
            resumptions.emplace_back(entry.continuation, std::unexpected(StoreWriteError::sessionClosed()));
        m_pendingEchoes.clear();
        // Parked answers go too, so none can be matched to a write registered later.
        m_earlyWriteAcks.clear();
        m_earlyShapeEchoes.clear();
    }
    resume(resumptions);
}

void QuenlarkStore::wipeCache() {
    // A failed wipe is only logged; the stores are still emptied and the pending writes still
    // failed.
    if (auto wiped = m_session->wipeCache(); !wiped)
        storeSystemLog("[QuenlarkStore] cache wipe failed: " + wiped.error().description());
    m_runs->clear();
    m_approvals->clear();
    m_workspaces->clear();
    m_agentSessions->clear();
    m_devtoolsSnapshots->clear();
    failPendingWrites();
}

// --- Events (event queue) -------------------------------------------------

void QuenlarkStore::drainInbox() {
    std::vector<RuntimeEvent> events;
    {
        // Swapping keeps the lock short, so the tick thread is not held up by the refreshes.
        // Resetting the flag in the same step lets an event that arrives during this drain post
        // the next one.
        std::lock_guard guard(m_inbox->lock);
        events.swap(m_inbox->events);
        m_inbox->drainScheduled = false;
    }
    // The order must match the `stores` array below, as both `marked` and `stores` are indexed by
    // these values.
    enum Store { runs, approvals, workspaces, agentSessions, devtools, storeCount };
    bool marked[storeCount] = {};
    std::vector<Settlement> settlements;

    // The store that reads a shape's table re-reads it after the batch.
    const auto mark = [&marked](const std::string &name) {
        if (name == StoreTable::workflowRuns)
            marked[runs] = true;
        else if (name == StoreTable::approvals)
            marked[approvals] = true;
        else if (name == StoreTable::workspaces || name == StoreTable::workspaceSessions)
            marked[workspaces] = true;
        else if (name == StoreTable::agentSessions || name == StoreTable::agentMessages ||
                 name == StoreTable::agentParts)
            marked[agentSessions] = true;
        else if (name == StoreTable::devtoolsSnapshots)
            marked[devtools] = true;
    };

    for (const RuntimeEvent &event : events) {
        switch (event.kind) {
        case RuntimeEvent::Kind::stateChanged:
            storeSystemLog("[QuenlarkStore] state: " + event.text.value_or("?"));
            break;
        case RuntimeEvent::Kind::shapeDelta: {
            if (!event.text)
                break;
            const auto head = ShapeDeltaHead::parse(*event.text);
            if (!head)
                break;
            const std::string &name = head->shape;
            mark(name);
            // A delta without a future id only marks its store; one with an id is also the echo of
            // that write.
            if (head->futureId)
                settlements.emplace_back(ShapeEcho{name, *head->futureId});
            break;
        }
        case RuntimeEvent::Kind::writeAck:
            if (!event.text)
                break;
            if (auto ack = WriteAcknowledgement::parse(*event.text))
                settlements.emplace_back(std::move(*ack));
            break;
        case RuntimeEvent::Kind::ptyData:
        case RuntimeEvent::Kind::ptyClosed: break; // the terminal transport listens for these itself
        case RuntimeEvent::Kind::authExpired: emit authExpired(); break;
        case RuntimeEvent::Kind::shapeFailed: {
            // Parsing without exceptions gives a discarded value for bad or missing text, which is
            // not an object, so such an event is skipped.
            const nlohmann::json json = nlohmann::json::parse(repairedUtf8(event.text.value_or("")), nullptr, false);
            if (!json.is_object())
                break;
            // Shape "runs", status 403 and message "denied" give "runs: 403 denied". Without a
            // message the text ends in a space, which is trimmed for the signal.
            const QString text = QString::fromStdString(json.value("shape", std::string("?"))) + QStringLiteral(": ") +
                                 QString::number(json.value("status", 0)) + QLatin1Char(' ') +
                                 QString::fromStdString(json.value("message", std::string()));
            storeSystemLog("[QuenlarkStore] sync failing: " + text.toStdString());
            emit syncFailed(QString::fromStdString(json.value("shape", std::string("?"))), text.trimmed());
            break;
        }
        case RuntimeEvent::Kind::shapeReset: {
            // The shape's rows left the cache without a delta each.
            const nlohmann::json json = nlohmann::json::parse(repairedUtf8(event.text.value_or("")), nullptr, false);
            if (!json.is_object() || !json.contains("shape") || !json["shape"].is_string())
                break;
            const std::string shape = json["shape"].get<std::string>();
            // Marked before the count is checked, so the store drops the vanished rows even when
            // the reset is too early in a row to be reported.
            mark(shape);
            // A missing count is taken as a first reset.
            const std::int64_t resets = json.value("resets", std::int64_t{1});
            if (resets < QUENLARK_SHAPE_RESETS_BACKED_OFF)
                break;
            const QString text = QString::fromStdString(shape) +
                                 QStringLiteral(": the service keeps starting it over (%1 times in a row)").arg(resets);
            storeSystemLog("[QuenlarkStore] sync failing: " + text.toStdString());
            emit syncFailed(QString::fromStdString(shape), text);
            break;
        }
        case RuntimeEvent::Kind::shapeSynced: {
            const nlohmann::json json = nlohmann::json::parse(repairedUtf8(event.text.value_or("")), nullptr, false);
            if (!json.is_object() || !json.contains("shape") || !json["shape"].is_string())
                break;
            storeSystemLog("[QuenlarkStore] sync in step again: " + json["shape"].get<std::string>());
            emit syncRecovered(QString::fromStdString(json["shape"].get<std::string>()));
            break;
        }
        case RuntimeEvent::Kind::reconnect:
            emit reconnected();
            // The event is not tied to one shape, so every store is re-read.
            std::fill(std::begin(marked), std::end(marked), true);
            break;
        }
    }

    // Each marked store re-reads its tables once for the whole batch.
    LiveStore *const stores[storeCount] = {m_runs, m_approvals, m_workspaces, m_agentSessions, m_devtoolsSnapshots};
    for (int i = 0; i < storeCount; ++i) {
        if (!marked[i])
            continue;
        // Counts stores, not events: a batch of 40 run deltas and 2 approval deltas adds 2.
        ++m_eventRefreshCount;
        stores[i]->refresh();
    }

    std::vector<Resumption> resumptions;
    {
        std::lock_guard guard(m_dispatchLock);
        // Taken in arrival order, and either half may come first. If the echo precedes the
        // acknowledgement, it only sets a flag and the acknowledgement resumes the caller; the
        // other way round, the acknowledgement starts the timer and the echo resumes the caller
        // with the stored text.
        for (auto &settlement : settlements) {
            if (auto *echo = std::get_if<ShapeEcho>(&settlement)) {
                auto pending = m_pendingEchoes.find(echo->futureId);
                // The write is either not registered yet or already resumed, for example by the
                // timeout. The two look the same here, so the echo is parked in both cases and the
                // cap bounds what is never claimed.
                if (pending == m_pendingEchoes.end()) {
                    m_earlyShapeEchoes.insert_or_assign(echo->futureId, echo->shape);
                    capEarlyEntries(m_earlyShapeEchoes);
                    continue;
                }
                PendingEcho &entry = pending->second;
                // An echo from another table does not count; the write goes on waiting for its
                // own.
                if (!entry.table || *entry.table != echo->shape)
                    continue;
                entry.didSeeShapeEcho = true;
                if (entry.didAck) {
                    resumptions.emplace_back(entry.continuation, *entry.ackPayload);
                    m_pendingEchoes.erase(pending);
                }
                continue;
            }
            auto &ack = std::get<WriteAcknowledgement>(settlement);
            auto pending = m_pendingEchoes.find(ack.futureId);
            if (pending == m_pendingEchoes.end()) {
                // The ok flag is kept with the text, because registration must know whether an
                // echo is still worth waiting for.
                m_earlyWriteAcks.insert_or_assign(ack.futureId, WriteAck{ack.text, ack.ok});
                capEarlyEntries(m_earlyWriteAcks);
                continue;
            }
            PendingEcho &entry = pending->second;
            entry.ackPayload = ack.text;
            entry.didAck = true;
            // Stays pending only for an accepted write whose echo is wanted, unseen and possible.
            // The call comes last because a true answer also starts the timer.
            if (entry.table && ack.ok && !entry.didSeeShapeEcho && keepWaitingForEcho(ack.futureId, entry))
                continue;
            resumptions.emplace_back(entry.continuation, ack.text);
            m_pendingEchoes.erase(pending);
        }
    }
    resume(resumptions);
}

void QuenlarkStore::expireEcho(std::uint64_t futureId) {
    std::vector<Resumption> resumptions;
    {
        std::lock_guard guard(m_dispatchLock);
        auto pending = m_pendingEchoes.find(futureId);
        // Timers are not cancelled, so one may fire after its write was settled; it then finds no
        // entry and does nothing.
        if (pending == m_pendingEchoes.end() || !pending->second.didAck)
            return;
        // The timeout is not an error to the caller: the write was acknowledged, so it resumes
        // with that text.
        resumptions.emplace_back(pending->second.continuation, *pending->second.ackPayload);
        m_pendingEchoes.erase(pending);
    }
    resume(resumptions);
}

} // namespace Quenlark
