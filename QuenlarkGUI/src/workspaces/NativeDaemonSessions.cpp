/*
 * Runs two coroutines against the session daemon, one that creates a session and one that checks a
 * saved session id. Both first await ensureDaemonRunning() and send their own request only if that
 * succeeds. Errors come back as a NativeSessionFailure value, whose keepSessionId tells the caller
 * whether the saved id is still worth keeping.
 */
#include "workspaces/NativeDaemonSessions.h"

#include "terminal/SessionController.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace Quenlark {

// The request is taken by value so that it lives in the coroutine frame across suspensions.
QCoro::Task<std::expected<QString, NativeSessionFailure>> createNativeDaemonSession(SessionController &controller,
                                                                                    NativeSessionRequest request) {
    const auto failure = [](const std::string &description) {
        return std::unexpected(NativeSessionFailure{QString::fromLatin1(nativeSessionStartFailedPrefix) +
                                                        QString::fromStdString(description),
                                                    false, description});
    };
    // The controller may be destroyed while the coroutine is suspended. The reference cannot show
    // that, but the guarded pointer turns null.
    QPointer<SessionController> client(&controller);
    const auto running = co_await controller.ensureDaemonRunning();
    if (!running)
        co_return failure(running.error().description());
    SessionController::CreateOptions options;
    options.shell = request.shell;
    options.command = request.command;
    options.cwd = request.workingDirectory;
    // Without a builder, options.env keeps its default.
    if (request.environment)
        options.env = co_await QtConcurrent::run(request.environment);
    // This one check covers both awaits above, since the controller is not used between them.
    if (!client)
        co_return failure("the session client is gone");
    const auto created = co_await client->create(std::move(options));
    if (!created)
        co_return failure(created.error().description());
    co_return QString::fromStdString(created->id);
}

QCoro::Task<std::expected<void, NativeSessionFailure>> verifyNativeDaemonSession(SessionController &controller,
                                                                                 QString sessionId) {
    QPointer<SessionController> client(&controller);
    // No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.
    std::expected<SessionInfo, SessionControllerError> info =
        std::unexpected(SessionControllerError::daemonUnavailable());
    // info starts as daemonUnavailable and keeps that value when the daemon runs but the client is
    // gone, so that case also ends with the id kept.
    const auto checked = co_await controller.ensureDaemonRunning();
    if (!checked)
        info = std::unexpected(checked.error());
    else if (client)
        info = co_await client->info(sessionId.toStdString());
    if (info && info->state != "terminated")
        co_return std::expected<void, NativeSessionFailure>();
    // Errors from starting the daemon and from info() are both judged here by kind: only
    // daemonUnavailable keeps the id.
    if (!info && info.error().kind() == SessionControllerError::Kind::daemonUnavailable)
        co_return std::unexpected(NativeSessionFailure{QString::fromLatin1(nativeSessionDaemonUnavailableMessage), true,
                                                       info.error().description()});
    // An ended session still listed by the daemon is as gone as an unknown one.
    co_return std::unexpected(
        NativeSessionFailure{QString::fromLatin1(nativeSessionGoneMessage), false,
                             info ? std::string("session state is terminated") : info.error().description()});
}

} // namespace Quenlark
