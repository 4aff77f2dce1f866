// A keyboard-only session with the real application on a private X server
// (Xvfb, started here on a display it picks itself), keys typed by xdotool:
// the home screen's inline palette, the palette overlay, Back and Forward
// through the history, the sidebar's run tabs by number and by stepping, the
// Runs list walked by keys, and the shortcut cheat sheet opened and closed;
// and a terminal tab opened, split and walked by keys, the launcher closed
// from a pane giving the keyboard back to it, the application quit
// by its key, whose shell and old scrollback are there after the application
// is started again, with the window's size and place, Home's palette taking
// what is typed, and a click on the tab's sidebar row focusing its pane.
// The application runs on a copy of the demo project with the stand-ins and
// private settings, data and state; what it shows is read from its log (the
// screens' lifecycle lines, "Navigate to" with the destination, the palette
// being shown). Every wait is on a logged line, with a deadline fit for a
// loaded machine.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "session/Client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include <signal.h>

namespace {

using namespace std::chrono_literals;

constexpr int startDeadlineMs = 60000;
constexpr int stepDeadlineMs = 30000;

// xdotool on the test's display: its trimmed output, null when it failed.
struct Xdotool {
    QString display;

    QByteArray operator()(const QStringList &arguments) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(stepDeadlineMs) && tool.exitCode() == 0 ? tool.readAllStandardOutput().trimmed()
                                                                            : QByteArray();
    }
    bool keys(const QString &sequence) const {
        return !(*this)({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), sequence}).isNull();
    }
    void type(const QString &text) const {
        (*this)({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }
};

// Xvfb on the first free display, which it reports on its standard output.
class VirtualDisplay {
public:
    bool start() {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return false;
        QByteArray out;
        const bool reported = QTest::qWaitFor(
            [&] {
                out += m_server.readAllStandardOutput();
                return out.contains('\n') || m_server.state() != QProcess::Running;
            },
            startDeadlineMs);
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!reported || !ok)
            return false;
        m_name = QStringLiteral(":%1").arg(number);
        return true;
    }
    ~VirtualDisplay() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    const QString &name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// The application's log, read on from where the last wait stopped.
class AppLog {
public:
    explicit AppLog(QString path) : m_path(std::move(path)) {}

    // Waits for a line with this message (a message ending in "*": one
    // starting with the rest) and metadata, when given, after everything an
    // earlier wait consumed; gives its metadata.
    std::optional<QJsonObject> waitFor(const QString &message, const QJsonObject &metadata = {},
                                       int deadlineMs = stepDeadlineMs) {
        const bool prefix = message.endsWith(u'*');
        const QString wanted = prefix ? message.chopped(1) : message;
        std::optional<QJsonObject> found;
        (void)QTest::qWaitFor(
            [&] {
                QFile file(m_path);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                file.seek(m_offset);
                while (!file.atEnd()) {
                    const QByteArray line = file.readLine();
                    if (!line.endsWith('\n'))
                        break; // a line still being written
                    m_offset += line.size();
                    const QJsonObject entry = QJsonDocument::fromJson(line).object();
                    const QString text = entry.value(QStringLiteral("message")).toString();
                    if (prefix ? !text.startsWith(wanted) : text != wanted)
                        continue;
                    const QJsonObject meta = entry.value(QStringLiteral("metadata")).toObject();
                    bool matches = true;
                    for (auto it = metadata.begin(); it != metadata.end(); ++it)
                        matches = matches && meta.value(it.key()) == it.value();
                    if (matches) {
                        found = meta;
                        return true;
                    }
                }
                return false;
            },
            deadlineMs);
        return found;
    }

    // The last lines, for the report of a failed step.
    std::string tail(int count = 25) const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return "(no log)";
        const QList<QByteArray> lines = file.readAll().split('\n');
        return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join('\n').toStdString();
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};

QJsonObject destination(const char *caseName, const QString &id = {}) {
    QJsonObject object{{QStringLiteral("destination"), QString::fromLatin1(caseName)}};
    if (!id.isEmpty())
        object.insert(QStringLiteral("id"), id);
    return object;
}

std::string runTab(const std::string &runId, const std::string &title, std::int64_t at) {
    return R"({"kind":"run","runTab":{"runId":")" + runId + R"(","title":")" + title +
           R"(","preview":"Workflow run","timestamp":)" + std::to_string(at) + R"(,"createdAt":)" + std::to_string(at) +
           "}}";
}

