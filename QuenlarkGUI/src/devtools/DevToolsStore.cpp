// DevToolsStore: construction, the stream and its reconnection, the stale
// banner, scrubbing and rewinding. Applying events, ghosts, selection and the
// run status are in DevToolsStoreTree.cpp.

#include "devtools/DevToolsStore.h"

#include "foundation/CategoryLogger.h"
#include "foundation/Signposts.h"

#include <QPointer>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace Quenlark {

namespace {

using Kind = DevToolsConnectionState::Kind;
using ErrorCase = DevToolsClientError::Case;

constexpr std::int64_t defaultGhostNodeCap = 256;
// The wait between going stale and showing the banner. The first reconnect comes after 1 s, so a
// stream that is back to streaming within this time shows no banner.
constexpr auto staleBannerDelay = std::chrono::seconds(2);

// Used for log metadata only, where "nil" stands for a stream asked for from its start.
std::string seqText(const std::optional<std::int64_t> &seq) { return seq ? std::to_string(*seq) : "nil"; }

// Tells reconnectAfterSeq that the last stream failed on an event it could not read. It looks at
// the current connection state, so it has to be asked before that state is overwritten.
bool isMalformed(const DevToolsConnectionState &state) {
    return state.kind == Kind::error && state.error && state.error->kind() == ErrorCase::malformedEvent;
}

// The stream task: reads the provider's stream into the store until it ends,
// fails or is cancelled (then quietly).
QCoro::Task<void> streamTask(QPointer<DevToolsStore> store, std::shared_ptr<DevToolsStreamProvider> provider,
                             std::string runId, std::optional<std::int64_t> afterSeq, TaskTokenPtr token,
                             std::function<void(Kind)> setState, std::function<void(const DevToolsEvent &)> apply,
                             std::function<void()> ended, std::function<void(const CallError &)> failed) {
    auto stream = std::make_shared<GatewayStream<DevToolsEvent>>(provider->streamDevTools(runId, afterSeq));
    // The token holds the stream weakly, so a token kept by the store does not keep a finished
    // stream alive. Cancelling after the end then finds nothing to lock and does nothing.
    token->setOnCancel([weak = std::weak_ptr(stream)] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    if (store)
        setState(Kind::connecting);
    for (;;) {
        auto element = co_await stream->next();
        // The wait above may outlast the store or this stream's turn, so both are checked before a
        // callback runs. Without this, an element of a replaced stream could still reach the
        // store.
        if (token->isCancelled() || !store)
            co_return;
        // An element has three forms: an empty optional is the end of the stream, a filled one
        // without a value is a failure, and anything else is an event. The end must be tested
        // first, since the next check dereferences the optional.
        if (!element) {
            ended();
            co_return;
        }
        if (!*element) {
            failed(element->error());
            co_return;
        }
        // Called before every event, but the callback from startStream takes it only while the
        // state is connecting, so only the first event changes anything.
        setState(Kind::streaming);
        apply(**element);
    }
}

} // namespace

// An explicit cap wins over the environment and is then raised to at least 1: a cap of 0 gives 1,
// and no cap gives what ghostNodeCapFromEnvironment returns. A null clock becomes the system
// clock, so the tasks can use m_clock without a check.
DevToolsStore::DevToolsStore(std::shared_ptr<DevToolsStreamProvider> provider, std::optional<std::int64_t> ghostNodeCap,
                             ToastSink toastSink, std::shared_ptr<DevToolsClock> clock, QObject *parent)
    : QObject(parent), m_streamProvider(std::move(provider)),
      m_ghostNodeCap(std::max<std::int64_t>(1, ghostNodeCap.value_or(ghostNodeCapFromEnvironment()))),
      m_toastSink(std::move(toastSink)), m_clock(clock ? std::move(clock) : DevToolsClock::system()) {
    // The fallback logs only the length of the toast, in UTF-16 units, and leaves its text out of
    // the log.
    if (!m_toastSink) {
        m_toastSink = [](const std::string &text) {
            CategoryLogger::ui().log(
                LogLevel::info, "Live Run toast",
                LogMetadata{{"message_length", std::to_string(QString::fromStdString(text).size())}});
        };
    }
}

// The tasks are cancelled here, while the members still exist. A QPointer to the store is cleared
// only in ~QObject, after the members are gone, so the weak pointers alone would not cover that
// gap.
DevToolsStore::~DevToolsStore() {
    cancelStreamTask();
    cancelStaleBannerTask();
}

void DevToolsStore::log(LogCategory category, LogLevel level, std::string_view message,
                        const LogMetadata &metadata) const {
    // A sink set through setLogSink takes the entry in place of the category loggers, not in
    // addition to them.
    if (m_logSink) {
        m_logSink(category, level, message, metadata);
        return;
    }
    // The network logger is the fallback for categories the switch does not name.
    const CategoryLogger *logger = &CategoryLogger::network();
    switch (category) {
    case LogCategory::ui: logger = &CategoryLogger::ui(); break;
    case LogCategory::error: logger = &CategoryLogger::error(); break;
    case LogCategory::state: logger = &CategoryLogger::state(); break;
    default: break;
    }
    logger->log(level, message, metadata);
}

std::int64_t DevToolsStore::ghostNodeCapFromEnvironment() {
    const char *value = std::getenv("QUENLARK_DEVTOOLS_GHOST_CAP");
    if (!value || !*value)
        return defaultGhostNodeCap;
    std::string_view text = value;
    // std::from_chars accepts no leading plus, so it is taken off first: "+64" is read as 64.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be one positive number, else the default holds: "64k" stops before the
    // end, "0" and "-3" are not positive, and a number too big for 64 bits sets the error. A lone
    // "+" leaves an empty text, which is tested first so that front() is not called on it.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || parsed <= 0 ||
        (text.front() != '-' && (text.front() < '0' || text.front() > '9')))
        return defaultGhostNodeCap;
    return parsed;
}

