// The session store's daemon requests against the real quenlark-session-daemon
// in a socket directory of the test: create, verify, a session ended or
// unknown counts as gone, an unreachable daemon gives the panel's texts, and
// the first requests start exactly one detached daemon that outlives them.
#include "workspaces/NativeDaemonSessions.h"

#include "support/SessionDaemonSupport.h"
#include "terminal/SessionController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace Quenlark;
using namespace testsupport;

namespace {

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
    SessionController controller(daemonOptions(directory.socket()));
    const DaemonShutdown stopDaemon(controller);

    const auto created = run(createNativeDaemonSession(controller, shellRequest(directory.path())));
    ASSERT_TRUE(created.has_value()) << created.error().message.toStdString();
    EXPECT_FALSE(created->isEmpty());
    const auto info = run(controller.info(created->toStdString()));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->cwd, directory.path());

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
    SessionController controller(daemonOptions(directory.socket(), directory.path() + "/missing-daemon"));

    const auto created = run(createNativeDaemonSession(controller, shellRequest(directory.path())));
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

TEST(NativeDaemonSessions, TheFirstRequestsStartExactlyOneDaemon) {
    SocketDirectory directory;
    auto controller = std::make_unique<SessionController>(daemonOptions(directory.socket()));

    // No daemon yet: a window restoring a saved terminal and opening a new one
    // asks twice at once.
    auto verified = verifyNativeDaemonSession(*controller, QStringLiteral("saved-id"));
    auto created = createNativeDaemonSession(*controller, shellRequest(directory.path()));
    const auto verify = run(std::move(verified));
    const auto create = run(std::move(created));
    ASSERT_TRUE(create.has_value()) << create.error().message.toStdString();
    ASSERT_FALSE(verify.has_value());
    EXPECT_EQ(verify.error().message, "Saved terminal session is no longer available."); // the daemon answered
    EXPECT_EQ(controller->daemonsStarted(), 1);
    const std::vector<pid_t> daemons = daemonsServing(directory.socket());
    ASSERT_EQ(daemons.size(), 1u);
    EXPECT_NE(parentOf(daemons[0]), ::getpid()); // detached, not our child

    // It outlives the client that started it, with the session it made.
    controller.reset();
    SessionController later(daemonOptions(directory.socket()));
    const DaemonShutdown stopDaemon(later);
    const auto ping = run(later.ping());
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(ping->pid, daemons[0]);
    EXPECT_TRUE(run(verifyNativeDaemonSession(later, *create)).has_value());
    EXPECT_EQ(later.daemonsStarted(), 0);
}
