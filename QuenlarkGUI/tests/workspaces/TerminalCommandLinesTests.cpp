// The command lines and per-surface session steps of terminal tabs: attach
// lines run through /bin/sh with a fake client that prints its arguments,
// agent launch lines, the environment of a daemon session, tmux session setup
// against a real tmux in a private socket directory, and ending daemon
// sessions against the real daemon.
#include "workspaces/SurfaceSessionHelpers.h"
#include "workspaces/TerminalCommandLines.h"
#include "workspaces/TerminalWorkspaceRecord.h"

#include "../support/RecordingSystemLogSink.h"
#include "../support/SessionDaemonSupport.h"

#include "foundation/AppSettings.h"
#include "process/LoginShellEnvironment.h"
#include "terminal/SessionController.h"
#include "terminal/TmuxHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Quenlark;

namespace {

// A script that prints each argument followed by a NUL byte.
QString writeArgvPrinter(const QString &path) {
    // Returns the path so that a caller can write the script and name it as the client in one
    // expression.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The double backslash puts a literal \0 into the script, which the shell's printf turns into
    // a NUL. No argument can contain a NUL, so words holding spaces or line breaks can still be
    // told apart in the output.
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done\n");
    file.close();
    // The owner's execute bit is needed because the tests start this file as a program, by its
    // path or through PATH.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The words /bin/sh -c gives the program of `line`.
QStringList argvThroughShell(const QString &line, const QString &workingDirectory) {
    // The line passes through a real shell, so the result shows what quoting does in practice
    // rather than how the text looks. The program's own name is not among the words, since the
    // script prints only "$@".
    QProcess shell;
    shell.setWorkingDirectory(workingDirectory);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    // False after 20 seconds or when the shell cannot be started, so a hanging line fails the test
    // instead of blocking it.
    EXPECT_TRUE(shell.waitForFinished(20000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
    // Output "a\0b\0" splits into "a", "b" and an empty string after the last NUL. Exactly one
    // empty word is dropped, so an argument that is itself empty at the end is still reported, and
    // no output at all gives an empty list.
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

// Sets just what the tests depend on. Session id, working directory, command and tmux names are
// left for the caller to fill in.
WorkspaceSurface terminal(TerminalBackend backend) {
    WorkspaceSurface s;
    s.kind = WorkspaceSurfaceKind::terminal;
    s.terminalBackend = backend;
    s.title = QStringLiteral("Terminal");
    return s;
}

// TMUX_TMPDIR in a directory of the test, and the tmux servers it started
// killed at the end.
class PrivateTmux {
public:
    // Has to run before the first tmux command of a test, because tmux places its sockets below
    // TMUX_TMPDIR.
    PrivateTmux() {
        m_previous = qgetenv("TMUX_TMPDIR");
        qputenv("TMUX_TMPDIR", m_directory.path().toUtf8());
    }
    // The servers are killed while TMUX_TMPDIR still names the test's directory, and the old value
    // comes back afterwards. Members are destroyed after this body, so the directory with the
    // sockets still exists when kill-server looks for them.
    ~PrivateTmux() {
        for (const std::string &socket : m_sockets)
            run({"-L", socket, "kill-server"});
        qputenv("TMUX_TMPDIR", m_previous);
    }
    // Registers a socket name for the destructor. A server on a name that was not registered here
    // is not killed at the end.
    void use(const std::string &socket) { m_sockets.push_back(socket); }
    // The environment is built anew for each call, at a time when the constructor has already
    // changed TMUX_TMPDIR.
    ProcessRunResult run(const std::vector<std::string> &arguments) const {
        return runProcessSync("/usr/bin/tmux", arguments, tmuxSetupEnvironment());
    }
    // The "=" asks tmux for an exact name. Without it a target may also match as a prefix, and a
    // longer session name could pass for the one asked about.
    bool hasSession(const std::string &socket, const std::string &session) const {
        return run({"-L", socket, "has-session", "-t", "=" + session}).status == 0;
    }
    QString directory() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
    QByteArray m_previous;
    std::vector<std::string> m_sockets;
};

// Both texts must occur in the same line, so a failure logged for one session is not counted for
// another.
int warningsFor(const RecordingSystemLogSink &sink, const std::string &session) {
    int count = 0;
    for (const auto &line : sink.lines())
        if (line.text.find("tmux session setup failed") != std::string::npos &&
            line.text.find(session) != std::string::npos)
            ++count;
    return count;
}

} // namespace

// Builds attach lines from ids full of shell syntax, lets /bin/sh take them apart, and expects the
// client to receive id, --socket and socket path as three untouched words.
TEST(NativeTerminalCommand, ShellGivesTheClientItsWordsUnchanged) {
    QTemporaryDir directory;
    // Blanks and both kinds of quote in the directory mean that the client's path and the socket's
    // path need quoting as well, not just the id.
    const QString dir = directory.path() + QStringLiteral("/it's a \"dir\"");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString client = writeArgvPrinter(dir + QStringLiteral("/connect 'client'"));
    const QString socket = dir + QStringLiteral("/sock's $(x)");
    // Three of the ids below contain a touch of this file: after a semicolon, in $( ) and in
    // backquotes. If the shell evaluated one of them, the file would appear.
    const QString marker = directory.path() + QStringLiteral("/marker");

    const QString ids[] = {QStringLiteral("plain-id"),
                           QStringLiteral("it's"),
                           QStringLiteral("a;b; touch ") + marker,
                           QStringLiteral("$(touch ") + marker + QStringLiteral(")"),
                           QStringLiteral("`touch ") + marker + QStringLiteral("`"),
                           QStringLiteral("'\"'\"'"),
                           QStringLiteral("back\\slash $HOME"),
                           QStringLiteral("   "),
                           QStringLiteral("line\nbreak")};
    for (const QString &id : ids) {
        SCOPED_TRACE(id.toStdString());
        const auto line = nativeTerminalCommand(id, client, socket);
        ASSERT_TRUE(line);
        EXPECT_EQ(argvThroughShell(*line, directory.path()), (QStringList{id, QStringLiteral("--socket"), socket}));
    }
    // Checked after the loop, so it covers the ids together. Intact words alone would not rule out
    // a command run on the side.
    EXPECT_FALSE(QFile::exists(marker));

    EXPECT_EQ(nativeTerminalCommand(QStringLiteral("s1"), QStringLiteral("/c"), QStringLiteral("/s")),
              QStringLiteral("'/c' 's1' --socket '/s'"));
    // Inside single quotes a single quote cannot be escaped, so a'b is written as 'a', then the
    // quote in double quotes, then 'b'. The shell joins the three pieces into one word.
    EXPECT_EQ(nativeTerminalCommand(QStringLiteral("a'b"), QStringLiteral("/c"), QStringLiteral("/s")),
              QStringLiteral("'/c' 'a'\"'\"'b' --socket '/s'"));
    // An empty id is treated like an absent one: there is no session to attach to, so no line is
    // made.
    EXPECT_EQ(nativeTerminalCommand(QString(), QStringLiteral("/c"), QStringLiteral("/s")), std::nullopt);
    EXPECT_EQ(nativeTerminalCommand(std::nullopt), std::nullopt);
    EXPECT_EQ(sessionConnectPath(QStringLiteral("/any/path")), QStringLiteral("/any/path"));
}

TEST(TmuxAttachLine, ShellGivesTmuxTheExactNames) {
    QTemporaryDir directory;
    writeArgvPrinter(directory.path() + QStringLiteral("/tmux"));
    // PATH holds just the test's directory, so a lookup of tmux in this environment finds the
    // argument printer and not an installed tmux.
    Environment environment{{"PATH", directory.path().toStdString()}};
    for (const char *session : {"qlk-plain", "it's", "a;b", "$(touch x)"}) {
        SCOPED_TRACE(session);
        const auto line =
            tmuxAttachCommand(std::string("quenlark-0123456789abcdef"), std::string(session), environment);
        ASSERT_TRUE(line);
        // For the session a;b the printer must report =a;b as one word. The equals sign belongs to
        // tmux's exact match and is part of the target, not of the session's name.
        EXPECT_EQ(argvThroughShell(QString::fromStdString(*line), directory.path()),
                  (QStringList{"-L", "quenlark-0123456789abcdef", "attach-session", "-t",
                               QStringLiteral("=") + QString::fromUtf8(session)}));
    }
    // The session $(touch x) uses a relative name, so an evaluated substitution would leave x in
    // the shell's working directory, which is this one.
    EXPECT_FALSE(QFile::exists(directory.path() + QStringLiteral("/x")));
}

TEST(ExternalAgentLaunchCommand, UnsafeFlagsByTool) {
    QTemporaryDir directory;
    AppSettings settings(directory.path() + QStringLiteral("/settings.ini"));
    struct Case {
        const char *name;
        QString line;
        // An empty optional means that the caller made no choice and the stored setting is
        // consulted; the checks after the loop cover that.
        std::optional<bool> unsafe;
        QString expected;
    };
    const QString effort = QStringLiteral(" -c model_reasoning_effort=\"high\"");
    // With the flags off the line comes back byte for byte. With them on it is trimmed, even for a
    // program that gets no flag, while a blank line stays as it is. The program is the first word,
    // compared by its file name, and a flag counts as present only as a whole word: --yolo-mode
    // does not stand for --yolo.
    const Case cases[] = {
        {"off keeps the line untrimmed", "  claude  ", false, "  claude  "},
        {"claude", "claude", true, "claude --dangerously-skip-permissions"},
        {"flag already a word", " claude --dangerously-skip-permissions -p x ", true,
         "claude --dangerously-skip-permissions -p x"},
        {"path to gemini", "/usr/local/bin/gemini", true, "/usr/local/bin/gemini --yolo"},
        {"kimi", "kimi\n", true, "kimi --yolo"},
        {"codex gets the effort then yolo", "codex", true, "codex" + effort + " --yolo"},
        {"codex with its own effort", "codex -c model_reasoning_effort=low", true,
         "codex -c model_reasoning_effort=low --yolo"},
        {"yolo only inside a longer word", "gemini --yolo-mode", true, "gemini --yolo-mode --yolo"},
        {"env prefix is another program", " env A=1 claude ", true, "env A=1 claude"},
        {"another tool", "aider --x", true, "aider --x"},
        {"names compare with case", "Claude", true, "Claude"},
        {"blank line", "   ", true, "   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(externalAgentLaunchCommand(c.line, c.unsafe, settings), c.expected);
    }
    // Without a choice the setting decides.
    EXPECT_EQ(externalAgentLaunchCommand(QStringLiteral("claude"), std::nullopt, settings), QStringLiteral("claude"));
    // The same call gave the bare line just before, with a settings file that had no value for
    // this key. Only the setting changes between the two, so it alone accounts for the added flag.
    settings.setValue(SettingsKey::externalAgentUnsafeFlagsEnabled, true);
    EXPECT_EQ(externalAgentLaunchCommand(QStringLiteral("claude"), std::nullopt, settings),
              QStringLiteral("claude --dangerously-skip-permissions"));
}

TEST(ExistingAgentSessionIds, ReadsTheToolsSessionDirectory) {
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    // Points the lookup of the tool's session directory at an empty home, so sessions of the user
    // running the tests cannot show up in the result.
    qputenv("HOME", home.path().toUtf8());
    const QString sessions = home.path() + QStringLiteral("/.codex/sessions");
    ASSERT_TRUE(QDir().mkpath(sessions));
    // The files stay empty, so the ids can come only from their names. The third has the prefix
    // but no id and the fourth has an id but another prefix; both must be skipped.
    for (const char *name : {"rollout-2026-01-01T10-00-00-0A1B2C3D-0000-4000-8000-000000000001.jsonl",
                             "rollout-2026-01-01T10-00-00-0A1B2C3D-0000-4000-8000-000000000002.jsonl",
                             "rollout-notes.jsonl", "other-0A1B2C3D-0000-4000-8000-000000000003.jsonl"}) {
        QFile file(sessions + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QSet<QString> ids = existingAgentSessionIds(ExternalAgentKind::codex, QStringLiteral("/w"));
    EXPECT_EQ(ids, (QSet<QString>{"0A1B2C3D-0000-4000-8000-000000000001", "0A1B2C3D-0000-4000-8000-000000000002"}));
    // This home has no directory for the other two tools, and a missing directory yields an empty
    // set rather than an error.
    EXPECT_TRUE(existingAgentSessionIds(ExternalAgentKind::gemini, QStringLiteral("/w")).isEmpty());
    EXPECT_TRUE(existingAgentSessionIds(ExternalAgentKind::claude, QStringLiteral("/nowhere")).isEmpty());
    qputenv("HOME", previousHome);
}

TEST(RestoredTmuxSocketName, RecordNameElseTheFoldersName) {
    TerminalWorkspaceRecord record;
    const QString derived = QString::fromStdString(tmuxSocketName("/w"));
    // The backend is decided first: a native terminal has no tmux socket, even when a record is at
    // hand.
    EXPECT_EQ(restoredTmuxSocketName(TerminalBackend::native, &record, "/w"), std::nullopt);
    EXPECT_EQ(restoredTmuxSocketName(TerminalBackend::tmux, nullptr, "/w"), derived);
    // A name of nothing but white space counts as missing, so the folder's name is used. In the
    // next case the blanks around a real name are trimmed off.
    record.tmuxSocketName = QStringLiteral("  \n");
    EXPECT_EQ(restoredTmuxSocketName(TerminalBackend::tmux, &record, "/w"), derived);
    record.tmuxSocketName = QStringLiteral(" mine ");
    EXPECT_EQ(restoredTmuxSocketName(TerminalBackend::tmux, &record, "/w"), QStringLiteral("mine"));
}

TEST(TerminalSessionEnvironment, TerminalTypeShellAndNoTestVariables) {
    // TERM is replaced although it is set, while TERM_PROGRAM is replaced only because it is
    // blank; further down a real value survives. Of the variables with the application's prefix,
    // the two E2E ones go and the other stays.
    Environment base{{"PATH", "/usr/bin"},        {"TERM", "dumb"},           {"QUENLARK_E2E_MODE", "1"},
                     {"QUENLARK_E2E_TOKEN", "x"}, {"QUENLARK_OTHER", "kept"}, {"TERM_PROGRAM", "  "}};
    Environment environment = terminalSessionEnvironment(base, "/bin/sh");
    EXPECT_EQ(environment["TERM"], "xterm-256color");
    EXPECT_EQ(environment["COLORTERM"], "truecolor");
    EXPECT_EQ(environment["SHELL"], "/bin/sh");
    EXPECT_EQ(environment["TERM_PROGRAM"], "Quenlark");
    EXPECT_EQ(environment["QUENLARK_OTHER"], "kept");
    EXPECT_FALSE(environment.contains("QUENLARK_E2E_MODE"));
    EXPECT_FALSE(environment.contains("QUENLARK_E2E_TOKEN"));
    base["TERM_PROGRAM"] = "vscode";
    EXPECT_EQ(terminalSessionEnvironment(base, "/bin/sh")["TERM_PROGRAM"], "vscode");

    // The chosen shell is always one that runs here.
    setStoredDefaultShellPathReader([] { return std::optional<std::string>("/no/such/shell"); });
    const std::string shell = terminalSessionShell();
    // The reader is shared by the whole process, so it is reset before the check, and later tests
    // do not see the path that does not exist.
    setStoredDefaultShellPathReader({});
    // The stored path names no file, so a shell that passes this check must have come from a
    // fallback.
    EXPECT_TRUE(isExecutableFile(shell)) << shell;
}

// Seeds a surface's attachment state from its earlier state, its session id and whether it is
// being restored, and checks which of these wins.
TEST(SurfaceSessionHelpers, SeededAttachmentStates) {
    using S = NativeTerminalAttachmentState;
    struct Case {
        const char *name;
        bool restoring;
        std::optional<S> current;
        std::optional<QString> sessionId;
        std::optional<S> expected;
    };
    const S gone = S::unavailable(QStringLiteral("Saved terminal session is no longer available."));
    // On restoring, a saved session has yet to be confirmed, so even ready goes back to pending.
    // The exception is unavailable without an id: nothing is left to ask for, and the state keeps
    // its message. For a new surface the earlier state is ignored, and having an id decides
    // between ready and pending.
    const Case cases[] = {
        {"restoring ready", true, S::ready(), "s", S::pending()},
        {"restoring absent", true, std::nullopt, std::nullopt, S::pending()},
        {"restoring unavailable with id", true, gone, "s", S::pending()},
        {"restoring unavailable without id keeps the message", true, gone, std::nullopt, gone},
        {"restoring unavailable without message", true, S::unavailable(), std::nullopt, S::unavailable()},
        {"new with id", false, S::unavailable(), "s", S::ready()},
        {"new without id", false, S::ready(), std::nullopt, S::pending()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceSurface surface = terminal(TerminalBackend::native);
        surface.nativeAttachmentState = c.current;
        surface.sessionId = c.sessionId;
        EXPECT_EQ(seededNativeAttachmentState(surface, c.restoring), c.expected);
    }
    WorkspaceSurface tmux = terminal(TerminalBackend::tmux);
    tmux.sessionId = QStringLiteral("s");
    EXPECT_EQ(seededNativeAttachmentState(tmux, false), std::nullopt);
    WorkspaceSurface browser = terminal(TerminalBackend::native);
    // The backend is still native here, so the kind alone must be enough to rule out an attachment
    // state.
    browser.kind = WorkspaceSurfaceKind::browser;
    EXPECT_EQ(seededNativeAttachmentState(browser, true), std::nullopt);
}

TEST(SurfaceSessionHelpers, TmuxSetupArguments) {
    const WorkspaceSurface s = terminal(TerminalBackend::tmux);
    const std::string session = tmuxSessionName(s.id.text().toStdString());
    // The session name follows from the surface's id, in lower case behind a fixed prefix, so the
    // same surface leads to the same session again.
    EXPECT_EQ(session, "qlk-" + s.id.text().toLower().toStdString());
    struct Case {
        const char *name;
        std::optional<QString> workingDirectory;
        std::optional<QString> defaultDirectory;
        std::optional<QString> command;
        std::vector<std::string> tail; // after "-L", socket, "new-session", "-d", "-s", session
    };
    // The directory is the surface's own, else the workspace's, else there is no -c at all. The
    // command, when not empty, is one last argument, which tmux hands to a shell, so its quotes
    // and semicolon stay unsplit.
    const Case cases[] = {
        {"no directory anywhere", std::nullopt, std::nullopt, std::nullopt, {}},
        {"workspace directory", std::nullopt, "/w", std::nullopt, {"-c", "/w"}},
        {"surface directory wins", "/s", "/w", std::nullopt, {"-c", "/s"}},
        {"empty command adds nothing", std::nullopt, std::nullopt, "", {}},
        {"command of several words is one argument",
         "/s",
         std::nullopt,
         "htop -d 'x y'; echo",
         {"-c", "/s", "htop -d 'x y'; echo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy keeps the id of s, so the session name worked out above holds for each case.
        WorkspaceSurface surface = s;
        surface.terminalWorkingDirectory = c.workingDirectory;
        surface.terminalCommand = c.command;
        const auto setup = tmuxSessionSetup(surface, c.defaultDirectory);
        ASSERT_TRUE(setup);
        // Without names of its own the socket comes from the workspace's folder ("" without one).
        std::vector<std::string> expected{
            "-L",   tmuxSocketName(c.defaultDirectory.value_or(QString()).toStdString()), "new-session", "-d", "-s",
            session};
        // In the case with /s and /w, the tail has -c /s while the socket name still derives from
        // /w: a surface's own directory does not move it to another server.
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(setup->arguments(), expected);
    }
    // Names stored on the surface take precedence over those derived from the folder and the id.
    WorkspaceSurface named = s;
    named.tmuxSocketName = QStringLiteral("own-socket");
    named.tmuxSessionName = QStringLiteral("own-session");
    EXPECT_EQ(tmuxSessionSetup(named, QStringLiteral("/w"))->socketName, "own-socket");
    EXPECT_EQ(tmuxSessionSetup(named, QStringLiteral("/w"))->sessionName, "own-session");
    EXPECT_EQ(tmuxSessionSetup(terminal(TerminalBackend::native), QStringLiteral("/w")), std::nullopt);
}

// Creates sessions twice over, fills in a missing one and kills them by name, checking tmux's own
// answer and the log after the steps.
TEST(SurfaceSessionHelpers, RealTmuxSetupProbeAndKill) {
    // Comes first so that TMUX_TMPDIR is in place before the first server starts.
    PrivateTmux tmux;
    auto sink = std::make_shared<RecordingSystemLogSink>();
    const auto previousSink = SystemLog::sink();
    SystemLog::setSink(sink);
    // Derived from the same directory that is given to tmuxSessionSetup below, so both arrive at
    // the same server. Registering it before a session exists means that the server is also killed
    // when an assertion ends the test early.
    const std::string socket = tmuxSocketName(tmux.directory().toStdString());
    tmux.use(socket);

    WorkspaceSurface first = terminal(TerminalBackend::tmux);
    first.terminalWorkingDirectory = tmux.directory();
    // tmux closes a session when its command exits. The long sleep keeps it alive for the checks,
    // so a session that is missing was ended by the code under test.
    first.terminalCommand = QStringLiteral("sleep 300");
    const auto setup = tmuxSessionSetup(first, tmux.directory());
    ASSERT_TRUE(setup);
    runTmuxSessionSetup(*setup, tmuxSetupEnvironment());
    EXPECT_TRUE(tmux.hasSession(socket, setup->sessionName));
    EXPECT_EQ(warningsFor(*sink, setup->sessionName), 0);
    // The server's socket lies in the test's directory.
    EXPECT_TRUE(QDir(tmux.directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 0);
    // A second creation is refused by tmux and logged; the session stays.
    runTmuxSessionSetup(*setup, tmuxSetupEnvironment());
    // The count goes from 0 to 1, which is the refused duplicate.
    EXPECT_EQ(warningsFor(*sink, setup->sessionName), 1);
    EXPECT_TRUE(tmux.hasSession(socket, setup->sessionName));

    // For a live workspace: only the missing session is created, nothing is logged.
    WorkspaceSurface second = terminal(TerminalBackend::tmux);
    second.terminalCommand = QStringLiteral("sleep 300");
    const auto secondSetup = tmuxSessionSetup(second, tmux.directory());
    ASSERT_TRUE(secondSetup);
    // The first session already exists. Had it been created again, tmux would have refused it and
    // its warnings would rise from 1 to 2, so the unchanged count below shows that it was skipped.
    QFuture<void> done = createMissingTmuxSessions({*setup, *secondSetup});
    done.waitForFinished();
    EXPECT_TRUE(tmux.hasSession(socket, secondSetup->sessionName));
    EXPECT_EQ(warningsFor(*sink, setup->sessionName), 1);
    EXPECT_EQ(warningsFor(*sink, secondSetup->sessionName), 0);

    // Ending the tab: every terminal surface with both names, whatever its backend.
    first.tmuxSocketName = QString::fromStdString(socket);
    first.tmuxSessionName = QString::fromStdString(setup->sessionName);
    second.tmuxSocketName = first.tmuxSocketName;
    second.tmuxSessionName = QString::fromStdString(secondSetup->sessionName);
    // This session really runs in tmux, but its surface now says native. It must still be killed,
    // since the two names decide and not the backend.
    second.terminalBackend = TerminalBackend::native;
    WorkspaceSurface browser;
    browser.kind = WorkspaceSurfaceKind::browser;
    killTmuxSessions({first, browser, second});
    EXPECT_FALSE(tmux.hasSession(socket, setup->sessionName));
    EXPECT_FALSE(tmux.hasSession(socket, secondSetup->sessionName));
    SystemLog::setSink(previousSink);
}

TEST(TerminateNativeSessions, EndsNativeSessionsWithoutStartingADaemon) {
    const testsupport::SocketDirectory sockets;
    const std::string &directory = sockets.path();
    const std::string socket = sockets.socket();
    // The variable is set before the application's controller is made further down, because that
    // one is given no socket path of its own.
    const QByteArray previousSocket = qgetenv("QUENLARK_SESSION_SOCKET");
    qputenv("QUENLARK_SESSION_SOCKET", QByteArray::fromStdString(socket));
    SessionController controller(testsupport::daemonOptions(socket));
    // The daemon is started by this controller, so that the other one can be held to a count of
    // zero at the end.
    ASSERT_TRUE(QCoro::waitFor(controller.ensureDaemonRunning()).has_value());
    // Declared after the controller it refers to, and so destroyed before it, also when an
    // assertion leaves the test early.
    const testsupport::DaemonShutdown stopDaemon(controller);
    SessionController::CreateOptions create;
    create.shell = "/bin/sh";
    create.cwd = directory;
    const auto one = QCoro::waitFor(controller.create(create));
    const auto two = QCoro::waitFor(controller.create(create));
    ASSERT_TRUE(one.has_value() && two.has_value());

    WorkspaceSurface native = terminal(TerminalBackend::native);
    native.sessionId = QString::fromStdString(one->id);
    // This surface and the browser both carry the second session's id. If either the backend or
    // the kind were not looked at, the second session would be ended too.
    WorkspaceSurface tmuxBacked = terminal(TerminalBackend::tmux);
    tmuxBacked.sessionId = QString::fromStdString(two->id);
    WorkspaceSurface browser = native;
    browser.kind = WorkspaceSurfaceKind::browser;
    browser.sessionId = QString::fromStdString(two->id);
    // The application's client finds the daemon through the environment.
    SessionController application;
    terminateNativeSessions(application, {tmuxBacked, native, browser, terminal(TerminalBackend::native)});
    // The call above does not report when a session has ended, so the daemon is asked again and
    // again until it no longer knows the id.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QCoro::waitFor(controller.info(one->id)).has_value(); }, 20000));
    // The second session still answers, although two of the surfaces passed in named it.
    EXPECT_TRUE(QCoro::waitFor(controller.info(two->id)).has_value());

    // With no daemon running, ending a session starts none.
    QCoro::waitFor(controller.requestVoid("daemon.shutdown", nlohmann::json::object()));
    // The shutdown is complete only once the socket file is gone. Going on earlier could let the
    // next terminate reach the old daemon, and the check for a missing socket would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(socket); }, 20000));
    terminateDaemonSession(application, QStringLiteral("gone"));
    // The controller runs its requests in order: once this one is answered,
    // the terminate before it has been handled.
    QCoro::waitFor(application.requestVoid("daemon.ping", nlohmann::json::object()));
    // A newly started daemon would have brought the socket file back. The counter below checks the
    // same from the client's side.
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(application.daemonsStarted(), 0);
    qputenv("QUENLARK_SESSION_SOCKET", previousSocket);
    std::filesystem::remove_all(directory);
}
