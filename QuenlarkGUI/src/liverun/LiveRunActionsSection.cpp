/*
 * Runs the actions a user can take on a live run: cancel, resume, approve or deny a gate, rewind,
 * hijack and open logs. Cancel, deny and rewind first store a pending confirmation, and the
 * matching confirm method takes it and starts a coroutine. Cancel, resume and decisions go through
 * RunActions, a rewind through the store and a hijack through the client; apart from the hijack,
 * they refresh the summary afterwards. Outcomes share one action message and one audit row id. As
 * the section can be destroyed while a coroutine waits, each one checks a QPointer before touching
 * members again.
 */
#include "liverun/LiveRunActionsSection.h"

#include "devtools/DevToolsStore.h"
#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunSummarySection.h"
#include "process/ShellQuote.h"
#include "runkit/RunActions.h"
#include "runkit/RunPresentation.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

// Log text for a frame number; the word "nil" marks a log entry written when no frame is pending.
std::string rewindFrameText(const std::optional<std::int64_t> &frame) {
    return frame ? std::to_string(*frame) : std::string("nil");
}

} // namespace

LiveRunActionsSection::LiveRunActionsSection(LiveRunSectionContext context,
                                             std::shared_ptr<DevToolsClient> devToolsClient,
                                             LiveRunSummarySection *summary, Hooks hooks, QString defaultDirectory,
                                             QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_devToolsClient(std::move(devToolsClient)), m_summary(summary),
      m_hooks(std::move(hooks)), m_defaultDirectory(std::move(defaultDirectory)) {
    // The callback passes no audit row, so each message from RunActions drops the row id of an
    // earlier action. The coroutines below therefore store their own id only after the awaited
    // call has returned.
    m_runActions = new RunActions(
        m_context.quenlark,
        [this](const QString &text, GUINotificationLevel level) { setActionMessage(text, level, std::nullopt); }, this);
    // The approval line and its buttons follow the summary's waiting task.
    connect(m_summary, &LiveRunSummarySection::changed, this, &LiveRunActionsSection::changed);
}

// Cuts by grapheme, not by UTF-16 unit, so an emoji or a letter with combining marks is never
// split. For a count of 3, "abcdef" stops at position 3 and gives "abc"; "ab" runs out after two
// steps and comes back whole.
QString LiveRunActionsSection::prefix(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    return taken < count || finder.position() < 0 ? text : text.left(finder.position());
}

bool LiveRunActionsSection::hasBlockedApprovalTask() const { return m_summary->blockedApprovalTask().has_value(); }

// Needs all three: a run status of waiting-approval, a blocked task in the summary, and no
// decision under way. The status comes from the host's hook and the task from the summary, so one
// can change before the other.
bool LiveRunActionsSection::canDecideApproval() const {
    return RunStatuses::rawValue(m_hooks.effectiveStatus()) == "waiting-approval" && m_summary->blockedApprovalTask() &&
           !m_approvalActionInFlight;
}

QString LiveRunActionsSection::approvalText() const {
    if (!m_summary->blockedApprovalTask())
        return QStringLiteral("Waiting for approval");
    const RunTask &task = *m_summary->blockedApprovalTask();
    // An empty label counts as no label, so the line falls back to the node id instead of ending
    // after the colon.
    const std::string &label = task.label && !task.label->empty() ? *task.label : task.nodeId;
    return QStringLiteral("Waiting for approval: ") + QString::fromStdString(label);
}

QString LiveRunActionsSection::cancelQuestion() const {
    return QStringLiteral("Cancel run ") + prefix(m_context.runId) +
           QStringLiteral("? This run is still active and will stop immediately.");
}

QString LiveRunActionsSection::denyQuestion(const std::string &nodeId) const {
    return QStringLiteral("Deny approval for ") + QString::fromStdString(nodeId) + QStringLiteral(" on run ") +
           prefix(m_context.runId) + QStringLiteral("? This will fail the waiting gate.");
}

QString LiveRunActionsSection::cancelConfirmationMessage() const { return m_pendingCancel.message(cancelQuestion()); }

QString LiveRunActionsSection::denyConfirmationMessage() const {
    return m_pendingDeny.message(QStringLiteral("Deny this approval? This will fail the waiting gate."));
}

std::optional<std::int64_t> LiveRunActionsSection::pendingRewindFrameNo() const {
    return m_pendingRewind.isPending() ? m_pendingRewind.pending()->frameNo : std::nullopt;
}

// An int view of the optional frame, with -1 for no pending rewind, since 0 is a real frame
// number.
int LiveRunActionsSection::pendingRewindFrameNoValue() const {
    const std::optional<std::int64_t> frameNo = pendingRewindFrameNo();
    return frameNo ? int(*frameNo) : -1;
}

// --- Actions ---------------------------------------------------------------------------------

void LiveRunActionsSection::setActionMessage(const QString &message, const QString &color,
                                             std::optional<std::string> auditRowId) {
    m_actionMessage = message;
    m_actionMessageColor = color;
    m_actionAuditRowId = std::move(auditRowId);
    emit changed();
}

// Maps the level to its tone name and stores that as the colour. The tone is a string_view, which
// need not end in a null character, so its size is passed along.
void LiveRunActionsSection::setActionMessage(const QString &message, GUINotificationLevel level,
                                             std::optional<std::string> auditRowId) {
    const std::string_view tone = notificationLevelTone(level);
    setActionMessage(message, QString::fromLatin1(tone.data(), qsizetype(tone.size())), std::move(auditRowId));
}

void LiveRunActionsSection::dismissActionMessage() {
    m_actionMessage.reset();
    m_actionAuditRowId.reset();
    emit changed();
}

// Hands the row id to the host if it offers a history view; otherwise the id goes to the clipboard
// and a message says so.
void LiveRunActionsSection::openAuditHistory() {
    if (!showsOpenHistory())
        return;
    // Copied out first, because the message set at the end of the fallback clears the stored row
    // id.
    const QString id = QString::fromStdString(*m_actionAuditRowId);
    if (m_hooks.openAuditHistory) {
        m_hooks.openAuditHistory(id);
        return;
    }
    copy(id);
    setActionMessage(QStringLiteral("Audit row copied: ") + id, QStringLiteral("textSecondary"), std::nullopt);
}

QString LiveRunActionsSection::workingDirectory() const {
    return m_defaultDirectory.isEmpty() ? QDir::currentPath() : m_defaultDirectory;
}

// The host's hook replaces the system clipboard entirely when it is set.
void LiveRunActionsSection::copy(const QString &text) const {
    if (m_hooks.copyText)
        m_hooks.copyText(text);
    else if (auto *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

void LiveRunActionsSection::requestCancel() {
    if (m_pendingCancel.set({RunConfirmationAction::cancelRun,
                             m_context.runIdString(),
                             {},
                             std::nullopt,
                             std::nullopt,
                             cancelQuestion()}))
        emit changed();
}

void LiveRunActionsSection::confirmCancel() {
    if (m_pendingCancel.take())
        emit changed();
    // The returned task is dropped on purpose: QCoro starts a coroutine at once and lets it run on
    // without being awaited.
    if (!m_cancelInFlight)
        cancelRun();
}

void LiveRunActionsSection::dismissCancel() {
    if (m_pendingCancel.clear())
        emit changed();
}

// Does nothing when a cancel is already running or there is no client. The in-flight flag stays
// set through the summary refresh, not just the cancel call, and is cleared after success and
// failure alike.
QCoro::Task<> LiveRunActionsSection::cancelRun() {
    if (m_cancelInFlight || !m_devToolsClient)
        co_return;
    set(m_cancelInFlight, true);
    QPointer self(this);
    // A copy in the coroutine's frame, so the id stays valid for the call and the log while the
    // section may go away.
    const std::string runId = m_context.runIdString();
    auto result = co_await m_runActions->cancelLive(m_devToolsClient.get(), runId);
    if (!self)
        co_return;
    if (result) {
        self->m_actionAuditRowId = *result;
        emit self->changed();
        co_await self->m_summary->refresh();
        // The refresh is a second suspension, so the section has to be checked again before the
        // flag is cleared.
        if (!self)
            co_return;
    } else {
        self->m_context.log(LogCategory::error, LogLevel::error, "LiveRunView cancel failed",
                            {{"run_id", runId}, {"error", result.error()}});
    }
    self->set(self->m_cancelInFlight, false);
}

// Follows the same steps as the cancel but keeps no in-flight flag, so nothing is left to reset
// after the refresh and no second check is needed there.
QCoro::Task<> LiveRunActionsSection::resumeRun() {
    if (!m_devToolsClient)
        co_return;
    QPointer self(this);
    const std::string runId = m_context.runIdString();
    auto result = co_await m_runActions->resumeLive(m_devToolsClient.get(), runId);
    if (!self)
        co_return;
    if (result) {
        self->m_actionAuditRowId = *result;
        emit self->changed();
        co_await self->m_summary->refresh();
    } else {
        // Only the log is written here; a message for the user can come only through the callback
        // given to RunActions.
        self->m_context.log(LogCategory::error, LogLevel::error, "LiveRunView resume failed",
                            {{"run_id", runId}, {"error", result.error()}});
    }
}

void LiveRunActionsSection::approve() {
    if (m_summary->blockedApprovalTask() && canDecideApproval())
        decideTask(*m_summary->blockedApprovalTask(), true);
}

// Stores the node id and iteration of the gate being asked about, so the later confirmation does
// not depend on what the summary shows by then.
void LiveRunActionsSection::requestDeny() {
    if (!m_summary->blockedApprovalTask() || !canDecideApproval())
        return;
    const RunTask &task = *m_summary->blockedApprovalTask();
    if (m_pendingDeny.set({RunConfirmationAction::denyGate, m_context.runIdString(), task.nodeId, task.iteration,
                           std::nullopt, denyQuestion(task.nodeId)}))
        emit changed();
}

// While another decision is in flight this returns before taking the confirmation, which stays
// pending.
void LiveRunActionsSection::confirmDeny() {
    if (m_approvalActionInFlight || !m_pendingDeny.isPending())
        return;
    RunConfirmation gate = *m_pendingDeny.take();
    emit changed();
    // Rebuilt from the confirmation rather than read from the summary, which may have moved to
    // another gate while the question was open. Only the node id and iteration are filled in, as
    // decideTask reads nothing else; a new use of the task there would need more fields here.
    RunTask task;
    task.nodeId = std::move(gate.nodeId);
    task.iteration = gate.iteration;
    decideTask(std::move(task), false);
}

void LiveRunActionsSection::dismissDeny() {
    if (m_pendingDeny.clear())
        emit changed();
}

// Takes the task by value because the coroutine outlives the caller's statement, and the summary's
// own task can change during the wait. Approve and deny share the in-flight flag, so one blocks
// the other until the summary has been refreshed.
QCoro::Task<> LiveRunActionsSection::decideTask(RunTask task, bool approve) {
    if (m_approvalActionInFlight || !m_devToolsClient)
        co_return;
    set(m_approvalActionInFlight, true);
    QPointer self(this);
    const std::string runId = m_context.runIdString();
    auto result = co_await m_runActions->decideLive(
        m_devToolsClient.get(), approve ? RunDecision::approve : RunDecision::deny, runId, task.nodeId, task.iteration);
    if (!self)
        co_return;
    if (result) {
        self->m_actionAuditRowId = *result;
        emit self->changed();
        co_await self->m_summary->refresh();
        if (!self)
            co_return;
    } else {
        self->m_context.log(LogCategory::error, LogLevel::error,
                            approve ? "LiveRunView approve failed" : "LiveRunView deny failed",
                            {{"run_id", runId}, {"node_id", task.nodeId}, {"error", result.error()}});
    }
    self->set(self->m_approvalActionInFlight, false);
}

// Targets the frame on screen: when viewing frame 3 of a run whose latest is 9, it asks about 3;
// in live mode it asks about 9.
void LiveRunActionsSection::requestRewind() {
    const LiveRunDevToolsMode &mode = m_context.store->mode();
    requestRewindAt(mode.historical ? mode.frameNo : m_context.store->latestFrameNo());
}

void LiveRunActionsSection::requestRewindAt(std::int64_t frameNo) {
    // Read before the new request is stored, so the log records the prompt once when it opens and
    // not again when a request arrives while it is pending.
    const bool shown = m_pendingRewind.isPending();
    if (m_pendingRewind.set({RunConfirmationAction::rewind, m_context.runIdString(), {}, std::nullopt, frameNo, {}}))
        emit changed();
    if (!shown)
        m_context.log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt shown",
                      {{"run_id", m_context.runIdString()}, {"frame_no", rewindFrameText(frameNo)}});
}

// Rewinds to the frame passed in, not to the one in the taken confirmation. Closing an open prompt
// also logs a dismissal, with "nil" for the frame because the pending request is gone by then.
void LiveRunActionsSection::confirmRewind(int frameNo) {
    const bool shown = m_pendingRewind.take().has_value();
    if (shown)
        emit changed();
    m_context.log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt confirmed",
                  {{"run_id", m_context.runIdString()}, {"frame_no", std::to_string(frameNo)}});
    if (shown)
        m_context.log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt dismissed",
                      {{"run_id", m_context.runIdString()}, {"frame_no", rewindFrameText(std::nullopt)}});
    rewindTo(frameNo);
}

