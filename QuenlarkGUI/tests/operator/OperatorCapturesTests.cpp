// The capture texts: the snapshot by table (tabs, the shown workspace's
// surfaces), the screenshot file name, the surface a terminal capture reads
// and the message its outcome becomes.

#include "operator/OperatorCaptures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

TerminalWorkspaceRecord tab(const QString &title, std::optional<QString> command, std::optional<QString> directory) {
    TerminalWorkspaceRecord record;
    record.title = title;
    record.command = std::move(command);
    record.workingDirectory = std::move(directory);
    return record;
}

WorkspaceSurface surface(WorkspaceSurfaceKind kind, const QString &title) {
    WorkspaceSurface made;
    made.id = SurfaceID();
    made.kind = kind;
    made.title = title;
    return made;
}

WorkspaceSurface tmuxTerminal(const QString &title, const QString &socket, const QString &session) {
    WorkspaceSurface made = surface(WorkspaceSurfaceKind::terminal, title);
    made.tmuxSocketName = socket;
    made.tmuxSessionName = session;
    return made;
}

QStringList lines(const QString &text) { return text.split(QLatin1Char('\n')); }

qsizetype countStarting(const QStringList &list, const QString &prefix) {
    return std::count_if(list.begin(), list.end(), [&](const QString &line) { return line.startsWith(prefix); });
}

} // namespace

TEST(OperatorSnapshot, HeaderLinesAndOneTerminal) {
    OperatorStateInput input{QStringLiteral("Runs"), true, true, 0, {tab("zsh", std::nullopt, "/Users/dev/project")}};
    EXPECT_EQ(operatorSnapshotText(input), "Route: Runs\nQuenlark CLI: available\nQuenlark server: connected\n"
                                           "Runs: 0\nTerminals: 1\nTerminal zsh: shell @ /Users/dev/project");
    input = {QStringLiteral("Home"), false, false, 3, {}};
    EXPECT_EQ(operatorSnapshotText(input),
              "Route: Home\nQuenlark CLI: missing\nQuenlark server: offline\nRuns: 3\nTerminals: 0");
    EXPECT_EQ(lines(operatorSnapshotText(input)).size(), 5);
}

TEST(OperatorSnapshot, ListsAtMostFourTabsAndSixSurfaces) {
    OperatorStateInput input{QStringLiteral("Terminal"), true, false, 1, {}};
    for (int i = 0; i < 6; ++i)
        input.terminalTabs.push_back(tab(QStringLiteral("t%1").arg(i), QStringLiteral("htop"), std::nullopt));
    QStringList text = lines(operatorSnapshotText(input));
    EXPECT_EQ(text.size(), 9);
    EXPECT_EQ(countStarting(text, "Terminal "), 4);
    EXPECT_EQ(text.last(), "Terminal t3: htop @ -");
    EXPECT_EQ(countStarting(text, "Workspace surfaces: "), 0);

    QList<WorkspaceSurface> surfaces;
    for (int i = 0; i < 7; ++i)
        surfaces << surface(WorkspaceSurfaceKind::terminal, QStringLiteral("s%1").arg(i));
    WorkspaceSurface browser = surface(WorkspaceSurfaceKind::browser, QStringLiteral("Docs"));
    surfaces.insert(1, browser);
    input.shownSurfaces = surfaces;
    text = lines(operatorSnapshotText(input));
    EXPECT_TRUE(text.contains("Workspace surfaces: 8"));
    EXPECT_EQ(countStarting(text, "Surface "), 6);
    EXPECT_TRUE(text.contains("Surface " + surfaces[0].id.text() + ": terminal s0"));
    // A browser without an address ends in its title and one space.
    EXPECT_TRUE(text.contains("Surface " + browser.id.text() + ": browser Docs "));
    EXPECT_EQ(browser.id.text(), browser.id.text().toUpper());
}

TEST(OperatorSnapshot, MarkdownAndBrowserAddresses) {
    WorkspaceSurface page = surface(WorkspaceSurfaceKind::browser, QStringLiteral("Site"));
    page.browserURLString = QStringLiteral("https://example.test/");
    WorkspaceSurface notes = surface(WorkspaceSurfaceKind::markdown, QStringLiteral("Notes"));
    notes.markdownFilePath = QStringLiteral("/w/README.md");
    OperatorStateInput input{QStringLiteral("Terminal"), true, true, 0, {}, QList<WorkspaceSurface>{page, notes}};
    const QStringList text = lines(operatorSnapshotText(input));
    EXPECT_EQ(text.at(text.size() - 2), "Surface " + page.id.text() + ": browser Site https://example.test/");
    EXPECT_EQ(text.last(), "Surface " + notes.id.text() + ": markdown Notes /w/README.md");
}