std::chrono::milliseconds DevToolsStore::reconnectDelay(std::int64_t attempt) {
    // Attempts count from 1; zero or a negative number gets the first delay rather than a negative
    // shift.
    if (attempt - 1 < 0)
        return std::chrono::seconds(1);
    // The cap on the exponent keeps the shift small however long the failures go on. Attempt 3
    // gives 1000 << 2 = 4000 ms; attempt 6 gives 32000 ms, cut to 30000, and each later attempt
    // stays there.
    const std::int64_t exponent = std::min<std::int64_t>(attempt - 1, 5);
    return std::chrono::milliseconds(std::min<std::int64_t>(1000LL << exponent, 30'000));
}

DevToolsClientError DevToolsStore::clientError(const CallError &error) {
    // A stream line or reply past its bound: the run is too large to show.
    if (error.isTooLarge())
        return DevToolsClientError::make(ErrorCase::payloadTooLarge);
    if (const auto *service = error.serviceError(); service && service->service == CallError::Service::json)
        return DevToolsClientError::make(ErrorCase::malformedEvent, service->message);
    if (const auto *service = error.serviceError(); service && service->service == CallError::Service::transport)
        return DevToolsClientError::networkError({service->code, service->message});
    // Text is matched only after the structured cases above, so a JSON or transport failure is
    // classed by its service even if its message happens to contain an engine code.
    const std::string text = error.description();
    // The engine names its failures by code ("... (error.Busy)").
    if (auto coded = DevToolsClientError::fromMessage(text))
        return *coded;
    return DevToolsClientError::make(ErrorCase::unknown, text);
}

// The unknown case returns its own text instead of a fixed code, so the result is not limited to
// the names below. A payloadTooLarge error has no name here and comes out as "Unknown".
std::string DevToolsStore::errorCode(const DevToolsClientError &error) {
    switch (error.kind()) {
    case ErrorCase::runNotFound: return "RunNotFound";
    case ErrorCase::frameOutOfRange: return "FrameOutOfRange";
    case ErrorCase::invalidRunId: return "InvalidRunId";
    case ErrorCase::invalidFrameNo: return "InvalidFrameNo";
    case ErrorCase::seqOutOfRange: return "SeqOutOfRange";
    case ErrorCase::unsupportedSandbox: return "UnsupportedSandbox";
    case ErrorCase::vcsError: return "VcsError";
    case ErrorCase::rewindFailed: return "RewindFailed";
    case ErrorCase::network: return "Network";
    case ErrorCase::malformedEvent: return "MalformedEvent";
    case ErrorCase::unknown: return error.text().value_or("");
    case ErrorCase::confirmationRequired: return "ConfirmationRequired";
    case ErrorCase::busy: return "Busy";
    case ErrorCase::rateLimited: return "RateLimited";
    case ErrorCase::backpressureDisconnect: return "BackpressureDisconnect";
    default: return "Unknown";
    }
}

// The pointer is borrowed from the tree or the ghost record and must not be kept past a change of
// either. A node found in the tree wins, even while m_isGhost is set.
DevToolsNode *DevToolsStore::selectedNode() const {
    if (m_selectedNodeId && m_tree) {
        if (DevToolsNode *node = m_tree->find(*m_selectedNodeId))
            return node;
    }
    if (m_isGhost && m_selectedNodeGhostKey) {
        if (auto it = m_ghostNodes.find(*m_selectedNodeGhostKey); it != m_ghostNodes.end())
            return it->second.node.get();
    }
    return nullptr;
}

// Agrees with the checks in rewind, which refuses a run that has ended, a view that is already
// live, and a second rewind while one is under way.
bool DevToolsStore::canRewind() const {
    return m_mode.historical && m_runStatus != RunStatus::finished && m_runStatus != RunStatus::failed &&
           m_runStatus != RunStatus::cancelled && !m_rewindInFlight;
}

// --- Stream lifecycle ---------------------------------------------------------------

void DevToolsStore::cancelStreamTask() {
    // The member is emptied before cancel() runs, so whatever cancelling sets off no longer sees
    // the old task as the current one.
    if (auto task = std::exchange(m_streamTask, nullptr))
        task->cancel();
}

void DevToolsStore::cancelStaleBannerTask() {
    if (auto task = std::exchange(m_staleBannerTask, nullptr))
        task->cancel();
}

void DevToolsStore::connectRun(const std::string &runId) {
    // The many fields set below are announced together when the batch closes, so listeners don't
    // see a half-reset store.
    ChangeBatch batch(*this);
    // Makes a scrub that is still waiting for its snapshot drop the answer, which would otherwise
    // replace the tree of the run connected now.
    ++m_scrubGeneration;
    cancelStreamTask();
    cancelStaleBannerTask();
    // Compared with m_stateRunId, not m_runId: disconnect clears m_runId but leaves the held
    // state, so connecting to the same run again can keep its tree and resume. It must be read
    // before resetForRun.
    const bool sameRun = m_stateRunId && *m_stateRunId == runId;
    set(m_runId, std::optional(runId));
    m_shouldReconnect = true;
    set(m_connectionState, DevToolsConnectionState{Kind::connecting, std::nullopt});
    m_backoffAttempt = 0;
    set(m_mode, LiveRunDevToolsMode::live());
    set(m_scrubError, std::optional<DevToolsClientError>());
    set(m_rewindError, std::optional<DevToolsClientError>());
    set(m_rewindInFlight, false);
    m_bufferedLiveEvents = 0;
    set(m_staleSince, std::optional<TimePoint>());
    set(m_isStaleBannerVisible, false);
    m_awaitingSnapshotAfterGapResync = false;
    set(m_lastToastMessage, std::optional<std::string>());
    set(m_lastAuditRowId, std::optional<std::string>());
    std::optional<std::int64_t> afterSeq;
    // The same run shows its held live tree at once and asks only for what follows it. Another run
    // starts from empty state, with afterSeq left unset so that the stream begins at the start.
    if (sameRun) {
        publishLiveState();
        refreshGhostSelection();
        afterSeq = resumeSeq(runId);
    } else {
        resetForRun(runId);
    }
    log(LogCategory::network, LogLevel::info, "DevTools connect",
        {{"run_id", runId}, {"after_seq", seqText(afterSeq)}, {"preserved_state", sameRun ? "true" : "false"}});
    startStream(runId, afterSeq);
}

void DevToolsStore::disconnect() {
    ChangeBatch batch(*this);
    // Cleared so that nothing reconnects afterwards. The live tree and its seq are not touched
    // here, which lets a later connectRun to the same run resume.
    m_shouldReconnect = false;
    cancelStreamTask();
    cancelStaleBannerTask();
    if (m_runId)
        log(LogCategory::network, LogLevel::info, "DevTools disconnect",
            {{"run_id", *m_runId}, {"events_applied", std::to_string(m_eventsApplied)}});
    set(m_connectionState, DevToolsConnectionState{});
    set(m_staleSince, std::optional<TimePoint>());
    set(m_isStaleBannerVisible, false);
    set(m_runId, std::optional<std::string>());
}

void DevToolsStore::startStream(const std::string &runId, std::optional<std::int64_t> afterSeq) {
    cancelStreamTask();
    if (!m_streamProvider)
        return;
    // Each stream gets its own token. A shared one could not tell a late element of the old stream
    // from one of the new.
    auto token = std::make_shared<TaskToken>();
    m_streamTask = token;
    QPointer<DevToolsStore> self(this);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The token in m_streamTask is the way to stop it.
    streamTask(
        self, m_streamProvider, runId, afterSeq, token,
        [self](Kind kind) {
            // Only a connecting stream becomes streaming with its first event.
            if (self && (kind == Kind::connecting || self->m_connectionState.kind == Kind::connecting))
                self->set(self->m_connectionState, DevToolsConnectionState{kind, std::nullopt});
        },
        [self](const DevToolsEvent &event) {
            if (self)
                self->applyEvent(event);
        },
        [self, runId] {
            if (self)
                self->handleStreamEnd(runId);
        },
        [self, runId](const CallError &error) {
            if (self)
                self->handleStreamError(error, runId);
        });
}

void DevToolsStore::handleStreamEnd(const std::string &runId) {
    log(LogCategory::network, LogLevel::info, "DevTools stream_end",
        {{"run_id", runId},
         {"should_reconnect", m_shouldReconnect ? "true" : "false"},
         {"events_applied", std::to_string(m_eventsApplied)},
         {"last_seq", std::to_string(m_liveSeq)}});
    // A run that has ended sends nothing more: its stream's end is final
    // (a user's refresh connects again).
    if (m_shouldReconnect && !runHasEnded()) {
        markStale();
        scheduleReconnect(runId);
    } else {
        set(m_connectionState, DevToolsConnectionState{});
    }
}

bool DevToolsStore::runHasEnded() const {
    return m_runStatus == RunStatus::finished || m_runStatus == RunStatus::failed ||
           m_runStatus == RunStatus::cancelled;
}

void DevToolsStore::handleStreamError(const CallError &error, const std::string &runId) {
    // The failure is stored as the connection state before any reconnect is scheduled, because
    // reconnectAfterSeq reads it there to choose between resuming and starting over.
    const DevToolsClientError failure = clientError(error);
    if (failure.kind() == ErrorCase::malformedEvent)
        ++m_decodeErrorCount;
    log(LogCategory::error, LogLevel::error, "DevTools stream error",
        {{"run_id", runId},
         {"error", failure.kind() == ErrorCase::payloadTooLarge ? error.description() : failure.userMessage()}});
    set(m_connectionState, DevToolsConnectionState::failed(failure));
    // A tree past the stream's bound would be fetched whole and refused again
    // on every reconnect: the run is shown as too large instead (Retry asks
    // once more).
    if (failure.kind() == ErrorCase::payloadTooLarge)
        return;
    markStale();
    if (m_shouldReconnect)
        scheduleReconnect(runId);
}

std::optional<std::int64_t> DevToolsStore::reconnectAfterSeq(const std::string &runId) const {
    // After a malformed event the stream starts over, since resuming after the last good seq could
    // bring the same unreadable event back.
    return isMalformed(m_connectionState) ? std::nullopt : resumeSeq(runId);
}

void DevToolsStore::scheduleReconnect(const std::string &runId) {
    // This counter sets the delay and returns to 0 in markFresh and connectRun, while
    // m_reconnectCount is only a statistic. A third failure in a row makes it 3, for a wait of 4
    // s, logged as "4.00".
    ++m_backoffAttempt;
    ++m_reconnectCount;
    const auto delay = reconnectDelay(m_backoffAttempt);
    char delayText[32];
    std::snprintf(delayText, sizeof delayText, "%.2f", static_cast<double>(delay.count()) / 1000.0);
    log(LogCategory::network, LogLevel::warning, "DevTools reconnect scheduled",
        {{"run_id", runId},
         {"attempt", std::to_string(m_backoffAttempt)},
         {"retry_count", std::to_string(m_reconnectCount)},
         {"delay_s", delayText},
         {"after_seq", seqText(reconnectAfterSeq(runId))}});
    cancelStreamTask();
    auto token = std::make_shared<TaskToken>();
    // The wait takes the stream's place in m_streamTask, so connectRun and disconnect also stop a
    // pending reconnect by cancelling the stream task.
    m_streamTask = token;
    QPointer<DevToolsStore> self(this);
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in the lambda object, which is gone once
    // this statement ends.
    [](QPointer<DevToolsStore> self, std::shared_ptr<DevToolsClock> clock, std::string runId,
       std::chrono::milliseconds delay, TaskTokenPtr token) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(delay, token);
        if (!slept) {
            if (self)
                self->log(LogCategory::network, LogLevel::debug, "DevTools reconnect sleep interrupted",
                          {{"run_id", runId}, {"error", "The reconnect wait was cancelled."}});
            co_return;
        }
        if (token->isCancelled() || !self || !self->m_shouldReconnect)
            co_return;
        if (self->runHasEnded()) {
            // It ended while the wait ran: no stream to resume, nothing stale.
            self->markFresh();
            self->set(self->m_connectionState, DevToolsConnectionState{});
            co_return;
        }
        // Read before the state turns to connecting: a malformed-event error is recognised from
        // that state, and once it is overwritten the stream would resume instead of starting over.
        const auto afterSeq = self->reconnectAfterSeq(runId);
        self->set(self->m_connectionState, DevToolsConnectionState{Kind::connecting, std::nullopt});
        // This cancels the current task's own token, which m_streamTask still holds. That does no
        // harm because the wait is over and nothing follows, so keep it the last step.
        self->startStream(runId, afterSeq);
    }(self, m_clock, runId, delay, token);
}

std::optional<std::int64_t> DevToolsStore::resumeSeq(const std::string &runId) const {
    // Resuming needs a tree of this very run to build on. Without one, or before any positive seq,
    // the answer is empty and the stream starts from the beginning.
    if (!m_stateRunId || *m_stateRunId != runId || !m_liveTree || m_liveSeq <= 0)
        return std::nullopt;
    const auto seen = m_lastSeqSeenByRunId.find(runId);
    // The further of the two positions counts: a live seq of 40 and a last seen seq of 42 resume
    // after 42.
    return std::max(m_liveSeq, seen == m_lastSeqSeenByRunId.end() ? 0 : seen->second);
}

void DevToolsStore::markStale() {
    // Repeated failures keep the first stale moment, so staleSince tells how long the view has
    // been out of date. The banner's wait is started anew each time.
    if (!m_staleSince)
        set(m_staleSince, std::optional(m_clock->now()));
    scheduleStaleBanner();
}

void DevToolsStore::markFresh() {
    // The next failure after a recovery waits 1 s again instead of carrying on from the last long
    // delay.
    m_backoffAttempt = 0;
    cancelStaleBannerTask();
    set(m_staleSince, std::optional<TimePoint>());
    set(m_isStaleBannerVisible, false);
}

void DevToolsStore::scheduleStaleBanner() {
    if (!m_staleSince)
        return;
    const TimePoint staleMoment = *m_staleSince;
    cancelStaleBannerTask();
    auto token = std::make_shared<TaskToken>();
    m_staleBannerTask = token;
    [](QPointer<DevToolsStore> self, std::shared_ptr<DevToolsClock> clock, TaskTokenPtr token,
       TimePoint staleMoment) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(staleBannerDelay, token);
        if (!slept || token->isCancelled() || !self)
            co_return;
        // If the store recovered meanwhile, the stale moment is empty, and if it went stale again
        // it is a different one. Either way this wait is out of date and must not raise the
        // banner.
        if (self->m_staleSince != staleMoment || self->m_connectionState.kind == Kind::streaming)
            co_return;
        self->set(self->m_isStaleBannerVisible, true);
    }(QPointer<DevToolsStore>(this), m_clock, token, staleMoment);
}