void LiveRunActionsSection::dismissRewind() {
    // Read before the clear, after which the frame number for the log would be lost.
    const std::optional<std::int64_t> frameNo = pendingRewindFrameNo();
    if (!m_pendingRewind.clear())
        return;
    emit changed();
    m_context.log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt dismissed",
                  {{"run_id", m_context.runIdString()}, {"frame_no", rewindFrameText(frameNo)}});
}

QCoro::Task<> LiveRunActionsSection::rewindTo(std::int64_t frameNo) {
    QPointer self(this);
    // Kept in the coroutine's frame instead of being reached through the section, which may be
    // destroyed during the rewind.
    const auto store = m_context.store;
    co_await store->rewind(frameNo, true);
    if (!self)
        co_return;
    co_await self->m_summary->refresh();
}

// --- Hijack and logs --------------------------------------------------------------------------

void LiveRunActionsSection::startHijack() {
    if (m_hijacking)
        return;
    hijack();
}

// The hijacking flag is set before the first suspension, so a second start is turned away until
// this one ends. On success the flag is still set when openHijackSession takes over, which has to
// clear it.
QCoro::Task<> LiveRunActionsSection::hijack() {
    if (m_hijacking)
        co_return;
    set(m_hijacking, true);
    setActionMessage(QStringLiteral("Starting hijack session..."), GUINotificationLevel::info, std::nullopt);
    const std::string runId = m_context.runIdString();
    m_context.log(LogCategory::state, LogLevel::info, "LiveRunView hijack start", {{"run_id", runId}});
    QPointer self(this);
    // Starts out as the invalid-id error, so a missing client, a refused id or an empty id skips
    // the call and ends in the same failure branch as a failed call.
    std::expected<HijackSession, CallError> result =
        std::unexpected(CallError(QuenlarkError::cli("Invalid run ID: " + runId)));
    if (m_context.quenlark && !m_context.refusesRunId() && !m_context.runId.isEmpty())
        result = co_await m_context.quenlark->hijackRun(runId);
    if (!self)
        co_return;
    if (!result) {
        const std::string error = result.error().description();
        self->setActionMessage(QStringLiteral("Hijack error: ") + QString::fromStdString(error),
                               GUINotificationLevel::error, std::nullopt);
        self->m_context.log(LogCategory::error, LogLevel::error, "LiveRunView hijack failed",
                            {{"run_id", runId}, {"error", error}});
        self->set(self->m_hijacking, false);
        co_return;
    }
    self->openHijackSession(*result);
}

