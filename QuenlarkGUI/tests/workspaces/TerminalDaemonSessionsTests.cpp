// The session store's native terminals against the real session daemon in a
// socket directory of the test: a new tab gets one daemon session and keeps
// it through workspace changes, a restored tab verifies its saved session, a
// session that ended or a daemon that cannot be reached show the panel's
// texts, a session made for a tab closed meanwhile is ended, and closing tabs
// leaves no session behind.
#include "workspaces/NativeDaemonSessions.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalCommandLines.h"

#include "support/RecordingSystemLogSink.h"
#include "support/SessionDaemonSupport.h"
#include "support/TestServices.h"
#include "terminal/SessionController.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <filesystem>

using namespace Quenlark;

namespace {

using testsupport::run;

class MemoryStorage : public SessionTabStorage {
public:
    std::map<std::string, std::string> values;
    std::string value(const std::string &key) override {
        const auto found = values.find(key);
        return found == values.end() ? "[]" : found->second;
    }
    std::expected<void, std::string> setValue(const std::string &key, const std::string &value) override {
        values[key] = value;
        return {};
    }
};

// A daemon of the test's own, reached by the test's own client through the
// environment (as the application reaches it) and stopped at the end.
class DaemonFixture : public ::testing::Test {
protected:
    // Built once the environment names this test's daemon: the client takes
    // its socket path when it is made.
    std::unique_ptr<TestServices> services;
    void SetUp() override {
        qputenv("QUENLARK_SESSION_SOCKET", QByteArray::fromStdString(socket()));
        qputenv("QUENLARK_SESSION_DAEMON", QUENLARK_SESSION_DAEMON_PATH);
        services = std::make_unique<TestServices>();
        ASSERT_TRUE(run(client().ensureDaemonRunning()).has_value());
    }
    void TearDown() override { run(client().requestVoid("daemon.shutdown", nlohmann::json::object())); }
    std::string socket() const { return m_sockets.socket(); }
    // The services' daemon client, the one the stores use unless given another.
    SessionController &client() { return services->terminalSet().sessions(); }

    std::vector<SessionInfo> liveSessions() {
        auto listed = run(client().list());
        std::vector<SessionInfo> live;
        if (listed)
            for (auto &info : *listed)
                if (info.state != "terminated")
                    live.push_back(std::move(info));
        return live;
    }

    std::unique_ptr<SessionStore> makeStore(SessionController *controller = nullptr) {
        SessionStore::Dependencies deps;
        deps.storage = storage;
        deps.workspaces = services->workspaces();
        deps.sessionController = controller;
        deps.environment = {{"PATH", "/usr/bin:/bin"}};
        deps.saveDelay = std::chrono::milliseconds(20);
        return std::make_unique<SessionStore>(QDir(folder.path()).canonicalPath(), deps);
    }

    static const TerminalWorkspaceRecord &recordOf(const SessionStore &store, const QString &id) {
        return *std::ranges::find(store.terminalTabs(), id, &TerminalWorkspaceRecord::terminalId);
    }
    static std::optional<NativeTerminalAttachmentState> rootState(SessionStore &store, const QString &id) {
        auto *workspace = store.liveWorkspace(id);
        if (!workspace)
            return std::nullopt;
        const auto root = workspace->rootSurface();
        return root ? root->nativeAttachmentState : std::nullopt;
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();

private:
    testsupport::SocketDirectory m_sockets;
};

} // namespace

TEST_F(DaemonFixture, ANewTabGetsOneSessionAndARestoredTabVerifiesIt) {
    QString id, sessionId;
    {
        auto store = makeStore();
        id = store->addTerminal("Work");
        EXPECT_EQ(rootState(*store, id), NativeTerminalAttachmentState::pending());
        // Changes while the session starts start no second one.
        store->renameTerminal(id, "Renamed");
        store->ensureTerminalWorkspace(id);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return rootState(*store, id) == NativeTerminalAttachmentState::ready(); }, 30000));
        ASSERT_TRUE(recordOf(*store, id).sessionId);
        sessionId = *recordOf(*store, id).sessionId;
        const auto live = liveSessions();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(QString::fromStdString(live[0].id), sessionId);
        EXPECT_EQ(live[0].cwd, QDir(folder.path()).canonicalPath().toStdString());
        EXPECT_EQ(store->workspaceWindowIds().at(WorkspaceID::fromString(id)), store->windowID());
        EXPECT_EQ(store->attachCommand(id), nativeTerminalCommand(sessionId));
        store->saveNow();
    } // the window closes; the shell lives on in the daemon

    auto restored = makeStore();
    ASSERT_EQ(restored->terminalTabs().size(), 1u);
    EXPECT_EQ(recordOf(*restored, id).sessionId, sessionId);
    EXPECT_EQ(restored->attachCommand(id), nativeTerminalCommand(sessionId)); // from the record, not yet opened
    restored->ensureTerminalWorkspace(id);
    // The saved session is asked for before the tab counts as ready; on a busy
    // machine the daemon's answer can already be in when this call returns.
    const auto verifying = rootState(*restored, id);
    EXPECT_TRUE(verifying && (verifying->isPending() || verifying->isReady()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rootState(*restored, id) == NativeTerminalAttachmentState::ready(); }, 30000));
    EXPECT_EQ(restored->liveWorkspace(id)->rootSurface()->sessionId, sessionId);
    EXPECT_EQ(recordOf(*restored, id).sessionId, sessionId);
    EXPECT_EQ(liveSessions().size(), 1u);

    // Closing the tab ends its shell: nothing is left in the daemon.
    restored->terminateTerminal(id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveSessions().empty(); }, 30000));
    EXPECT_TRUE(restored->terminalTabs().empty());
}