void DevToolsStore::restartStreamForResync() {
    cancelStreamTask();
    // Cleared on every restart, so a caller that wants the next snapshot taken whatever its seq
    // must set the flag after this call, as rewind does. m_runId must be set, since it is
    // dereferenced below.
    m_awaitingSnapshotAfterGapResync = false;
    startStream(*m_runId, std::nullopt);
}

// --- Frames ------------------------------------------------------------------------

QCoro::Task<void> DevToolsStore::scrub(std::int64_t frameNo) {
    if (!m_runId) {
        set(m_scrubError, std::optional(DevToolsClientError::make(ErrorCase::runNotFound, "missing-run")));
        co_return;
    }
    if (!m_streamProvider) {
        set(m_scrubError,
            std::optional(DevToolsClientError::make(ErrorCase::unknown, "snapshot provider unavailable")));
        co_return;
    }
    const std::string runId = *m_runId;
    const std::int64_t target = std::max<std::int64_t>(frameNo, 0);
    const std::int64_t fromFrame = m_mode.historical ? m_mode.frameNo : m_latestFrameNo;
    // The latest frame and anything beyond it mean live: with 12 as the latest, 12 and 15 return
    // to live and 11 is fetched. While no frame of 1 or more is known, the request is always
    // fetched.
    if (m_latestFrameNo >= 1 && target >= m_latestFrameNo) {
        log(LogCategory::ui, LogLevel::info, "DevTools scrub",
            {{"run_id", runId},
             {"from_frame", std::to_string(fromFrame)},
             {"to_frame", std::to_string(target)},
             {"result", "return_live"}});
        returnToLive();
        co_return;
    }
    set(m_mode, LiveRunDevToolsMode::atFrame(target));
    auto interval = beginSignpostInterval(SignpostName::devtoolsScrub);
    QPointer<DevToolsStore> self(this);
    // A copy of its own keeps the provider alive through the wait, even if the store is destroyed
    // meanwhile.
    auto provider = m_streamProvider;
    const std::int64_t generation = ++m_scrubGeneration;
    auto snapshot = co_await provider->getDevToolsSnapshot(runId, target);
    if (!self)
        co_return;
    if (generation != m_scrubGeneration) {
        // A later scrub, a return to live or another run came first: the
        // latest one wins, whatever order the answers come back in.
        endSignpostInterval(SignpostName::devtoolsScrub, interval);
        co_return;
    }
    if (snapshot) {
        // Only the shown tree is replaced. The live tree is kept apart, which is what returnToLive
        // publishes again.
        setTree(snapshot->root);
        set(m_seq, snapshot->seq);
        set(m_mode, LiveRunDevToolsMode::atFrame(snapshot->frameNo));
        set(m_scrubError, std::optional<DevToolsClientError>());
        refreshGhostSelection();
        log(LogCategory::ui, LogLevel::info, "DevTools scrub",
            {{"run_id", runId},
             {"from_frame", std::to_string(fromFrame)},
             {"to_frame", std::to_string(snapshot->frameNo)},
             {"result", "ok"}});
    } else {
        const auto failure = clientError(snapshot.error());
        set(m_scrubError, std::optional(failure));
        log(LogCategory::ui, LogLevel::info, "DevTools scrub",
            {{"run_id", runId},
             {"from_frame", std::to_string(fromFrame)},
             {"to_frame", std::to_string(target)},
             {"result", "error"},
             {"error", failure.userMessage()}});
    }
    endSignpostInterval(SignpostName::devtoolsScrub, interval);
}

