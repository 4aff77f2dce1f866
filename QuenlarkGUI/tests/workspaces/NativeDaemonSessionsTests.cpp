// The session store's daemon requests against the real quenlark-session-daemon
// in a socket directory of the test: create, verify, a session ended or
// unknown counts as gone, and an unreachable daemon gives the panel's texts.
#include "workspaces/NativeDaemonSessions.h"

#include "terminal/SessionController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <qcoro/qcorotask.h>

using namespace Quenlark;

namespace {

struct SocketDirectory {
    std::string path;
    SocketDirectory() {
        char pattern[] = "/tmp/qlk-store-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~SocketDirectory() { std::filesystem::remove_all(path); }
    std::string socket() const { return path + "/s.sock"; }
};

SessionControllerOptions optionsFor(const std::string &socket, std::string daemon = QUENLARK_SESSION_DAEMON_PATH) {
    SessionControllerOptions options;
    options.socketPathOverride = socket;
    options.daemonExecutable = std::move(daemon);
    options.limits.reply = std::chrono::milliseconds(5000);
    options.startProbes = 100;
    return options;
}

template <typename Task> auto run(Task &&task) { return QCoro::waitFor(std::forward<Task>(task)); }

NativeSessionRequest shellRequest(const std::string &cwd) {
    NativeSessionRequest request;
    request.shell = "/bin/sh";
    request.workingDirectory = cwd;
    request.environment = [] {
        return Environment{{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"HOME", std::getenv("HOME")}};
    };
    return request;
}

} // namespace

TEST(NativeDaemonSessions, CreateVerifyAndGone) {
    SocketDirectory directory;
    SessionController controller(optionsFor(directory.socket()));
    const std::unique_ptr<SessionController, void (*)(SessionController *)> stopDaemon(
        &controller, [](SessionController *c) { run(c->requestVoid("daemon.shutdown", nlohmann::json::object())); });

    const auto created = run(createNativeDaemonSession(controller, shellRequest(directory.path)));
    ASSERT_TRUE(created.has_value()) << created.error().message.toStdString();
    EXPECT_FALSE(created->isEmpty());
    const auto info = run(controller.info(created->toStdString()));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->cwd, directory.path);

    EXPECT_TRUE(run(verifyNativeDaemonSession(controller, *created)).has_value());

    // Ended (whether the daemon forgets it or lists it as terminated) and unknown sessions are gone.
    ASSERT_TRUE(run(controller.terminate(created->toStdString())).has_value());
    for (const QString &id : {*created, QStringLiteral("no-such-session")}) {
        SCOPED_TRACE(id.toStdString());
        const auto verified = run(verifyNativeDaemonSession(controller, id));
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error().message, "Saved terminal session is no longer available.");
        EXPECT_FALSE(verified.error().keepSessionId);
        EXPECT_FALSE(verified.error().error.empty());
    }
}

TEST(NativeDaemonSessions, AnUnreachableDaemonGivesThePanelsTexts) {
    SocketDirectory directory;
    SessionController controller(optionsFor(directory.socket(), directory.path + "/missing-daemon"));

    const auto created = run(createNativeDaemonSession(controller, shellRequest(directory.path)));
    ASSERT_FALSE(created.has_value());
    EXPECT_TRUE(created.error().message.startsWith("Failed to start terminal session: "));
    EXPECT_GT(created.error().message.size(), QString("Failed to start terminal session: ").size());
    EXPECT_FALSE(created.error().keepSessionId);

    const auto verified = run(verifyNativeDaemonSession(controller, "saved-id"));
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().message,
              "Saved terminal session could not be verified because the session daemon is unavailable.");
    EXPECT_TRUE(verified.error().keepSessionId);
}
