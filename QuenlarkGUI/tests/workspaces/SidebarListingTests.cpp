// The sidebar's values: the folder tree (filing, paths, name order, row
// order), relative ages and date groups, run-tab titles and previews, the rows
// of run and terminal tabs, the query filter and the "Runs" folder.
#include "workspaces/SidebarListing.h"
#include "workspaces/SidebarWorkspace.h"

#include <QSet>
#include <gtest/gtest.h>

namespace sidebarlistingtests {

using namespace Quenlark;
using namespace std::chrono_literals;

namespace {

TimePointMs at(std::int64_t ms) { return TimePointMs(std::chrono::milliseconds(ms)); }

SidebarWorkspace row(const QString &id, std::optional<QString> folder, std::int64_t sortMs = 0, bool pinned = false) {
    SidebarWorkspace r;
    r.id = id;
    r.terminalId = id;
    r.folderPath = std::move(folder);
    r.sortDate = at(sortMs);
    r.isPinned = pinned;
    return r;
}

// "name(path)[rows]{children}" for a compact comparison of a whole tree.
QString outline(const std::vector<SidebarWorkspaceFolder> &folders) {
    QStringList parts;
    for (const auto &folder : folders) {
        QStringList rows;
        for (const auto &r : folder.workspaces)
            rows << r.id;
        EXPECT_EQ(folder.id, folder.path);
        parts << folder.name + "(" + folder.path + ")[" + rows.join(',') + "]" +
                     (folder.folders.empty() ? QString() : "{" + outline(folder.folders) + "}");
    }
    return parts.join(' ');
}

} // namespace

TEST(SidebarTree, FilesRowsUnderTheirFolders) {
    struct Case {
        const char *name;
        std::vector<SidebarWorkspace> rows;
        QString expected;
    };
    SidebarWorkspace noFolder = row("r", std::nullopt);
    SidebarWorkspace byWorkingDirectory = row("w", std::nullopt);
    byWorkingDirectory.workingDirectory = "/w/proj/wd";
    const Case cases[] = {
        {"row in the root itself", {row("a", "/w/proj")}, "proj(/w/proj)[a]"},
        {"deeper row first, then its parent's row",
         {row("deep", "/w/proj/a/b"), row("mid", "/w/proj/a")},
         "a(/w/proj/a)[mid]{b(/w/proj/a/b)[deep]}"},
        {"no folder path or working directory: the root's folder", {noFolder}, "proj(/w/proj)[r]"},
        {"working directory when there is no folder path", {byWorkingDirectory}, "wd(/w/proj/wd)[w]"},
        {"under home: ~ with paths built below the root",
         {row("x", "/Users/u/src/x")},
         "~(/w/proj/~)[]{src(/w/proj/~/src)[]{x(/Users/u/src/x)[x]}}"},
        {"outside root and home", {row("t", "/opt/tools")}, "opt(/w/proj/opt)[]{tools(/opt/tools)[t]}"},
        {"standardised before filing", {row("s", "/w/proj/./a/"), row("t", "/w/proj//a")}, "a(/w/proj/a)[s,t]"},
        {"tilde expands to home", {row("h", "~/src")}, "~(/w/proj/~)[]{src(/Users/u/src)[h]}"},
        {"folders by name, digits by value",
         {row("1", "/w/proj/item10"), row("2", "/w/proj/Item2"), row("3", "/w/proj/item1")},
         "item1(/w/proj/item1)[3] Item2(/w/proj/Item2)[2] item10(/w/proj/item10)[1]"},
        {"empty input", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(SidebarWorkspaceTreeBuilder::build(c.rows, "/w/proj", "/Users/u")), c.expected);
    }
}

TEST(SidebarTree, RowsArePinnedFirstThenNewestAndStable) {
    const std::vector<SidebarWorkspace> rows{row("old-pinned", "/w/p", 100, true), row("new", "/w/p", 300),
                                             row("tie-a", "/w/p", 200), row("tie-b", "/w/p", 200)};
    const auto folders = SidebarWorkspaceTreeBuilder::build(rows, "/w/p", "/home/u");
    ASSERT_EQ(folders.size(), 1u);
    QStringList ids;
    for (const auto &r : folders[0].workspaces)
        ids << r.id;
    EXPECT_EQ(ids, (QStringList{"old-pinned", "new", "tie-a", "tie-b"}));
    EXPECT_EQ(SidebarWorkspaceTreeBuilder::build(rows, "/w/p", "/home/u"), folders);
    EXPECT_EQ(qHash(SidebarWorkspaceTreeBuilder::build(rows, "/w/p", "/home/u")[0]), qHash(folders[0]));
}

TEST(SidebarTree, FolderComponentsAndStandardPaths) {
    EXPECT_EQ(SidebarWorkspaceTreeBuilder::folderComponents("/", "/", "/home/u"), QStringList{"/"});
    EXPECT_EQ(SidebarWorkspaceTreeBuilder::folderComponents("/a/b", "/", "/home/u"), (QStringList{"a", "b"}));
    EXPECT_EQ(SidebarWorkspaceTreeBuilder::folderComponents("/home/u/x", "/w", "/home/u/"), (QStringList{"~", "x"}));
    const std::pair<QString, QString> paths[] = {
        {"/a/./b/../c/", "/a/c"}, {"/../x", "/x"}, {"~", "/home/u"}, {"rel/../x", "rel/../x"}, {"/", "/"},
    };
    for (const auto &[input, expected] : paths)
        EXPECT_EQ(standardizedPath(input, "/home/u"), expected) << input.toStdString();
}

TEST(SidebarListing, RelativeAges) {
    const std::pair<std::int64_t, const char *> cases[] = {
        {-5000, "just now"}, {59900, "just now"},   {60000, "1m ago"},    {3599000, "59m ago"},
        {3600000, "1h ago"}, {86399000, "23h ago"}, {86400000, "1d ago"}, {10 * 86400000LL, "10d ago"},
    };
    const TimePointMs now = at(1'700'000'000'000);
    for (const auto &[elapsed, expected] : cases)
        EXPECT_EQ(relativeAgeText(now - std::chrono::milliseconds(elapsed), now), expected) << elapsed;
}

TEST(SidebarListing, DateGroupsFollowTheLocalCalendar) {
    const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0));
    const TimePointMs now = at(noon.toMSecsSinceEpoch());
    const auto ms = [](const QDateTime &time) { return at(time.toMSecsSinceEpoch()); };
    EXPECT_EQ(sidebarDateGroup(ms(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 1))), now), "Today");
    EXPECT_EQ(sidebarDateGroup(ms(QDateTime(QDate(2026, 3, 9), QTime(23, 59))), now), "Yesterday");
    EXPECT_EQ(sidebarDateGroup(ms(QDateTime(QDate(2026, 3, 8), QTime(23, 59))), now), "Older");
    EXPECT_EQ(sidebarDateGroup(ms(QDateTime(QDate(2026, 3, 11), QTime(9, 0))), now), "Older");
}

