// A native terminal brought back after its client is killed, as a pane is
// after the application dies: a view runs quenlark-session-connect for a
// daemon session, its shell prints more than a screen, the client is killed
// with SIGKILL, and a new view on the same session shows the same rows and
// scrollback, cell for cell, as the daemon captured them, then the shell's
// live output, with nothing the terminal answered to the replay typed into
// the shell. Real daemon, real client, real shell.
#include "TerminalTestSupport.h"

#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"
#include "terminal/TerminalView.h"

#include "support/SessionDaemonSupport.h"

#include <QDir>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>

#ifndef QUENLARK_SESSION_CONNECT_PATH
#error "QUENLARK_SESSION_CONNECT_PATH must name the attach client"
#endif

using namespace Quenlark;
using namespace testsupport;
using TerminalTest::waitUntil;

namespace {

class TerminalReattachTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TerminalTest::startedServices().terminalSet().host().hasApp());
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 480);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        for (const QString &id : registry().sessionIds())
            registry().unregister(id);
        window.reset();
    }

    static TerminalSurfaceRegistry &registry() { return TerminalTest::startedServices().terminalSet().registry(); }

    // A view as a pane makes it, the same size every time.
    TerminalView *open(const QString &viewId, const QString &command) {
        auto *view = new TerminalView;
        static_cast<QQmlParserStatus *>(view)->classBegin();
        view->setServices(TerminalTest::startedServices().terminal());
        view->setSessionId(viewId);
        view->setCommand(command);
        view->setParentItem(window->contentItem());
        view->setSize(QSizeF(800, 480));
        static_cast<QQmlParserStatus *>(view)->componentComplete();
        return view;
    }
    // Every line the terminal holds, scrollback first, as a selection of all of it reads them.
    static std::string allText(TerminalView *view) {
        qlt_surface_t surface = view->surfaceView() ? view->surfaceView()->surface() : nullptr;
        if (!surface || !qlt_surface_binding_action(surface, "select_all", 10))
            return {};
        qlt_text_s text{};
        if (!qlt_surface_read_selection(surface, &text))
            return {};
        std::string lines(text.text, text.text_len);
        qlt_surface_free_text(surface, &text);
        return lines;
    }
    static bool shows(TerminalView *view, const std::string &needle) {
        return waitUntil([&] {
            return view->surfaceView() &&
                   view->surfaceView()->screenText().toStdString().find(needle) != std::string::npos;
        });
    }

    std::unique_ptr<QQuickWindow> window;
};

// The attach clients running for a session (from /proc).
std::vector<pid_t> clientsOf(const std::string &sessionId) {
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline");
        const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        if (cmdline.find("quenlark-session-connect") != std::string::npos &&
            cmdline.find(std::string(1, '\0') + sessionId + '\0') != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    lines.push_back(text.substr(start));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace

TEST_F(TerminalReattachTest, AKilledClientsRowsAndScrollbackComeBackThenLiveOutput) {
    SocketDirectory sockets;
    SessionController controller(daemonOptions(sockets.socket()));
    ASSERT_TRUE(run(controller.ensureDaemonRunning()).has_value());
    DaemonShutdown shutdown(controller);
    QTemporaryDir home;
    SessionController::CreateOptions options;
    options.shell = "/bin/sh";
    options.command = "PS1='ready> ' exec bash --norc --noprofile -i";
    options.env = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                     {"HOME", home.path().toStdString()},
                                                     {"TERM", "xterm-256color"},
                                                     {"HISTFILE", "/dev/null"}};
    auto created = run(controller.create(options));
    ASSERT_TRUE(created.has_value()) << created.error().description();
    const std::string sessionId = created->id;
    const QString command = QStringLiteral("'%1' '%2' --socket '%3'")
                                .arg(QString::fromUtf8(QUENLARK_SESSION_CONNECT_PATH),
                                     QString::fromStdString(sessionId), QString::fromStdString(sockets.socket()));

    // The first client: a cursor report asked for and read (as full-screen programs do), more
    // lines than the screen holds, and a directory change the prompt does not show but the shell
    // keeps.
    TerminalView *first = open(QStringLiteral("reattach-first"), command);
    ASSERT_TRUE(shows(first, "ready>"));
    first->surfaceView()->sendText(
        QStringLiteral("printf '\\033[6n'; read -rs -d R; seq -f row-%g 1 120; cd /tmp; echo shown-$((6*7))\r"));
    ASSERT_TRUE(shows(first, "shown-42"));
    ASSERT_TRUE(waitUntil([&] { return first->surfaceView()->screenText().endsWith(QStringLiteral("ready>")); }));
    const std::string before = allText(first);
    ASSERT_NE(before.find("row-1\n"), std::string::npos) << "the scrollback holds the first rows";
    // What it showed is in the daemon's capture while it is still attached.
    const auto captured = run(controller.capture(sessionId, 4));
    ASSERT_TRUE(captured.has_value());
    EXPECT_NE(captured->find("shown-42"), std::string::npos) << *captured;
    EXPECT_NE(captured->find("row-120"), std::string::npos) << *captured;

    const std::vector<pid_t> clients = clientsOf(sessionId);
    ASSERT_EQ(clients.size(), 1u);
    ASSERT_EQ(::kill(clients[0], SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto info = run(controller.info(sessionId));
        return info && info->state == "detached";
    }));
    registry().unregister(QStringLiteral("reattach-first"));
    delete first;

    // The second client on the same session: the same rows and scrollback, exactly.
    TerminalView *second = open(QStringLiteral("reattach-second"), command);
    EXPECT_TRUE(waitUntil([&] { return allText(second) == before; })) << "before:\n"
                                                                      << before << "\nafter:\n"
                                                                      << allText(second);
    // Then what the shell says now, once, below it: the terminal's answer to the replayed
    // cursor request did not reach the prompt.
    second->surfaceView()->sendText(QStringLiteral("echo live-$((2+3)) in $PWD\r"));
    ASSERT_TRUE(shows(second, "live-5 in /tmp"));
    const std::vector<std::string> kept = linesOf(before);
    const std::vector<std::string> now = linesOf(allText(second));
    ASSERT_GT(now.size(), kept.size());
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        EXPECT_EQ(now[i], kept[i]) << "line " << i;
    EXPECT_EQ(std::count(now.begin(), now.end(), "live-5 in /tmp"), 1);
    EXPECT_EQ(std::count(now.begin(), now.end(), "shown-42"), 1);
}