// Builds the resume command and hands it to the host's terminal. Every way out must clear the
// hijacking flag, or no further hijack could start; finish does this for a refusal and for the
// launch, the failure branch does it itself.
void LiveRunActionsSection::openHijackSession(const HijackSession &session) {
    const std::string runId = m_context.runIdString();
    const auto finish = [this, &runId](const QString &message, GUINotificationLevel tone, LogLevel level,
                                       const char *result) {
        setActionMessage(message, tone, std::nullopt);
        m_context.log(LogCategory::state, level, "LiveRunView hijack complete",
                      {{"run_id", runId}, {"result", result}});
        set(m_hijacking, false);
    };
    const QString directory = workingDirectory();
    const auto resume = hijackResume(session, directory.toStdString());
    using Reason = HijackResumeRefusal::Reason;
    // Refusals other than commandLine end as a completed hijack with a warning and their own
    // message; a commandLine refusal goes on to the failure branch below and is logged as an
    // error.
    if (!resume && resume.error().reason != Reason::commandLine) {
        finish(resume.error().message, resume.error().level, LogLevel::warning,
               resume.error().reason == Reason::unsupported ? "unsupported" : "missing_invocation");
        return;
    }
    // Without the host's terminal there is nowhere to run the session.
    const std::optional<QString> failure =
        !resume                        ? std::optional(resume.error().detail)
        : !m_hooks.openTerminalCommand ? std::optional(QStringLiteral("Failed to launch hijack terminal session"))
                                       : std::nullopt;
    if (failure) {
        setActionMessage(QStringLiteral("Hijack error: ") + *failure, GUINotificationLevel::error, std::nullopt);
        m_context.log(LogCategory::error, LogLevel::error, "LiveRunView hijack failed",
                      {{"run_id", runId}, {"error", failure->toStdString()}});
        set(m_hijacking, false);
        return;
    }
    // The resume value can be read here because a missing one would have produced a failure above.
    m_hooks.openTerminalCommand(resume->commandLine, resume->workingDirectory,
                                QStringLiteral("Hijack ") + prefix(m_context.runId));
    finish(QStringLiteral("Hijack session launched."), GUINotificationLevel::success, LogLevel::info, "launched");
}

// Does nothing without a terminal hook or a usable run id. The id is shell-quoted so that it
// reaches the command as a single argument whatever characters it holds; the title uses the short
// form.
void LiveRunActionsSection::openLogs() {
    if (!m_hooks.openTerminalCommand || m_context.runId.isEmpty() || m_context.refusesRunId())
        return;
    const QString directory = workingDirectory();
    m_hooks.openTerminalCommand(QStringLiteral("quenlark logs ") + shellQuote(m_context.runId), directory,
                                QStringLiteral("Logs ") + prefix(m_context.runId));
}

} // namespace Quenlark