void DevToolsStore::returnToLive() {
    if (!m_mode.historical)
        return;
    // A scrub still waiting for its answer would otherwise put an old frame back over the live
    // view.
    ++m_scrubGeneration;
    set(m_mode, LiveRunDevToolsMode::live());
    set(m_scrubError, std::optional<DevToolsClientError>());
    m_bufferedLiveEvents = 0;
    // The held live tree is shown at once; the restart below then asks for the stream from its
    // start to bring it up to date.
    publishLiveState();
    refreshGhostSelection();
    if (m_runId && m_shouldReconnect)
        restartStreamForResync();
}

QCoro::Task<void> DevToolsStore::rewind(std::int64_t frameNo, bool confirm) {
    // An unconfirmed call is ignored without an error, and so is a second call while one is
    // running, which would otherwise rewind the run twice.
    if (!confirm || m_rewindInFlight)
        co_return;
    if (!m_runId) {
        set(m_rewindError, std::optional(DevToolsClientError::make(ErrorCase::runNotFound, "missing-run")));
        co_return;
    }
    if (!m_streamProvider) {
        set(m_rewindError, std::optional(DevToolsClientError::make(ErrorCase::unknown, "rewind provider unavailable")));
        co_return;
    }
    if (runHasEnded()) {
        set(m_rewindError, std::optional(DevToolsClientError::make(ErrorCase::rewindFailed,
                                                                   "Run is no longer live; rewind is unavailable.")));
        co_return;
    }
    if (!m_mode.historical) {
        set(m_rewindError, std::optional(DevToolsClientError::make(ErrorCase::confirmationRequired)));
        co_return;
    }
    const std::string runId = *m_runId;
    set(m_rewindInFlight, true);
    set(m_rewindError, std::optional<DevToolsClientError>());
    auto interval = beginSignpostInterval(SignpostName::devtoolsRewind);
    const auto started = std::chrono::steady_clock::now();
    // Measured on the steady clock, so a change of the system time cannot distort the logged
    // durations.
    auto elapsedMs = [started] {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    QPointer<DevToolsStore> self(this);
    auto provider = m_streamProvider;
    // The literal true is the confirmation, already checked at the top.
    auto jumped = co_await provider->jumpToFrame(runId, frameNo, true);
    if (!self)
        co_return;
    if (!jumped) {
        const auto failure = clientError(jumped.error());
        set(m_rewindError, std::optional(failure));
        log(LogCategory::ui, LogLevel::warning, "DevTools rewind failed",
            {{"run_id", runId},
             {"to_frame", std::to_string(frameNo)},
             {"code", errorCode(failure)},
             {"duration_ms", elapsedMs()}});
        set(m_rewindInFlight, false);
        endSignpostInterval(SignpostName::devtoolsRewind, interval);
        co_return;
    }
    auto snapshot = co_await provider->getDevToolsSnapshot(runId, std::nullopt);
    if (!self)
        co_return;
    if (snapshot) {
        // The rewound run's tree replaces the live one whatever its seq: the
        // run went back, so its numbers may well be lower than what we hold.
        m_awaitingSnapshotAfterGapResync = true;
        applySnapshot(*snapshot);
    } else {
        // The run has been rewound but its tree could not be fetched: back to
        // live, say so, and let a fresh stream from the start bring the tree.
        // No retryable rewind error stays behind (a retry would rewind twice).
        const auto failure = clientError(snapshot.error());
        log(LogCategory::ui, LogLevel::warning, "DevTools rewind snapshot failed",
            {{"run_id", runId}, {"to_frame", std::to_string(frameNo)}, {"error", failure.userMessage()}});
    }
    // Done whether or not the snapshot arrived, because the run itself has gone back by now.
    pruneGhostsAfterRewind(frameNo);
    set(m_mode, LiveRunDevToolsMode::live());
    m_bufferedLiveEvents = 0;
    set(m_scrubError, std::optional<DevToolsClientError>());
    set(m_rewindError, std::optional<DevToolsClientError>());
    publishLiveState();
    refreshGhostSelection();
    set(m_lastAuditRowId, jumped->auditRowId);
    std::string toast = "Rewound to frame " + std::to_string(frameNo);
    if (jumped->auditRowId && !jumped->auditRowId->empty())
        toast += ". Audit: " + *jumped->auditRowId;
    else
        toast += ".";
    // Without an audit id and without a snapshot the text reads "Rewound to frame 7. The live tree
    // is reloading."
    if (!snapshot)
        toast += " The live tree is reloading.";
    raiseToast(toast);
    log(LogCategory::ui, LogLevel::info, "DevTools rewind confirm",
        {{"run_id", runId}, {"to_frame", std::to_string(frameNo)}, {"result", "ok"}, {"duration_ms", elapsedMs()}});
    // Checked again because disconnect or connectRun may have come during the two requests; the
    // stream is restarted only if it still belongs to the rewound run.
    if (m_shouldReconnect && m_runId == runId) {
        restartStreamForResync();
        // Without the rewound tree, the fresh stream's first snapshot is taken
        // whatever its seq (the run's numbers went back with it).
        m_awaitingSnapshotAfterGapResync = !snapshot;
    }
    set(m_rewindInFlight, false);
    endSignpostInterval(SignpostName::devtoolsRewind, interval);
}

// Raising the same text twice gives no second change signal, as set() skips equal values, but the
// sink is called each time.
void DevToolsStore::raiseToast(const std::string &text) {
    set(m_lastToastMessage, std::optional(text));
    if (m_toastSink)
        m_toastSink(text);
}

// --- QML views ------------------------------------------------------------------------

QVariant DevToolsStore::selectedNodeIdValue() const {
    // No selection is an invalid QVariant, undefined in QML, so it stays distinct from a node with
    // id 0.
    return m_selectedNodeId ? QVariant(static_cast<qint64>(*m_selectedNodeId)) : QVariant();
}

QString DevToolsStore::connectionStateText() const {
    switch (m_connectionState.kind) {
    case Kind::disconnected: return QStringLiteral("disconnected");
    case Kind::connecting: return QStringLiteral("connecting");
    case Kind::streaming: return QStringLiteral("streaming");
    case Kind::error: return QStringLiteral("error");
    }
    // The switch has no default, so a compiler can warn when a new Kind is left out.
    return {};
}

QString DevToolsStore::runStatusText() const {
    // The length is passed along so that the conversion does not depend on a terminating zero
    // byte.
    return QString::fromUtf8(RunStatuses::rawValue(m_runStatus).data(),
                             static_cast<qsizetype>(RunStatuses::rawValue(m_runStatus).size()));
}

} // namespace Quenlark
