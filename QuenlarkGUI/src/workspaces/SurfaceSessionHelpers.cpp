/*
 * Turns a terminal surface into what its backend needs: a first attachment state for a native one,
 * a detached session for a tmux one. tmuxSessionSetup collects names, directory and command from
 * the surface, TmuxSessionSetup::arguments lays them out as an argument vector, and
 * runTmuxSessionSetup waits for the process. createMissingTmuxSessions takes a batch through the
 * same last step on a pool of its own, after probing for each session. A failed tmux setup ends in
 * a log warning, not in a return value.
 */
#include "workspaces/SurfaceSessionHelpers.h"

#include "workspaces/TerminalCommandLines.h"

#include "foundation/CategoryLogger.h"
#include "process/LoginShellEnvironment.h"
#include "terminal/SessionController.h"
#include "terminal/TerminalCommandLine.h"
#include "terminal/TmuxHelpers.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

namespace Quenlark {

namespace {

// A single thread makes batches queue: with two, both could find the same session absent and both
// try to create it. The pool is never deleted, because its destructor would wait for a running
// tmux when the process exits.
QThreadPool &tmuxSetupPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("tmux session setup"));
        return p;
    }();
    return *pool;
}

std::optional<std::string> findTmux(const Environment &environment) {
    return resolveExecutablePath("tmux", environment, tmuxSearchDirectories());
}

void warnSetupFailed(const std::string &sessionName) {
    CategoryLogger::terminal().log(LogLevel::warning, "tmux session setup failed",
                                   LogMetadata{{"session", sessionName}});
}

// Pointer and id are taken by value because the coroutine can outlive the call that started it; a
// reference to the caller's string would dangle after the first suspension.
QCoro::Task<> sendTerminate(QPointer<SessionController> sessions, std::string sessionId) {
    nlohmann::json params = nlohmann::json::object({{"sessionId", std::move(sessionId)}});
    if (sessions)
        co_await sessions->requestVoid("session.terminate", std::move(params));
}

} // namespace

std::optional<NativeTerminalAttachmentState> seededNativeAttachmentState(const WorkspaceSurface &surface,
                                                                         bool restoring) {
    if (surface.kind != WorkspaceSurfaceKind::terminal || surface.terminalBackend != TerminalBackend::native)
        return std::nullopt;
    if (!restoring)
        return surface.sessionId ? NativeTerminalAttachmentState::ready() : NativeTerminalAttachmentState::pending();
    // A saved session id outweighs a saved unavailable state: the surface turns pending again, so
    // the id gets checked anew. Without an id the unavailable state stays, and since reconcile
    // acts only on pending surfaces, no new session silently takes its place.
    const auto &current = surface.nativeAttachmentState;
    if (current && current->isUnavailable() && !surface.sessionId)
        return *current;
    return NativeTerminalAttachmentState::pending();
}

std::vector<std::string> TmuxSessionSetup::arguments() const {
    std::vector<std::string> args{"-L", socketName, "new-session", "-d", "-s", sessionName};
    if (workingDirectory) {
        args.push_back("-c");
        args.push_back(*workingDirectory);
    }
    // A command such as npm run dev stays one argument, so tmux hands the whole string to a shell.
    if (command && !command->empty())
        args.push_back(*command);
    return args;
}

std::optional<TmuxSessionSetup> tmuxSessionSetup(const WorkspaceSurface &surface,
                                                 const std::optional<QString> &defaultWorkingDirectory) {
    if (surface.kind != WorkspaceSurfaceKind::terminal || surface.terminalBackend != TerminalBackend::tmux)
        return std::nullopt;
    TmuxSessionSetup setup;
    // restoredTmuxSocketName falls back to the same derivation, so both need the same directory to
    // arrive at the same socket. No directory at all is derived from as an empty string.
    setup.socketName = surface.tmuxSocketName
                           ? surface.tmuxSocketName->toStdString()
                           : tmuxSocketName(defaultWorkingDirectory.value_or(QString()).toStdString());
    setup.sessionName = surface.tmuxSessionName ? surface.tmuxSessionName->toStdString()
                                                : tmuxSessionName(surface.id.text().toStdString());
    // The surface's own directory wins over the workspace's; with neither, arguments() leaves out
    // "-c".
    if (surface.terminalWorkingDirectory)
        setup.workingDirectory = surface.terminalWorkingDirectory->toStdString();
    else if (defaultWorkingDirectory)
        setup.workingDirectory = defaultWorkingDirectory->toStdString();
    if (surface.terminalCommand)
        setup.command = surface.terminalCommand->toStdString();
    return setup;
}

Environment tmuxSetupEnvironment() {
    return withoutTestVariables(childProcessEnvironment(terminalDefaultShell(), processEnvironment()));
}

void runTmuxSessionSetup(const TmuxSessionSetup &setup, const Environment &environment) {
    const auto tmux = findTmux(environment);
    // Without tmux the second test is not reached, so nothing is started. A session name already
    // in use also lands here, as new-session then exits with an error.
    if (!tmux || runProcessSync(*tmux, setup.arguments(), environment).status != 0)
        warnSetupFailed(setup.sessionName);
}

QFuture<void> createMissingTmuxSessions(std::vector<TmuxSessionSetup> setups) {
    return QtConcurrent::run(&tmuxSetupPool(), [setups = std::move(setups)] {
        // Built inside the task and once per batch, so the cost of putting the environment
        // together falls on the pool thread and not on the caller.
        const Environment environment = tmuxSetupEnvironment();
        const auto tmux = findTmux(environment);
        for (const TmuxSessionSetup &setup : setups) {
            if (!tmux) {
                warnSetupFailed(setup.sessionName);
                continue;
            }
            // The "=" asks tmux for an exact match. Without it a probe for "work" would also
            // succeed on a session named "work-2", and the missing "work" would not be created.
            const std::vector<std::string> probe{"-L", setup.socketName, "has-session", "-t", "=" + setup.sessionName};
            if (runProcessSync(*tmux, probe, environment).status == 0)
                continue;
            runTmuxSessionSetup(setup, environment);
        }
    });
}

void terminateDaemonSession(SessionController &sessions, const QString &sessionId) {
    // The task runs on after its handle is dropped.
    QCoro::Task<> task = sendTerminate(QPointer(&sessions), sessionId.toStdString());
}

} // namespace Quenlark