TEST_F(DaemonFixture, AnEndedSessionIsGoneAndAnUnreachableDaemonKeepsTheId) {
    QString id, sessionId;
    {
        auto store = makeStore();
        id = store->addTerminal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recordOf(*store, id).sessionId.has_value(); }, 30000));
        sessionId = *recordOf(*store, id).sessionId;
        store->saveNow();
    }
    ASSERT_TRUE(run(client().terminate(sessionId.toStdString())).has_value());

    // The daemon cannot be reached: the saved id stays for a later start.
    {
        SessionControllerOptions options;
        options.socketPathOverride = folder.path().toStdString() + "/nobody.sock";
        options.daemonExecutable = folder.path().toStdString() + "/no-daemon";
        SessionController unreachable(options);
        ScopedRecordingSink sink;
        auto store = makeStore(&unreachable);
        store->ensureTerminalWorkspace(id);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return rootState(*store, id) && rootState(*store, id)->isUnavailable(); }, 30000));
        EXPECT_EQ(rootState(*store, id)->message(), QString(nativeSessionDaemonUnavailableMessage));
        EXPECT_EQ(store->liveWorkspace(id)->rootSurface()->sessionId, sessionId);
        EXPECT_EQ(recordOf(*store, id).sessionId, sessionId);
        bool logged = false;
        for (const auto &line : sink->lines())
            logged = logged || (line.text.find("persisted native session is gone") != std::string::npos &&
                                line.text.find(sessionId.toStdString()) != std::string::npos);
        EXPECT_TRUE(logged);
        store->saveNow();
    }

    // The daemon answers, but the session has ended: the id is dropped.
    auto store = makeStore();
    store->ensureTerminalWorkspace(id);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rootState(*store, id) && rootState(*store, id)->isUnavailable(); }, 30000));
    EXPECT_EQ(rootState(*store, id)->message(), QString(nativeSessionGoneMessage));
    EXPECT_EQ(store->liveWorkspace(id)->rootSurface()->sessionId, std::nullopt);
    EXPECT_EQ(recordOf(*store, id).sessionId, std::nullopt);
    EXPECT_TRUE(liveSessions().empty()); // nothing new was started for it
}

TEST_F(DaemonFixture, ASessionForATabClosedMeanwhileIsEnded) {
    auto store = makeStore();
    const QString id = store->addTerminal();
    store->terminateTerminal(id); // before the daemon has answered the create
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->nativeSurfaceOperationsInFlight().empty(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveSessions().empty(); }, 30000));

    // Browser tabs and a workspace with no record start nothing.
    store->addBrowser("B", "http://127.0.0.1:1/");
    store->ensureTerminalWorkspace(QStringLiteral("no-such-tab"));
    EXPECT_TRUE(store->nativeSurfaceOperationsInFlight().empty()); // no request was started
}
