// A window's terminal tabs survive the application being killed: a helper
// process stands in for the application, opens a terminal tab and is killed
// with SIGKILL; a new store on the same folder and session file brings the
// tab back with the same shell (same pid) and its output, and closing the
// tab leaves no session in the daemon. Real daemon, real session file.
#include "shell/AppServices.h"
#include "shell/WindowSessionStore.h"
#include "support/SessionDaemonSupport.h"

#include "terminal/SessionController.h"
#include "workspaces/SessionStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <signal.h>

#include <filesystem>

using namespace Quenlark;

namespace {

template <typename Task> auto run(Task &&task) { return QCoro::waitFor(std::forward<Task>(task)); }

std::vector<SessionInfo> liveSessions(SessionController &client) {
    std::vector<SessionInfo> live;
    if (auto listed = run(client.list()))
        for (auto &info : *listed)
            if (info.state != "terminated")
                live.push_back(std::move(info));
    return live;
}

bool captureHas(SessionController &client, const std::string &sessionId, const std::string &text) {
    const auto captured = run(client.capture(sessionId, 200));
    return captured && captured->find(text) != std::string::npos;
}

} // namespace

TEST(SessionRestore, TerminalTabsComeBackAfterTheApplicationIsKilled) {
    QTemporaryDir appSupport, folder, home;
    char pattern[] = "/tmp/qlk-restore-XXXXXX";
    const std::string sockets = ::mkdtemp(pattern);
    // The daemon's shells are login shells: a home of their own keeps the
    // machine's profile (which can wait on locks shared by every shell
    // starting at once) out of the test.
    qputenv("HOME", home.path().toUtf8());
    qputenv("QUENLARK_APP_SUPPORT", appSupport.path().toUtf8());
    qputenv("QUENLARK_SESSION_SOCKET", QByteArray::fromStdString(sockets + "/s.sock"));
    qputenv("QUENLARK_SESSION_DAEMON", QUENLARK_SESSION_DAEMON_PATH);
    qunsetenv("QUENLARK_SESSION_PERSISTENCE_DISABLE");
    // The test's own services, made once the environment names the test's
    // daemon (the client takes its socket path when it is made).
    AppServices services(AppServices::testOptions(appSupport.path()));
    SessionController &client = services.terminalSet().sessions();
    const auto cleanup = qScopeGuard([&] {
        run(client.requestVoid("daemon.shutdown", nlohmann::json::object()));
        testsupport::removeSocketDirectory(sockets);
    });
    const QString workspace = QDir(folder.path()).canonicalPath();

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QString::fromUtf8(QUENLARK_RESTORE_HELPER), {workspace});
    QByteArray ready;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ready += app.readAllStandardOutput();
            return ready.contains('\n') || app.state() == QProcess::NotRunning;
        },
        90000));
    const QStringList words = QString::fromUtf8(ready).trimmed().split(u' ');
    ASSERT_EQ(words.size(), 3) << ready.toStdString();
    ASSERT_EQ(words[0], "READY");
    const QString terminalId = words[1];
    const std::string sessionId = words[2].toStdString();
    const auto before = run(client.info(sessionId));
    ASSERT_TRUE(before.has_value() && before->pid);
    // A shell still starting on a loaded machine can drop what was typed
    // ahead of its prompt, so the line is typed again until it shows.
    QElapsedTimer sinceTyped;
    sinceTyped.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (captureHas(client, sessionId, "kept-42"))
                return true;
            if (sinceTyped.elapsed() > 3000) {
                run(client.send(sessionId, "echo kept-$((6*7))", true));
                sinceTyped.restart();
            }
            return false;
        },
        30000));

    app.kill(); // SIGKILL: no chance to save or to end anything
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(::kill(*before->pid, 0), 0) << "the shell died with the application";

    const auto store = windowSessionStore(services, workspace);
    ASSERT_EQ(store->terminalTabs().size(), 1u);
    EXPECT_EQ(store->terminalTabs()[0].terminalId, terminalId);
    EXPECT_EQ(store->terminalTabs()[0].title, "Kept");
    store->ensureTerminalWorkspace(terminalId);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto root = store->liveWorkspace(terminalId)->rootSurface();
            return root && root->nativeAttachmentState && root->nativeAttachmentState->isReady();
        },
        30000));
    EXPECT_EQ(store->liveWorkspace(terminalId)->rootSurface()->sessionId, QString::fromStdString(sessionId));
    const auto after = run(client.info(sessionId));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->pid, before->pid);
    EXPECT_TRUE(captureHas(client, sessionId, "kept-42"));
    ASSERT_EQ(liveSessions(client).size(), 1u);

    store->terminateTerminal(terminalId);
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveSessions(client).empty(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(*before->pid, 0) != 0; }, 30000));
}