TEST(SidebarListing, RunTitlesAndPreviews) {
    EXPECT_EQ(runTabTitle(QString("  "), "0123456789abcdef"), "Run 01234567");
    EXPECT_EQ(runTabTitle(std::nullopt, "abcde"), "Run abcde");
    EXPECT_EQ(runTabTitle(QString(" deploy \n"), "abcde"), "deploy");

    RunSummary run;
    run.runId = "r1";
    run.status = RunStatus::running;
    EXPECT_EQ(runTabPreview(run, 0), "RUNNING");
    run.status = RunStatus::waitingTimer;
    run.startedAtMs = 1000;
    run.finishedAtMs = 6000;
    EXPECT_EQ(runTabPreview(run, 10000), "WAITING - " + QString::fromStdString(run.elapsedLabel(10000)));

    for (RunStatus status : RunStatuses::allCases) {
        const bool active = status == RunStatus::running || status == RunStatus::waitingApproval ||
                            status == RunStatus::waitingEvent || status == RunStatus::waitingTimer;
        EXPECT_EQ(runStatusOpensTab(status), active) << RunStatuses::rawValue(status);
    }
}

TEST(SidebarListing, RowsOfRunAndTerminalTabs) {
    const TimePointMs now = at(1'700'000'000'000);
    const RunWorkspace run{"run-1", "Deploy", "RUNNING", now - 120s, now - 120s};
    const SidebarWorkspace runRow = sidebarRunRow(run, now);
    EXPECT_EQ(runRow.id, "run:run-1");
    EXPECT_EQ(runRow.kind, SidebarWorkspaceKind::run);
    EXPECT_EQ(runRow.runId, QString("run-1"));
    EXPECT_EQ(runRow.terminalId, std::nullopt);
    EXPECT_EQ(runRow.timestamp, "2m ago");
    EXPECT_EQ(runRow.sortDate, run.createdAt);
    EXPECT_FALSE(runRow.isPinned);

    SidebarTerminalFacts facts{"T1",  "Shell", "zsh",  now - 7200s,  now - 30 * 86400s,
                               true,  true,    "/w/a", std::nullopt, ExternalAgentKind::codex,
                               "sess"};
    SidebarWorkspace terminal = sidebarTerminalRow(facts, now);
    EXPECT_EQ(terminal.id, "terminal:T1");
    EXPECT_EQ(terminal.group, "Pinned");
    EXPECT_EQ(terminal.timestamp, "2h ago");
    EXPECT_EQ(terminal.sessionIdentifier, QString("T1"));
    EXPECT_EQ(terminal.folderPath, QString("/w/a"));
    EXPECT_EQ(terminal.workingDirectory, QString("/w/a"));
    EXPECT_TRUE(terminal.isUnread);
    EXPECT_EQ(terminal.agentKind, ExternalAgentKind::codex);
    facts.tmuxSessionName = "qlk-t1";
    facts.isPinned = false;
    terminal = sidebarTerminalRow(facts, now);
    EXPECT_EQ(terminal.sessionIdentifier, QString("qlk-t1"));
    EXPECT_EQ(terminal.group, "Older");
}

