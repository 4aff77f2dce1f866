/*
 * Turns run events into toasts through a chain of coroutines on one thread. runLoop reads the
 * stream and gathers events into passes; handleRunEvents filters each pass through the tracker,
 * shows the ended runs at once and queues the waiting ones; answerWaitingGates decides when the
 * approvals may be listed, and showApprovalToasts words the result. The coroutines share the
 * queue, the time of the last listing and the flag that one is due. Since the monitor may be
 * destroyed while one is suspended, they check a QPointer before touching members after a wait.
 */
#include "notifications/RunNotificationMonitor.h"

#include "foundation/CategoryLogger.h"
#include "foundation/GatewayJson.h"
#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <filesystem>

#include <QStringList>

namespace Quenlark {

// For example, type "RunFinished" with an unreadable status text gives finished, because the type
// is tried next. An unrecognised type gives unknown with a status text and nullopt without one,
// and handleRunEvents skips an event that has nullopt.
std::optional<RunStatus> runStatusForEvent(std::string_view type, const std::optional<std::string> &status) {
    if (status) {
        const RunStatus normalized = RunStatuses::normalizing(std::string_view(*status));
        if (normalized != RunStatus::unknown)
            return normalized;
    }
    const std::string lowered = lowercased(type);
    if (lowered == "runstarted")
        return RunStatus::running;
    if (lowered == "runfinished")
        return RunStatus::finished;
    if (lowered == "runfailed")
        return RunStatus::failed;
    if (lowered == "runcancelled")
        return RunStatus::cancelled;
    if (status)
        return RunStatus::unknown;
    return std::nullopt;
}

// A run not seen before counts as a change, so its first status is recorded and returns true.
// States are compared by their raw text.
bool RunNotificationTracker::recordStatus(const std::string &runId, RunStatus status) {
    const auto seen = seenRunStates.find(runId);
    if (seen != seenRunStates.end() && RunStatuses::rawValue(seen->second) == RunStatuses::rawValue(status))
        return false;
    seenRunStates[runId] = status;
    return true;
}

std::string runLabel(const std::string &runId) {
    // Eight characters, not bytes: a multi-byte character is never cut.
    const QString id = qs(runId);
    return id.size() <= 8 ? runId : id.left(8).toStdString();
}

// "flows/release.tsx" gives "release"; "flows/" has no last component, so the whole text comes
// back.
std::string workflowDisplayName(const std::string &workflowPath) {
    const std::string name = std::filesystem::path(workflowPath).stem().string();
    return name.empty() ? workflowPath : name;
}

bool isFinalForNotifications(RunStatus status) {
    switch (status) {
    case RunStatus::finished:
    case RunStatus::failed:
    case RunStatus::cancelled:
    case RunStatus::stale:
    case RunStatus::orphaned: return true;
    default: return false;
    }
}

// handleRunEvents also uses this as a test: only a status that yields a toast enters its list of
// ended runs. A final status added to isFinalForNotifications needs a case here too, or it passes
// without a toast.
std::optional<RunToast> runStatusToast(RunStatus status, const std::string &label) {
    const QString run = qs(label);
    switch (status) {
    case RunStatus::finished:
        return RunToast{QStringLiteral("Run finished"), run + QStringLiteral(" completed successfully"),
                        GUINotificationLevel::completion, 5.0};
    case RunStatus::failed:
        return RunToast{QStringLiteral("Run failed"), run + QStringLiteral(" encountered an error"),
                        GUINotificationLevel::error, 5.0};
    case RunStatus::cancelled:
        return RunToast{QStringLiteral("Run cancelled"), run, GUINotificationLevel::runUpdate, 5.0};
    case RunStatus::stale:
    case RunStatus::orphaned:
        return RunToast{QStringLiteral("Run heartbeat lost"),
                        run + QStringLiteral(" is ") + qs(std::string(RunStatuses::rawValue(status))) +
                            QStringLiteral(" \u2014 owning process gone"),
                        GUINotificationLevel::error, 5.0};
    default: return std::nullopt;
    }
}

RunToast genericApprovalToast(const std::string &label) {
    return {QStringLiteral("Approval needed"), qs(label) + QStringLiteral(" is waiting for approval"),
            GUINotificationLevel::approval, 15.0};
}

RunToast approvalToast(const std::vector<Approval> &approvals, const std::string &runId, const std::string &label,
                       RunNotificationTracker &tracker) {
    // Only the first pending approval of the run is looked at. If there is none, or its details
    // were shown before, the generic text is used, so the user still learns that the run waits.
    const auto pending = std::find_if(approvals.begin(), approvals.end(), [&runId](const Approval &approval) {
        return approval.runId == runId && approval.isPending();
    });
    if (pending == approvals.end() || tracker.seenApprovals.contains(pending->id))
        return genericApprovalToast(label);
    // The id is recorded even when the gate turns out blank and the message is the general one.
    tracker.seenApprovals.insert(pending->id);
    // With gate "Deploy", label "run-1234" and path "flows/release.tsx" the message is "Deploy",
    // then on a second line "run: run-1234 · release". Without a usable path it is the gate alone.
    const std::string gate = asciiTrimmed(pending->gate.value_or(""));
    QString message;
    if (gate.empty())
        message = qs(label) + QStringLiteral(" is waiting for approval");
    else if (pending->workflowPath && !asciiTrimmed(*pending->workflowPath).empty())
        message = qs(gate) + QStringLiteral("\nrun: ") + qs(label) + QStringLiteral(" \u00B7 ") +
                  qs(workflowDisplayName(*pending->workflowPath));
    else
        message = qs(gate);
    return {QStringLiteral("Approval needed"), message, GUINotificationLevel::approval, 15.0};
}

namespace {
// A pass takes at most this many events; a longer burst continues in the next frame.
constexpr std::size_t maxEventsPerPass = 50000;
} // namespace

std::chrono::milliseconds streamReopenDelay(bool deliveredEvents) {
    return deliveredEvents ? std::chrono::seconds(1) : std::chrono::seconds(5);
}

RunToast runsEndedSummaryToast(const std::vector<RunStatus> &ended) {
    std::size_t failed = 0, cancelled = 0, lost = 0;
    for (const RunStatus status : ended) {
        // Each comparison adds 0 or 1.
        failed += status == RunStatus::failed;
        cancelled += status == RunStatus::cancelled;
        lost += status == RunStatus::stale || status == RunStatus::orphaned;
    }
    // Success is what remains after the other groups, so the list must hold final states only; any
    // other status would be counted as a success. Five runs with one failed and one stale give "3
    // completed successfully, 1 failed, 1 lost their heartbeat".
    const std::size_t succeeded = ended.size() - failed - cancelled - lost;
    QStringList parts;
    if (succeeded)
        parts << QString::number(succeeded) + QStringLiteral(" completed successfully");
    if (failed)
        parts << QString::number(failed) + QStringLiteral(" failed");
    if (cancelled)
        parts << QString::number(cancelled) + QStringLiteral(" cancelled");
    if (lost)
        parts << QString::number(lost) + QStringLiteral(" lost their heartbeat");
    // Cancelled runs alone do not raise the level to error.
    const auto level = failed || lost ? GUINotificationLevel::error : GUINotificationLevel::completion;
    return {QString::number(ended.size()) + QStringLiteral(" runs finished"), parts.join(QStringLiteral(", ")), level,
            5.0};
}

RunToast approvalsSummaryToast(std::size_t count) {
    return {QString::number(count) + QStringLiteral(" approvals needed"),
            QString::number(count) + QStringLiteral(" runs are waiting for approval"), GUINotificationLevel::approval,
            15.0};
}

// State of one start() call, shared between the monitor and its coroutine. The coroutine holds its
// own reference, so the cancelled flag can still be read after the monitor has let go of it.
struct RunNotificationMonitor::Loop {
    Source source;
    bool cancelled = false;
    std::shared_ptr<GatewayStream<SSEEvent>> stream;
};

RunNotificationMonitor::RunNotificationMonitor(AppNotifications &notifications, Sleeper sleeper, QObject *parent)
    : QObject(parent), m_notifications(notifications), m_sleeper(std::move(sleeper)) {
    if (!m_sleeper)
        m_sleeper = [](std::chrono::milliseconds delay) { return QCoro::sleepFor(delay); };
}

RunNotificationMonitor::~RunNotificationMonitor() { cancel(); }

RunNotificationMonitor::Source RunNotificationMonitor::clientSource(QuenlarkClient *client) {
    // The source's functions hold only a weak pointer, so they may outlive the client, and each
    // checks it when called.
    QPointer<QuenlarkClient> weak(client);
    Source source;
    source.isAvailable = [weak] { return !weak.isNull(); };
    source.openStream = [weak] {
        if (weak)
            return weak->streamRunEvents("all-runs");
        // A stream that is already finished makes the reader see an ordinary end without events.
        StreamSink<SSEEvent> ended;
        ended.finish();
        return ended.stream();
    };
    source.listPendingApprovals = [weak]() -> QCoro::Task<Approvals> {
        if (!weak)
            co_return std::unexpected(CallError::engineUnreachable("the window's client is gone"));
        co_return co_await weak->listPendingApprovals();
    };
    return source;
}

void RunNotificationMonitor::start(QuenlarkClient *client) {
    if (!isRunning() && client)
        start(clientSource(client));
}

void RunNotificationMonitor::start(Source source) {
    if (m_loop)
        return;
    // The monitor keeps its own copy for looking up approvals, apart from the one the loop reads
    // events with, so lookups still have a source once the loop has ended.
    setSource(source);
    // m_loop must be set before runLoop is called: the coroutine runs at once up to its first wait
    // and may already reset m_loop there if the source is gone.
    m_loop = std::make_shared<Loop>();
    m_loop->source = std::move(source);
    runLoop(m_loop);
}

void RunNotificationMonitor::cancel() {
    if (!m_loop)
        return;
    // The local reference keeps the loop's state alive to the end of this function, while
    // isRunning() is already false.
    const auto loop = std::exchange(m_loop, nullptr);
    // The flag is set before the stream is cancelled, so a loop woken by that finds it set and
    // leaves without announcing anything.
    loop->cancelled = true;
    if (loop->stream)
        loop->stream->cancel();
}

QCoro::Task<> RunNotificationMonitor::runLoop(std::shared_ptr<Loop> loop) {
    // Tested after each wait, before members are used. The loop's own state needs no such test,
    // since the parameter holds it.
    QPointer self(this);
    for (;;) {
        if (!self || loop->cancelled)
            co_return;
        if (loop->source.isAvailable && !loop->source.isAvailable()) {
            // The window whose client fed the loop is gone; another may start it.
            if (self->m_loop == loop)
                self->m_loop.reset();
            co_return;
        }
        loop->stream = std::make_shared<GatewayStream<SSEEvent>>(loop->source.openStream());
        bool delivered = false;
        for (;;) {
            // The result has two layers: an empty outer value is the end of the stream, an empty
            // inner one is an error that carries no event.
            auto element = co_await loop->stream->next();
            if (!self || loop->cancelled)
                co_return;
            if (!element)
                break;
            if (!*element)
                continue; // the stream's error: it ends next
            delivered = true;
            // One pass per frame: what else arrives meanwhile joins this one.
            std::vector<std::string> pass;
            pass.push_back(std::move((*element)->data));
            co_await QCoro::sleepFor(std::chrono::milliseconds(16));
            if (!self || loop->cancelled)
                co_return;
            bool ended = false;
            // Only elements that are ready are taken, so this drains the buffer and does not wait
            // for new events.
            while (loop->stream->readyCount() > 0 && pass.size() < maxEventsPerPass) {
                auto more = co_await loop->stream->next();
                if (!more) {
                    // The end is remembered instead of acted on, because the events already
                    // gathered must still be handled before the stream is dropped.
                    ended = true;
                    break;
                }
                if (*more)
                    pass.push_back(std::move((*more)->data));
            }
            // The next read waits until this pass is done, including an approvals listing that
            // could start at once. Events arriving meanwhile stay in the stream for the next pass.
            co_await self->handleRunEvents(std::move(pass));
            if (!self || loop->cancelled)
                co_return;
            if (ended)
                break;
        }
        loop->stream.reset();
        // A slot connected to this signal may cancel the loop or destroy the monitor, hence the
        // check right after it.
        emit self->streamEnded(delivered);
        if (!self || loop->cancelled)
            co_return;
        // A copy is called, so that the function object lives through the wait even if the
        // monitor, which owns the member, does not.
        const Sleeper sleeper = self->m_sleeper;
        co_await sleeper(streamReopenDelay(delivered));
    }
}

QCoro::Task<> RunNotificationMonitor::handleRunEvent(std::string data) {
    std::vector<std::string> pass;
    pass.push_back(std::move(data));
    co_await handleRunEvents(std::move(pass));
}

// Works in two steps: first every text is reduced to a change of state or skipped, then the
// changes are shown. Sorting them into ended and waiting first is what lets a burst be counted
// before a single toast appears.
QCoro::Task<> RunNotificationMonitor::handleRunEvents(std::vector<std::string> data) {
    std::vector<std::pair<RunStatus, std::string>> ended;     // status, label
    std::vector<std::pair<std::string, std::string>> waiting; // run id, label
    for (const std::string &text : data) {
        // A text that does not parse is skipped, and the rest of the pass goes on.
        const auto event = parseRunStreamEvent(text);
        if (!event)
            continue;
        std::optional<RunStatus> status;
        // This type decides by itself, whatever status text the event carries.
        if (lowercased(event->type) == "nodewaitingapproval")
            status = RunStatus::waitingApproval;
        else
            status = runStatusForEvent(event->type, event->status);
        if (!status || !m_tracker.recordStatus(event->runId, *status))
            continue;
        std::string label = runLabel(event->runId);
        // The entry goes only after recordStatus has compared it, so the map does not keep ended
        // runs. The next event with that id then counts as a change.
        if (isFinalForNotifications(*status))
            m_tracker.seenRunStates.erase(event->runId);
        if (*status == RunStatus::waitingApproval)
            waiting.emplace_back(event->runId, std::move(label));
        else if (runStatusToast(*status, label))
            ended.emplace_back(*status, std::move(label));
    }
    // Three ended runs give three toasts, four give one summary.
    if (ended.size() > maxToastsPerPass) {
        std::vector<RunStatus> statuses;
        statuses.reserve(ended.size());
        for (const auto &[status, label] : ended)
            statuses.push_back(status);
        const RunToast toast = runsEndedSummaryToast(statuses);
        m_notifications.show(toast.title, toast.message, toast.level, true, toast.durationSeconds);
    } else {
        for (const auto &[status, label] : ended) {
            // Dereferenced below without a check, because only statuses that have a toast were put
            // into the list.
            const auto toast = runStatusToast(status, label);
            m_notifications.show(toast->title, toast->message, toast->level, true, toast->durationSeconds);
        }
    }
    if (waiting.empty())
        co_return;
    // Added to the queue and not shown directly, since gates from earlier passes may still be
    // waiting for the same listing.
    m_waitingGates.insert(m_waitingGates.end(), std::make_move_iterator(waiting.begin()),
                          std::make_move_iterator(waiting.end()));
    co_await answerWaitingGates();
}

// At most one listing is due at a time. The flag is set here before anything suspends and cleared
// in listForWaitingGates, so calls in between return at once and leave their gates in the queue.
QCoro::Task<> RunNotificationMonitor::answerWaitingGates() {
    if (m_listingDue || m_waitingGates.empty())
        co_return; // the listing on its way takes these gates too
    m_listingDue = true;
    const auto now = std::chrono::steady_clock::now();
    if (m_lastListing && now < *m_lastListing + approvalListingInterval) {
        // Too soon after the last one: the listing waits for its time on its
        // own, the events that follow meanwhile are handled as they come.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*m_lastListing + approvalListingInterval - now);
        // The lambda takes its values as parameters, not captures: parameters are kept in the
        // coroutine's frame, while the closure is gone once this statement ends. It is not
        // awaited, so the caller goes on.
        [](QPointer<RunNotificationMonitor> self, Sleeper sleeper, std::chrono::milliseconds wait) -> QCoro::Task<> {
            co_await sleeper(wait);
            if (self)
                co_await self->listForWaitingGates();
        }(QPointer(this), m_sleeper, wait);
        co_return;
    }
    co_await listForWaitingGates();
}

QCoro::Task<> RunNotificationMonitor::listForWaitingGates() {
    QPointer self(this);
    // The interval is counted from the start of a listing, not from its answer.
    m_lastListing = std::chrono::steady_clock::now();
    // The queue is emptied before the wait, so gates added during the listing collect in a fresh
    // one and are not lost.
    auto gates = std::exchange(m_waitingGates, {});
    co_await showApprovalToasts(std::move(gates));
    if (!self)
        co_return;
    // Must be cleared before the call below, which would otherwise return at once and leave the
    // newer gates unanswered.
    self->m_listingDue = false;
    // Gates that began waiting during the listing get the next one.
    co_await self->answerWaitingGates();
}

QCoro::Task<> RunNotificationMonitor::showApprovalToasts(std::vector<std::pair<std::string, std::string>> runs) {
    if (runs.size() > maxToastsPerPass) {
        // Past a handful, the pending list would name none of them: no lookup.
        const RunToast toast = approvalsSummaryToast(runs.size());
        m_notifications.show(toast.title, toast.message, toast.level, true, toast.durationSeconds);
        co_return;
    }
    QPointer self(this);
    // Starts as an error, so that without a lookup function each run still gets the generic toast.
    Approvals approvals = std::unexpected(CallError::engineUnreachable("no approvals source"));
    if (m_source.listPendingApprovals) {
        // The function is copied because the coroutine it returns may still use it after the
        // monitor, and m_source with it, is gone.
        const auto list = m_source.listPendingApprovals;
        approvals = co_await list();
    }
    if (!self)
        co_return;
    // One answer serves all the runs. If the listing failed, each run is logged and announced with
    // the generic text, so a failure costs the details but not the toast.
    for (const auto &[runId, label] : runs) {
        RunToast toast;
        if (!approvals) {
            CategoryLogger::ui().log(LogLevel::warning, "Failed to fetch pending approvals for toast",
                                     LogMetadata{{"run_id", label}, {"error", approvals.error().description()}});
            toast = genericApprovalToast(label);
        } else {
            toast = approvalToast(*approvals, runId, label, self->m_tracker);
        }
        self->m_notifications.show(toast.title, toast.message, toast.level, true, toast.durationSeconds);
    }
}

} // namespace Quenlark