// Each test's own X server, started once Xvfb and xdotool are there.
class KeyboardSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed: the keyboard-only session needs an X server (scripts/setup "
                            "installs it)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            << "xdotool is missing (scripts/setup installs it)";
        ASSERT_TRUE(display.start()) << "Xvfb did not report a display";
    }

    VirtualDisplay display;
};

} // namespace

TEST_F(KeyboardSession, PaletteHistoryAndSidebarByKeysAlone) {
    // A private home: settings, data (the session file) and state (the log).
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString project = home.filePath(QStringLiteral("demo"));
    std::filesystem::copy(QUENLARK_DEMO_DIR, project.toStdString(), std::filesystem::copy_options::recursive);
    for (const char *dir : {"config", "data/Quenlark", "state", "runtime"})
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(dir)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Two run tabs open in the project's window, the newer first in the sidebar.
    {
        const std::string tabs = "[" + runTab("run-0011", "Nightly review", 1'700'000'002'000) + "," +
                                 runTab("run-0009", "Hello check", 1'700'000'001'000) + "]";
        const QJsonObject file{{project, QString::fromStdString(tabs)}};
        QFile sessions(home.filePath(QStringLiteral("data/Quenlark/app.sqlite")));
        ASSERT_TRUE(sessions.open(QIODevice::WriteOnly));
        sessions.write(QJsonDocument(file).toJson(QJsonDocument::Compact));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString tools = QString::fromUtf8(QUENLARK_BUILD_TOOLS_DIR);
    environment.insert(QStringLiteral("PATH"), tools + QStringLiteral("/quenlark:") + tools +
                                                   QStringLiteral("/pellory:") + environment.value("PATH"));
    environment.insert(QStringLiteral("QUENLARK_TOOLS_DIR"), tools + QStringLiteral("/standin-bin"));
    environment.insert(QStringLiteral("QUENLARK_ENGINE_RUNTIME"), tools + QStringLiteral("/quenlark/quenlark"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
    environment.insert(QStringLiteral("QUENLARK_GUI_UITEST"), QStringLiteral("1"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(QString::fromUtf8(QUENLARK_GUI_BINARY), {project});
    ASSERT_TRUE(app.waitForStarted(10000));
    const auto stopApp = qScopeGuard([&app] {
        app.terminate();
        if (!app.waitForFinished(15000))
            app.kill();
        app.waitForFinished(5000);
    });

    const Xdotool xdotool{display.name()};
    const auto keys = [&xdotool](const QString &sequence) { return xdotool.keys(sequence); };
    const auto type = [&xdotool](const QString &text) { xdotool.type(text); };

    AppLog log(home.filePath(QStringLiteral("state/QuenlarkGUI/app.log")));
    const auto reportLog = qScopeGuard([&log] {
        if (::testing::Test::HasFailure())
            std::cerr << "The application's last log lines:\n" << log.tail() << "\n";
    });
    ASSERT_TRUE(log.waitFor(QStringLiteral("HomeView appeared"), {}, startDeadlineMs))
        << "the window never showed Home";
    // Home is built behind the start-up stage, which covers it until the
    // engine connection is checked: keys before then reach no screen.
    ASSERT_TRUE(log.waitFor(QStringLiteral("Connection check complete"), {}, startDeadlineMs))
        << "the start-up stage never ended";
    // Without a window manager the window takes the keyboard focus itself.
    const QByteArray window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                       QStringLiteral("— Quenlark")})
                                  .split('\n')
                                  .value(0);
    ASSERT_FALSE(window.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});

    // Home holds the palette inline, its field focused; the launcher opened over it and closed
    // with Escape gives the keyboard back to that field.
    keys(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette shown")));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette closed")));
    type(QStringLiteral("runs"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Navigate to Runs"), destination("runs")));

    // The palette overlay over another screen.
    keys(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette shown")));
    type(QStringLiteral("snapshots"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Navigate to Snapshots"), destination("snapshots")));

    // Back twice, then Forward, through the history.
    const auto navigated = [&log](const QJsonObject &where) {
        return log.waitFor(QStringLiteral("Navigate to *"), where);
    };
    for (const auto &[key, expected] : std::vector<std::pair<const char *, const char *>>{
             {"ctrl+bracketleft", "runs"}, {"ctrl+bracketleft", "home"}, {"ctrl+bracketright", "runs"}}) {
        keys(QString::fromLatin1(key));
        ASSERT_TRUE(navigated(destination(expected))) << key;
    }

    // The sidebar's two run tabs: by number, stepping forward (wrapping) and back.
    keys(QStringLiteral("ctrl+1"));
    const auto first = navigated(destination("liveRun"));
    ASSERT_TRUE(first);
    const QString firstRun = first->value(QStringLiteral("id")).toString();
    const QString secondRun =
        firstRun == QLatin1String("run-0011") ? QStringLiteral("run-0009") : QStringLiteral("run-0011");
    ASSERT_TRUE(firstRun == QLatin1String("run-0011") || firstRun == QLatin1String("run-0009"))
        << firstRun.toStdString();
    for (const auto &[key, expected] : std::vector<std::pair<const char *, QString>>{
             {"ctrl+shift+bracketright", secondRun},
             {"ctrl+shift+bracketright", firstRun},
             {"ctrl+2", secondRun},
             {"ctrl+shift+bracketleft", firstRun},
             {"ctrl+bracketleft", secondRun}, // Back returns through the tabs visited
         }) {
        keys(QString::fromLatin1(key));
        ASSERT_TRUE(navigated(destination("liveRun", expected))) << key;
    }

    // The Runs list by keys: Down twice goes to the second run (past the
    // section titles), Return opens it in the run inspector.
    keys(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette shown")));
    type(QStringLiteral("runs"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(navigated(destination("runs")));
    ASSERT_TRUE(log.waitFor(QStringLiteral("RunsView.loadRuns complete")));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(navigated(destination("runInspect", QStringLiteral("run-0009"))));

    // The shortcut cheat sheet: Ctrl+/ shows it with the keys outside a
    // terminal, Escape closes it, Ctrl+/ again from the palette's entry.
    keys(QStringLiteral("ctrl+slash"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Shortcut cheat sheet shown"),
                            QJsonObject{{QStringLiteral("focus"), QStringLiteral("elsewhere")}}));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Shortcut cheat sheet closed")));
    keys(QStringLiteral("ctrl+shift+p"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette shown")));
    type(QStringLiteral("keyboard shortcuts"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Shortcut cheat sheet shown")));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Shortcut cheat sheet closed")));
    EXPECT_EQ(app.state(), QProcess::Running);
}

namespace {

// The application of a session test: a private home (settings, data, state,
// runtime with the session daemon's socket), a copy of the demo project, the
// stand-ins, started on a display; started again on the same home.
class AppUnderTest {
public:
    explicit AppUnderTest(const QString &display) : m_display(display) {
        m_project = m_home.filePath(QStringLiteral("demo"));
        std::filesystem::copy(QUENLARK_DEMO_DIR, m_project.toStdString(), std::filesystem::copy_options::recursive);
        for (const char *dir : {"config", "data/Quenlark", "state", "runtime", "home"})
            QDir(m_home.path()).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment &e = m_environment;
        e = QProcessEnvironment::systemEnvironment();
        const QString tools = QString::fromUtf8(QUENLARK_BUILD_TOOLS_DIR);
        e.insert(QStringLiteral("PATH"),
                 tools + QStringLiteral("/quenlark:") + tools + QStringLiteral("/pellory:") + e.value("PATH"));
        e.insert(QStringLiteral("QUENLARK_TOOLS_DIR"), tools + QStringLiteral("/standin-bin"));
        e.insert(QStringLiteral("QUENLARK_ENGINE_RUNTIME"), tools + QStringLiteral("/quenlark/quenlark"));
        e.insert(QStringLiteral("QUENLARK_SESSION_DAEMON"), QString::fromUtf8(QUENLARK_SESSION_DAEMON_BIN));
        // The shells of the terminals are login shells: a home of their own.
        e.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        e.insert(QStringLiteral("DISPLAY"), display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Real terminals: neither the UI-test mode (placeholders) nor the test runner's
        // variables (no terminals) reach the application.
        for (const QString &name : e.keys())
            if (name.startsWith(QLatin1String("GTEST_")) || name == QLatin1String("QUENLARK_UNIT_TEST") ||
                name == QLatin1String("QUENLARK_GUI_UITEST"))
                e.remove(name);
    }
    ~AppUnderTest() {
        stop();
        // The session daemon outlives the application by design; the test ends it.
        (void)daemon().request("daemon.shutdown");
    }

    bool start() {
        m_app.setProcessEnvironment(m_environment);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.setStandardOutputFile(QProcess::nullDevice());
        m_app.start(QString::fromUtf8(QUENLARK_GUI_BINARY), {m_project});
        return m_app.waitForStarted(10000);
    }
    void stop() {
        if (m_app.state() == QProcess::NotRunning)
            return;
        m_app.terminate();
        if (!m_app.waitForFinished(15000))
            m_app.kill();
        m_app.waitForFinished(5000);
    }
    QProcess &process() { return m_app; }
    QString logPath() const { return m_home.filePath(QStringLiteral("state/QuenlarkGUI/app.log")); }

    // The window's terminal tabs as the session file has them.
    QJsonArray terminalTabs() const {
        QFile file(m_home.filePath(QStringLiteral("data/Quenlark/app.sqlite")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject windows = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            const QJsonArray tabs = QJsonDocument::fromJson(it.value().toString().toUtf8()).array();
            QJsonArray terminals;
            for (const QJsonValue &tab : tabs)
                if (tab.toObject().value(QStringLiteral("kind")) == QLatin1String("terminal"))
                    terminals.append(tab.toObject().value(QStringLiteral("terminalTab")));
            if (!terminals.isEmpty())
                return terminals;
        }
        return {};
    }

    quenlark::session::Client daemon() const {
        quenlark::session::ClientOptions options;
        options.socketPath = [path = m_home.filePath(QStringLiteral("runtime/quenlark-sessions.sock")).toStdString()] {
            return path;
        };
        return quenlark::session::Client(std::move(options));
    }
    // The last lines the daemon kept of a session's output.
    std::string capture(const std::string &sessionId) const {
        const auto reply = daemon().request("session.capture", R"({"sessionId":")" + sessionId + R"(","lines":200})");
        if (!reply)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(*reply))
            .object()
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("text"))
            .toString()
            .toStdString();
    }

private:
    QTemporaryDir m_home;
    QString m_display;
    QString m_project;
    QProcessEnvironment m_environment;
    QProcess m_app;
};

// The terminal tab's split snapshot: its surfaces and the focused one.
struct TabLayout {
    QStringList surfaces;
    QString focused;
    QString sessionOf(const QString &surface, const QJsonObject &tab) const {
        const QJsonArray list =
            tab.value(QStringLiteral("snapshot")).toObject().value(QStringLiteral("surfaces")).toArray();
        for (const QJsonValue &s : list)
            if (s.toObject().value(QStringLiteral("id")).toString() == surface)
                return s.toObject().value(QStringLiteral("sessionId")).toString();
        return {};
    }
};

// The axis of the split right above a surface's leaf in a layout ("horizontal": side by side).
QString splitAxisAbove(const QJsonObject &node, const QString &surface) {
    if (node.value(QStringLiteral("kind")) != QLatin1String("split"))
        return {};
    for (const char *side : {"first", "second"}) {
        const QJsonObject child = node.value(QLatin1String(side)).toObject();
        if (child.value(QStringLiteral("kind")) == QLatin1String("leaf") &&
            child.value(QStringLiteral("surfaceId")).toString() == surface)
            return node.value(QStringLiteral("axis")).toString();
        if (const QString below = splitAxisAbove(child, surface); !below.isEmpty())
            return below;
    }
    return {};
}

TabLayout layoutOf(const QJsonObject &tab) {
    TabLayout layout;
    const QJsonObject snapshot = tab.value(QStringLiteral("snapshot")).toObject();
    for (const QJsonValue &s : snapshot.value(QStringLiteral("surfaces")).toArray())
        layout.surfaces << s.toObject().value(QStringLiteral("id")).toString();
    layout.focused = snapshot.value(QStringLiteral("focusedSurfaceId")).toString();
    return layout;
}

} // namespace

// A terminal tab opened and split by keys, the focus moved between the panes both ways by keys,
// the application quit by its key and started again: the tab comes back with the same shell,
// and its first pane shows the rows printed before.
TEST_F(KeyboardSession, TerminalSplitWalkedQuitAndItsScrollbackAfterARestart) {
    AppUnderTest app(display.name());

    const Xdotool xdotool{display.name()};
    const auto keys = [&xdotool](const QString &sequence) { return xdotool.keys(sequence); };
    const auto type = [&xdotool](const QString &text) { xdotool.type(text); };
    // The window, focused (without a window manager it takes the focus itself). Only a shown
    // window: the mouse is moved relative to it.
    const auto focusWindow = [&xdotool]() {
        const QByteArray window =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("— Quenlark")})
                .split('\n')
                .value(0);
        if (!window.isEmpty())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
        return window;
    };
    const auto waitForTab = [&app](const std::function<bool(const QJsonObject &)> &holds) {
        std::optional<QJsonObject> found;
        (void)QTest::qWaitFor(
            [&] {
                const QJsonArray tabs = app.terminalTabs();
                if (tabs.size() == 1 && holds(tabs[0].toObject()))
                    found = tabs[0].toObject();
                return found.has_value();
            },
            stepDeadlineMs);
        return found;
    };

    ASSERT_TRUE(app.start());
    AppLog log(app.logPath());
    const auto reportLog = qScopeGuard([&log] {
        if (::testing::Test::HasFailure())
            std::cerr << "The application's last log lines:\n" << log.tail() << "\n";
    });
    ASSERT_TRUE(log.waitFor(QStringLiteral("HomeView appeared"), {}, startDeadlineMs))
        << "the window never showed Home";
    ASSERT_FALSE(focusWindow().isEmpty());

    // A terminal tab by its key; its shell lives in the session daemon.
    keys(QStringLiteral("ctrl+t"));
    auto tab = waitForTab([](const QJsonObject &t) { return layoutOf(t).surfaces.size() == 1; });
    ASSERT_TRUE(tab) << "no terminal tab";
    const QString firstSurface = layoutOf(*tab).surfaces[0];
    const auto sessionOfFirst = [&] {
        const auto withSession =
            waitForTab([&](const QJsonObject &t) { return !layoutOf(t).sessionOf(firstSurface, t).isEmpty(); });
        return withSession ? layoutOf(*withSession).sessionOf(firstSurface, *withSession).toStdString() : std::string();
    };
    const std::string sessionId = sessionOfFirst();
    ASSERT_FALSE(sessionId.empty()) << "the terminal has no daemon session";
    // More than a screen of output, and a shell variable, typed at the prompt.
    QElapsedTimer sinceTyped;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (app.capture(sessionId).find("marker-kept-42") != std::string::npos)
                return true;
            if (!sinceTyped.isValid() || sinceTyped.elapsed() > 5000) {
                type(QStringLiteral("MARK=kept-$((6*7)); seq -f scroll-%g 1 60; echo marker-$MARK"));
                keys(QStringLiteral("Return"));
                sinceTyped.restart();
            }
            return false;
        },
        stepDeadlineMs))
        << "the shell never printed the marker";

    // Split Right by key (in a terminal the window's Ctrl keys take Shift as well).
    keys(QStringLiteral("ctrl+shift+d"));
    tab = waitForTab([](const QJsonObject &t) { return layoutOf(t).surfaces.size() == 2; });
    ASSERT_TRUE(tab) << "the split did not happen";
    const TabLayout split = layoutOf(*tab);
    const QString secondSurface = split.surfaces[0] == firstSurface ? split.surfaces[1] : split.surfaces[0];
    const auto withSecondSession =
        waitForTab([&](const QJsonObject &t) { return !layoutOf(t).sessionOf(secondSurface, t).isEmpty(); });
    ASSERT_TRUE(withSecondSession) << "the second pane has no daemon session";
    const std::string secondSessionId =
        layoutOf(*withSecondSession).sessionOf(secondSurface, *withSecondSession).toStdString();
    const auto focusedIs = [&](const QString &surface) {
        return waitForTab([&](const QJsonObject &t) { return layoutOf(t).focused == surface; }).has_value();
    };
    // A line typed into the focused pane (again while its shell has not printed `expected`:
    // the pane's terminal may still be starting) that must reach that pane's shell alone.
    const auto runIn = [&](const std::string &session, const std::string &other, const QString &command,
                           const std::string &expected) {
        QElapsedTimer since;
        const bool printed = QTest::qWaitFor(
            [&] {
                if (app.capture(session).find(expected) != std::string::npos)
                    return true;
                if (!since.isValid() || since.elapsed() > 5000) {
                    type(command);
                    keys(QStringLiteral("Return"));
                    since.restart();
                }
                return false;
            },
            stepDeadlineMs);
        return printed && app.capture(other).find(expected) == std::string::npos;
    };

    // The new pane has the focus, and keeps it: what is typed now reaches its shell.
    ASSERT_TRUE(focusedIs(secondSurface)) << "the new pane is not the focused one";
    ASSERT_TRUE(runIn(secondSessionId, sessionId, QStringLiteral("echo right-$((2+3))"), "right-5"))
        << "the new pane's shell did not read what was typed; it shows:\n"
        << app.capture(secondSessionId) << "\nthe first pane shows:\n"
        << app.capture(sessionId);
    EXPECT_TRUE(focusedIs(secondSurface));

    // The focus moves both ways by key (Ctrl+Alt+arrows, the same in a terminal), and neither
    // key reaches a shell: a line begun in one pane is finished there after the round trip,
    // with nothing in between.
    type(QStringLiteral("echo mid-"));
    keys(QStringLiteral("ctrl+alt+Left"));
    ASSERT_TRUE(focusedIs(firstSurface)) << "Ctrl+Alt+Left did not move the focus to the first pane";
    type(QStringLiteral("echo left-"));
    keys(QStringLiteral("ctrl+alt+Right"));
    ASSERT_TRUE(focusedIs(secondSurface)) << "Ctrl+Alt+Right did not move the focus to the second pane";
    type(QStringLiteral("$((4+5))"));
    keys(QStringLiteral("Return"));
    // A whole line of the pane's output (the command line echoed above it holds more), read
    // from the daemon's capture without its control sequences.
    const auto printedLine = [&](const std::string &session, const QString &line) {
        static const QRegularExpression control(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]|\r"));
        return QTest::qWaitFor(
            [&] {
                for (QString row : QString::fromStdString(app.capture(session)).split(u'\n'))
                    if (row.remove(control).trimmed() == line)
                        return true;
                return false;
            },
            stepDeadlineMs);
    };
    EXPECT_TRUE(printedLine(secondSessionId, QStringLiteral("mid-9"))) << app.capture(secondSessionId);
    keys(QStringLiteral("ctrl+alt+Left"));
    ASSERT_TRUE(focusedIs(firstSurface));
    type(QStringLiteral("$((3+4))"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(printedLine(sessionId, QStringLiteral("left-7"))) << app.capture(sessionId);

    // The launcher opened from a pane and closed with Escape gives the keyboard back to that
    // pane: what is typed next reaches its shell, and Ctrl+Shift+D is the pane's Split Right
    // (not the window's Split Down of a window without focus).
    keys(QStringLiteral("ctrl+alt+Right"));
    ASSERT_TRUE(focusedIs(secondSurface));
    keys(QStringLiteral("ctrl+shift+p"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette shown")));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Command palette closed")));
    ASSERT_TRUE(runIn(secondSessionId, sessionId, QStringLiteral("echo back-$((1+1))"), "back-2"))
        << "after the launcher closed, typing did not reach the pane; it shows:\n"
        << app.capture(secondSessionId);
    keys(QStringLiteral("ctrl+shift+d"));
    tab = waitForTab([](const QJsonObject &t) { return layoutOf(t).surfaces.size() == 3; });
    ASSERT_TRUE(tab) << "the second split did not happen";
    EXPECT_EQ(
        splitAxisAbove(tab->value(QStringLiteral("snapshot")).toObject().value(QStringLiteral("layout")).toObject(),
                       secondSurface),
        QStringLiteral("horizontal"))
        << QJsonDocument(*tab).toJson().toStdString();

    // The window resized and moved before the quit: it comes back so.
    const QByteArray shownWindow = focusWindow();
    xdotool({QStringLiteral("windowsize"), QString::fromLatin1(shownWindow), QStringLiteral("1180"),
             QStringLiteral("760")});
    xdotool(
        {QStringLiteral("windowmove"), QString::fromLatin1(shownWindow), QStringLiteral("20"), QStringLiteral("10")});
    const auto geometryOf = [&xdotool](const QByteArray &window) {
        QRect geometry;
        const QByteArray text =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)});
        for (const QByteArray &line : text.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            const int value = pair.value(1).toInt();
            if (pair.value(0) == "X")
                geometry.moveLeft(value);
            else if (pair.value(0) == "Y")
                geometry.moveTop(value);
            else if (pair.value(0) == "WIDTH")
                geometry.setWidth(value);
            else if (pair.value(0) == "HEIGHT")
                geometry.setHeight(value);
        }
        return geometry;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return geometryOf(shownWindow) == QRect(20, 10, 1180, 760); }, stepDeadlineMs));
    focusWindow();

    // Quit by its key while a terminal has focus (Ctrl+Shift+Q there): the application ends
    // by itself, and the shells live on in the session daemon.
    keys(QStringLiteral("ctrl+shift+q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.process().state() == QProcess::NotRunning; }, startDeadlineMs))
        << "the quit key did not end the application";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    const auto pid = [&] {
        const auto reply = app.daemon().request("session.info", R"({"sessionId":")" + sessionId + R"("})");
        return reply ? QJsonDocument::fromJson(QByteArray::fromStdString(*reply))
                           .object()
                           .value(QStringLiteral("result"))
                           .toObject()
                           .value(QStringLiteral("pid"))
                           .toInteger()
                     : 0;
    };
    const qint64 shellPid = pid();
    ASSERT_GT(shellPid, 0) << "the shell did not outlive the application";

    // Started again: the window has its size and place back, and Home's palette its caret
    // (the restored terminal tab, kept behind Home, does not take the keyboard).
    const QJsonObject restoredTab = app.terminalTabs()[0].toObject();
    const TabLayout restored = layoutOf(restoredTab);
    const std::string focusedSession = restored.sessionOf(restored.focused, restoredTab).toStdString();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(log.waitFor(QStringLiteral("HomeView appeared"), {}, startDeadlineMs)) << "no second start";
    ASSERT_TRUE(log.waitFor(QStringLiteral("Connection check complete"), {}, startDeadlineMs));
    const QByteArray window = focusWindow();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(geometryOf(window), QRect(20, 10, 1180, 760));
    type(QStringLiteral("runs"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Navigate to Runs"), destination("runs")))
        << "Home's palette did not take what was typed after the restart";

    // A click on the sidebar's terminal tab shows it with its last focused pane focused:
    // what is typed next reaches that pane's shell.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window), QStringLiteral("60"),
             QStringLiteral("123")});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(log.waitFor(QStringLiteral("Navigate to Terminal")));
    ASSERT_FALSE(focusedSession.empty());
    const std::string unfocusedSession = focusedSession == sessionId ? secondSessionId : sessionId;
    ASSERT_TRUE(runIn(focusedSession, unfocusedSession, QStringLiteral("echo clicked-$((5+5))"), "clicked-10"))
        << "after the tab's row was clicked, typing did not reach its focused pane; it shows:\n"
        << app.capture(focusedSession);

    // Back to the whole screen for the selection below.
    xdotool({QStringLiteral("windowsize"), QString::fromLatin1(window), QStringLiteral("1280"), QStringLiteral("800")});
    xdotool({QStringLiteral("windowmove"), QString::fromLatin1(window), QStringLiteral("0"), QStringLiteral("0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return geometryOf(window) == QRect(0, 0, 1280, 800); }, stepDeadlineMs));
    // The first (left) pane's rows, selected with the mouse (the terminal puts them in the primary
    // selection): the marker and the scrollback printed before the restart.
    std::string shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                     QStringLiteral("300"), QStringLiteral("60")});
            xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                     QStringLiteral("500"), QStringLiteral("250")});
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                     QStringLiteral("700"), QStringLiteral("780")});
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            QProcess reader;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display.name());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            reader.setProcessEnvironment(env);
            reader.start(QString::fromUtf8(QUENLARK_PRIMARY_SELECTION_HELPER), {});
            reader.waitForFinished(stepDeadlineMs);
            shown = reader.readAllStandardOutput().toStdString();
            return shown.find("marker-kept-42") != std::string::npos;
        },
        stepDeadlineMs))
        << "the restored pane shows:\n"
        << shown << "\nthe daemon kept:\n"
        << app.capture(sessionId) << "\nthe tab:\n"
        << QJsonDocument(app.terminalTabs()).toJson().toStdString();
    EXPECT_NE(shown.find("scroll-60"), std::string::npos) << shown;
    EXPECT_EQ(pid(), shellPid) << "the same shell";
    EXPECT_EQ(app.process().state(), QProcess::Running);
}