TEST(SidebarListing, QueryFilterAndOrder) {
    const TimePointMs now = at(1'700'000'000'000);
    std::vector<SidebarWorkspace> rows{
        sidebarRunRow({"abc-run", "Build", "RUNNING", now, now - 10s}, now),
        sidebarTerminalRow({"T-today", "Today shell", "", now, now, false, false, {}, {}, {}, {}}, now),
        sidebarTerminalRow({"T-pinned", "Old", "x", now, now - 7 * 86400s, true, false, {}, {}, {}, {}}, now),
    };
    const auto ids = [](const std::vector<SidebarWorkspace> &list) {
        QStringList out;
        for (const auto &r : list)
            out << r.id;
        return out;
    };
    EXPECT_EQ(ids(filterSidebarRows(rows, "   ")),
              (QStringList{"terminal:T-pinned", "terminal:T-today", "run:abc-run"}));
    EXPECT_EQ(ids(filterSidebarRows(rows, "ABC")), QStringList{"run:abc-run"});
    EXPECT_EQ(ids(filterSidebarRows(rows, " t-TODAY ")), QStringList{"terminal:T-today"});
    EXPECT_EQ(ids(filterSidebarRows(rows, "RUNNING")), QStringList{"run:abc-run"});
    EXPECT_TRUE(filterSidebarRows(rows, "nothing like it").empty());
}

TEST(SidebarListing, RunsFolderComesFirst) {
    const TimePointMs now = at(1'700'000'000'000);
    const SidebarWorkspace runRow = sidebarRunRow({"r", "R", "p", now, now}, now);
    SidebarWorkspace terminal =
        sidebarTerminalRow({"T", "t", "", now, now, false, false, QString("/w/p"), {}, {}, {}}, now);

    auto folders = sidebarFolderList({runRow, terminal}, "/w/p", "/home/u");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].id, "runs");
    EXPECT_EQ(folders[0].name, "Runs");
    EXPECT_EQ(folders[0].path, "runs");
    EXPECT_EQ(folders[0].workspaces, std::vector<SidebarWorkspace>{runRow});
    EXPECT_EQ(folders[1].name, "p");

    EXPECT_EQ(sidebarFolderList({terminal}, "/w/p", "/home/u").size(), 1u);
    folders = sidebarFolderList({runRow}, "/w/p", "/home/u");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].id, "runs");
}

TEST(SidebarWorkspaceValues, EqualityAndHashCoverEveryField) {
    SidebarWorkspace a = row("x", "/p");
    SidebarWorkspace b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.isUnread = true;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    b = a;
    b.agentKind = ExternalAgentKind::claude;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}

} // namespace sidebarlistingtests
