/*
 * Moves pending native terminal surfaces to ready or unavailable by asking the daemon in the
 * background. reconcile picks the surfaces; start requests a new session and verify checks a saved
 * one, each through a static coroutine that passes its answer to deliver. The answer is applied at
 * once or kept while results are held, then written to the live workspace and reported through the
 * hooks. Keys enter m_inFlight when a request starts and reconcile skips those it finds there, so
 * repeated calls do not ask twice.
 */
#include "workspaces/TerminalDaemonSessions.h"

#include "workspaces/SurfaceSessionHelpers.h"
#include "workspaces/TerminalCommandLines.h"
#include "workspaces/TerminalWorkspace.h"

#include "foundation/CategoryLogger.h"
#include "foundation/QtText.h"
#include "terminal/SessionController.h"

namespace Quenlark {

namespace {

// An id of only white space counts as none, so reconcile starts a new session for it instead of
// verifying a blank id.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    QString value = text->trimmed();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

// The hooks liveWorkspace, ready, failed and surfaceGone are called without a test and must be
// set; only shell may be left empty. The controller is held by reference and must outlive the
// requests made through it.
TerminalDaemonSessions::TerminalDaemonSessions(SessionController &controller, Hooks hooks, QObject *parent)
    : QObject(parent), m_controller(controller), m_hooks(std::move(hooks)) {}

TerminalDaemonSessions::~TerminalDaemonSessions() {
    // Sessions created for answers still held back would run unseen.
    for (auto &result : m_heldResults)
        if (result.drop)
            result.drop();
}

// Static and given a QPointer because the object can be destroyed while the daemon is answering:
// members may be touched only after self has been tested. Key and request come by value so that
// they live in the coroutine itself.
QCoro::Task<> TerminalDaemonSessions::createFor(QPointer<TerminalDaemonSessions> self, SessionController *controller,
                                                NativeSurfaceKey key, NativeSessionRequest request) {
    const auto created = co_await createNativeDaemonSession(*controller, std::move(request));
    if (!self) {
        // Nobody will ever attach to it.
        if (created)
            terminateDaemonSession(*controller, *created);
        co_return;
    }
    // The first function may run much later if results are held, so it tests self again. The
    // second is its replacement when the object dies first: it ends the created session, provided
    // the controller still exists.
    self->deliver(
        [self, key, created] {
            if (!self)
                return;
            self->finish(key);
            // A failed creation passes false for keepSessionId, as there is no new id to keep.
            if (created)
                self->applyCreated(key, *created);
            else
                self->applyFailure(key, created.error().message, false);
        },
        [controller = QPointer(controller), created] {
            if (created && controller)
                terminateDaemonSession(*controller, *created);
        });
}

QCoro::Task<> TerminalDaemonSessions::verifyFor(QPointer<TerminalDaemonSessions> self, SessionController *controller,
                                                NativeSurfaceKey key, QString sessionId) {
    const auto verified = co_await verifyNativeDaemonSession(*controller, sessionId);
    // Logged before self is tested, so a lost session is recorded even when the object is gone.
    // The log takes the error text, the surface gets the separate message.
    if (!verified)
        CategoryLogger::terminal().log(
            LogLevel::info, "persisted native session is gone; keeping surface unavailable",
            LogMetadata{{"sessionId", sessionId.toStdString()}, {"error", verified.error().error}});
    if (!self)
        co_return;
    // No drop function is given: verifying created nothing, so a discarded answer leaves no new
    // session behind.
    self->deliver(
        [self, key, sessionId, verified] {
            if (!self)
                return;
            self->finish(key);
            if (verified)
                self->applyReady(key, sessionId);
            else
                self->applyFailure(key, verified.error().message, verified.error().keepSessionId);
        },
        {});
}

void TerminalDaemonSessions::reconcile(TerminalWorkspace &workspace) {
    const QString terminalId = workspace.id().text();
    for (const WorkspaceSurface &surface : workspace.orderedSurfaces()) {
        if (surface.kind != WorkspaceSurfaceKind::terminal || surface.terminalBackend != TerminalBackend::native)
            continue;
        const NativeSurfaceKey key{terminalId, surface.id};
        if (m_inFlight.contains(key))
            continue;
        // Only pending surfaces lead to a request. An unavailable one is left alone until
        // something sets it back to pending, so a failure is not retried on every call.
        const auto state = workspace.nativeTerminalStates().find(surface.id);
        if (state == workspace.nativeTerminalStates().end() || !state->isPending())
            continue;
        if (const auto id = trimmedOrNone(surface.sessionId))
            verify(key, *id);
        else
            start(key, surface.terminalWorkingDirectory, surface.terminalCommand);
    }
}

void TerminalDaemonSessions::start(const NativeSurfaceKey &key, const std::optional<QString> &workingDirectory,
                                   const std::optional<QString> &command) {
    // Must come before the coroutine is started: it runs at once up to its first suspension and
    // could deliver straight away, and an insert after that would follow finish for the same key.
    m_inFlight.insert(key);
    if (auto *live = m_hooks.liveWorkspace(key.terminalId))
        live->markNativePending(key.surfaceId);
    // Read once, so the session's shell and the SHELL in its environment come from the same value
    // even if the setting changes meanwhile.
    const std::optional<std::string> shell = m_hooks.shell ? m_hooks.shell() : std::nullopt;
    NativeSessionRequest request;
    request.shell = shell;
    request.command = optionalUtf8(command);
    request.workingDirectory = optionalUtf8(workingDirectory);
    // Passed as a function and not built here, because terminalSessionEnvironment may capture the
    // login shell's environment and belongs off the main thread.
    request.environment = [shell] { return terminalSessionEnvironment(std::nullopt, shell); };
    createFor(QPointer(this), &m_controller, key, std::move(request));
}

void TerminalDaemonSessions::verify(const NativeSurfaceKey &key, const QString &sessionId) {
    m_inFlight.insert(key);
    if (auto *live = m_hooks.liveWorkspace(key.terminalId))
        live->markNativePending(key.surfaceId);
    verifyFor(QPointer(this), &m_controller, key, sessionId);
}

// Exactly one of the two functions is meant to run for an answer: apply now or on release, or drop
// from the destructor. Held answers keep their order of arrival.
void TerminalDaemonSessions::deliver(std::function<void()> apply, std::function<void()> drop) {
    if (!m_held) {
        apply();
        return;
    }
    m_heldResults.push_back({std::move(apply), std::move(drop)});
}

void TerminalDaemonSessions::holdResults(bool held) {
    m_held = held;
    if (held)
        return;
    // The list is emptied before the loop, so an answer held anew by a hook goes into a fresh list
    // and does not disturb the one being walked.
    auto waiting = std::exchange(m_heldResults, {});
    // Applying a result calls hooks, which might delete this object; the pointer is therefore
    // tested before each step.
    QPointer self(this);
    for (auto &result : waiting)
        if (self)
            result.apply();
}

// Looked up afresh for each answer, since the tab or the surface may have closed while the daemon
// worked. Null covers both cases.
TerminalWorkspace *TerminalDaemonSessions::liveSurfaceWorkspace(const NativeSurfaceKey &key) const {
    auto *live = m_hooks.liveWorkspace(key.terminalId);
    return live && live->surfaces().contains(key.surfaceId) ? live : nullptr;
}

void TerminalDaemonSessions::applyCreated(const NativeSurfaceKey &key, const QString &sessionId) {
    if (!liveSurfaceWorkspace(key)) {
        // The surface closed while its session started: end the session, or it would run unseen.
        terminateDaemonSession(m_controller, sessionId);
        m_hooks.surfaceGone();
        return;
    }
    applyReady(key, sessionId);
}

void TerminalDaemonSessions::applyReady(const NativeSurfaceKey &key, const QString &sessionId) {
    // Unlike applyCreated, a missing surface ends no session here: on the verify path the session
    // existed before the request.
    auto *live = liveSurfaceWorkspace(key);
    if (!live) {
        m_hooks.surfaceGone();
        return;
    }
    // The workspace is updated before the hook runs, so the hook already finds the surface ready.
    live->markNativeReady(key.surfaceId, sessionId);
    m_hooks.ready(key.terminalId, sessionId);
}

void TerminalDaemonSessions::applyFailure(const NativeSurfaceKey &key, const QString &message, bool keepSessionId) {
    auto *live = liveSurfaceWorkspace(key);
    if (!live) {
        m_hooks.surfaceGone();
        return;
    }
    // keepSessionId goes to both the workspace and the hook; for a failed verification it carries
    // what the check decided.
    live->markNativeUnavailable(key.surfaceId, message, keepSessionId);
    m_hooks.failed(key.terminalId, keepSessionId);
}

} // namespace Quenlark