TEST(OperatorLaunch, FolderComesFromTheFirstTabOrTheClient) {
    EXPECT_EQ(operatorLaunchDirectory({}, "/work/app"), "/work/app");
    EXPECT_EQ(
        operatorLaunchDirectory({tab("a", std::nullopt, "/srv/a"), tab("b", std::nullopt, "/srv/b")}, "/work/app"),
        "/srv/a");
    // The first tab has none: the client's, never a later tab's.
    EXPECT_EQ(operatorLaunchDirectory({tab("a", "htop", std::nullopt), tab("b", std::nullopt, "/srv/b")}, "/work/app"),
              "/work/app");
}

TEST(OperatorScreenshot, FileNameCarriesUtcTimeAndUuidPrefix) {
    const QDateTime at(QDate(2026, 12, 15), QTime(17, 5, 9), Qt::UTC);
    const QUuid uuid(QStringLiteral("3F9A0C1E-1111-2222-3333-444455556666"));
    EXPECT_EQ(screenshotFileName(at, uuid), "quenlark-gui-screenshot-2026-12-15T17-05-09Z-3f9a0c1e.png");
    // Local times are written in UTC; two names of one second differ by their UUID.
    const QDateTime local = at.toOffsetFromUtc(3600);
    EXPECT_EQ(screenshotFileName(local, uuid), screenshotFileName(at, uuid));
    const QString a = screenshotFileName(at, QUuid::createUuid());
    const QString b = screenshotFileName(at, QUuid::createUuid());
    EXPECT_NE(a, b);
    EXPECT_TRUE(
        QRegularExpression("^quenlark-gui-screenshot-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ-[0-9a-f]{8}\\.png$")
            .match(a)
            .hasMatch());
}

TEST(OperatorTerminalCapture, ChoosesTheSurfaceByTable) {
    const WorkspaceSurface first = tmuxTerminal("one", "sock-a", "sess-a");
    const WorkspaceSurface second = tmuxTerminal("two", "sock-b", "sess-b");
    const WorkspaceSurface browser = surface(WorkspaceSurfaceKind::browser, "web");
    const WorkspaceSurface plain = surface(WorkspaceSurfaceKind::terminal, "plain");
    const auto hash = [](const QList<WorkspaceSurface> &list) {
        QHash<SurfaceID, WorkspaceSurface> map;
        for (const auto &s : list)
            map.insert(s.id, s);
        return map;
    };
    const QString none = QString::fromLatin1(OperatorTexts::noTmuxSurface);
    struct Case {
        const char *name;
        std::optional<SurfaceID> focused;
        QList<WorkspaceSurface> ordered;
        std::expected<TerminalCaptureTarget, QString> expected;
    };
    const std::vector<Case> cases = {
        {"focused terminal", second.id, {first, second}, TerminalCaptureTarget{"sock-b", "sess-b"}},
        {"no focus: first terminal", std::nullopt, {browser, first, second}, TerminalCaptureTarget{"sock-a", "sess-a"}},
        {"focused browser: first terminal", browser.id, {browser, second}, TerminalCaptureTarget{"sock-b", "sess-b"}},
        {"focused terminal without tmux", plain.id, {plain, first}, std::unexpected(none)},
        {"first terminal without tmux", std::nullopt, {plain, first}, std::unexpected(none)},
        {"no terminal", std::nullopt, {browser}, std::unexpected(none)},
        {"nothing", std::nullopt, {}, std::unexpected(none)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminalCaptureTarget(c.focused, hash(c.ordered), c.ordered), c.expected) << c.name;
}

TEST(OperatorTerminalCapture, OutcomeMessagesByTable) {
    using Result = std::expected<std::string, TmuxControllerError>;
    struct Case {
        Result result;
        OperatorMessageText expected;
    };
    const std::vector<Case> cases = {
        {Result("\n  $ make\nok  \n\n"), {OperatorMessageRole::agent, "$ make\nok"}},
        {Result(" \n\n \n"), {OperatorMessageRole::agent, "Focused terminal is empty."}},
        {Result(""), {OperatorMessageRole::agent, "Focused terminal is empty."}},
        {std::unexpected(TmuxControllerError::tmuxUnavailable()),
         {OperatorMessageRole::system, "Terminal capture failed: tmux is not available."}},
        {std::unexpected(TmuxControllerError::commandFailed("can't find session: x")),
         {OperatorMessageRole::system, "Terminal capture failed: can't find session: x"}},
        {std::unexpected(TmuxControllerError::commandFailed("")),
         {OperatorMessageRole::system, "Terminal capture failed: tmux command failed."}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminalCaptureMessage(c.result), c.expected) << c.expected.text.toStdString();
}
