// The shell's rules without a window: hex colours, the start-up folder,
// recents, open requests, navigation history, destinations, the version
// warning rule, the window rescue and the icon table.
#include "commands/NavDestination.h"
#include "launch/ApplicationLibrary.h"
#include "launch/SceneRenderer.h"
#include "launch/StartupPaths.h"
#include "shell/NavigationHistory.h"
#include "shell/VersionWarning.h"
#include "shell/WindowRescue.h"
#include "shell/WorkspaceRecents.h"
#include "theme/HexColor.h"
#include "theme/SymbolCatalog.h"
#include "theme/ThemePalette.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quenlark;

// The parser has no error result: five digits, a letter outside the hex range and a second hash
// all end as opaque black, so a caller cannot tell a bad text from a real black.
TEST(HexColor, ParsesTheThreeFormsAndRejectsTheRest) {
    struct Case {
        const char16_t *text;
        QColor expected;
    };
    const QColor black = QColor::fromRgb(0, 0, 0);
    // Surrounding white space, letter case and the leading hash make no difference, and three
    // digits are doubled, so FFF is FFFFFF. Eight digits read as alpha, red, green, blue:
    // #80FF0000 is red with alpha 0x80, and #FF000080 is an opaque dark blue. With alpha read
    // last, the second would be half-transparent red, so the two rows together fix the order.
    const std::vector<Case> cases{
        {u"#4C8DFF", QColor::fromRgb(0x4C, 0x8D, 0xFF)},
        {u"4C8DFF", QColor::fromRgb(0x4C, 0x8D, 0xFF)},
        {u"  #4c8dff\n", QColor::fromRgb(0x4C, 0x8D, 0xFF)},
        {u"#FFF", QColor::fromRgb(255, 255, 255)},
        {u"#80FF0000", QColor::fromRgb(255, 0, 0, 0x80)},
        {u"#FF000080", QColor::fromRgb(0, 0, 0x80, 255)},
        {u"#12345", black},
        {u"#12G456", black},
        {u"", black},
        {u"##FFFFFF", black},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colorFromHex(c.text), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(ThemePalette, AliasesAndOpacities) {
    const ThemePalette &t = ThemePalette::shared();
    // The palette's 42 members in their order, then the five colours that
    // views had written out themselves.
    const auto members = t.members();
    // An assertion, because the next lines index into the list: 42 palette members end at index 41
    // and the five added colours start at index 42, 47 in all.
    ASSERT_EQ(members.size(), 47u);
    EXPECT_EQ(members[41].first, QStringLiteral("syntaxHeading"));
    EXPECT_EQ(members[42].first, QStringLiteral("textOnFill"));
    EXPECT_EQ(t.sidebarBackground, t.base);
    EXPECT_EQ(t.panelBackground, t.surface1);
    EXPECT_EQ(t.diffRemovedText, t.danger);
    // rgb() leaves the alpha out, so the selected row compares equal to the accent colour although
    // it is drawn at 12 percent opacity; the next line checks the alpha by itself.
    EXPECT_EQ(t.rowSelected.rgb(), t.accent.rgb());
    // The tolerance leaves room for alpha rounded to eight bits: 0.12 becomes 31/255, about
    // 0.1216, and 0.45 becomes 115/255, about 0.451.
    EXPECT_NEAR(t.rowSelected.alphaF(), 0.12, 0.005);
    EXPECT_NEAR(t.textTertiary.alphaF(), 0.45, 0.005);
}

TEST(StartupWorkspacePath, ArgumentsAndEnvironment) {
    const QString home = QDir::homePath();
    struct Case {
        QStringList arguments;
        StartupEnvironment environment;
        std::optional<QString> expected;
    };
    // A dash argument takes the next one with it: "-NSFlag" swallows "value" and leaves
    // "/work/project". Without that rule "value" would be the answer, since the "relative/dir" row
    // shows that relative paths are taken as they stand. A bare YES or NO is skipped too, a
    // leading tilde becomes the home folder, and the environment variable wins over the argument
    // "/a".
    const std::vector<Case> cases{
        {{"app", "-NSFlag", "value", "/work/project"}, {}, "/work/project"},
        {{"app", "YES", "~/code"}, {}, home + "/code"},
        {{"app", "NO", "~"}, {}, home},
        {{"app", "-lonely"}, {}, std::nullopt},
        {{"app"}, {}, std::nullopt},
        {{"app", "relative/dir"}, {}, "relative/dir"},
        {{"app", "/a"}, {{"QUENLARK_OPEN_WORKSPACE", "~/env"}}, home + "/env"},
        {{"app", "/a"}, {{"QUENLARK_OPEN_WORKSPACE", ""}}, "/a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(startupWorkspacePath(c.arguments, c.environment), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(RecentWorkspaces, RecordMovesToFrontAndCaps) {
    RecentWorkspaces recents;
    // The last argument is the time of opening, which ends up as the entry's third member.
    recordRecentWorkspace(recents, "/w/a", 1);
    recordRecentWorkspace(recents, "/w/b", 2);
    recordRecentWorkspace(recents, "/w/a", 3);
    ASSERT_EQ(recents.size(), 2u);
    // Recording a known path again moves its entry to the front and renews its time from 1 to 3,
    // so the list stays at two entries instead of holding "/w/a" twice.
    EXPECT_EQ(recents[0], (RecentWorkspace{"/w/a", "a", 3}));
    EXPECT_EQ(recents[1].path, "/w/b");
    // A trailing separator makes another entry; the root is named "/".
    recordRecentWorkspace(recents, "/w/b/", 4);
    recordRecentWorkspace(recents, "/", 5);
    // From the front the list now holds "/", "/w/b/", "/w/a" and "/w/b". Paths are compared as
    // text, yet the display name of "/w/b/" still comes out as "b".
    EXPECT_EQ(recents.size(), 4u);
    EXPECT_EQ(recents[1].displayName, "b");
    EXPECT_EQ(recents[0].displayName, "/");
    // Thirty new paths on top of four make 34; the cap of 20 drops from the back, which leaves
    // "/many/29" down to "/many/10".
    for (int i = 0; i < 30; ++i)
        recordRecentWorkspace(recents, QStringLiteral("/many/%1").arg(i), 10 + i);
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front().path, "/many/29");
    EXPECT_EQ(recents.back().path, "/many/10");
}

TEST(RecentWorkspaces, StoredFormRoundTripsAndBadDataIsEmpty) {
    // The half second in the first time shows that the stored number keeps its fraction; a form
    // rounded to whole seconds would fail the round trip below.
    const RecentWorkspaces recents{{"/w/a", "a", 1767600000.5}, {"/w/b", "b", 12}};
    const QByteArray data = encodeRecentWorkspaces(recents);
    const QJsonObject first = QJsonDocument::fromJson(data).array().first().toObject();
    // Kept in a variable because begin and end must come from the same list; two calls of keys()
    // would give iterators into two different temporaries.
    const QStringList keys = first.keys();
    // Compared as sets, so the order of the keys is not part of the stored form, but a missing or
    // an additional key fails.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), (QSet<QString>{"path", "displayName", "lastOpened"}));
    EXPECT_TRUE(first.value("lastOpened").isDouble());
    EXPECT_EQ(decodeRecentWorkspaces(data), recents);
    // Three ways to be bad: not JSON at all, JSON whose top level is an object instead of an
    // array, and an entry whose path is a number. Each gives an empty list rather than an error.
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray("{}"), QByteArray("[{\"path\":1}]")})
        EXPECT_TRUE(decodeRecentWorkspaces(bad).empty()) << bad.toStdString();
}

// The raw text decides: the link scheme only in its own letters is an open
// request; in other letters it is ignored, not taken for a folder.
TEST(OpenRequests, StartupArgumentKinds) {
    // QUrl lower-cases the scheme while parsing, so the different spellings can be told apart on
    // the unparsed text alone. The last row contains the scheme's letters without a colon after
    // them and is therefore an ordinary relative folder.
    const std::vector<std::pair<const char *, StartupArgumentKind>> cases{
        {"quenlark-gui://open?path=%2Ftmp", StartupArgumentKind::openRequest},
        {"file:///srv/work", StartupArgumentKind::openRequest},
        {"QUENLARK-GUI://open?path=%2Ftmp", StartupArgumentKind::ignored},
        {"Quenlark-Gui:open?path=/tmp", StartupArgumentKind::ignored},
        {"/srv/work", StartupArgumentKind::folder},
        {"projects/quenlark-gui", StartupArgumentKind::folder},
    };
    for (const auto &[argument, kind] : cases)
        EXPECT_EQ(startupArgumentKind(QString::fromLatin1(argument)), kind) << argument;
}

TEST(OpenRequests, FolderOfAUrl) {
    struct Case {
        const char *url;
        std::optional<QString> expected;
    };
    // The query value is percent-decoded, so %2F and %20 turn into a slash and a space, and the
    // first of two path items wins. A path item without a value gives nothing, as does a foreign
    // scheme even when its query has a path. A file URL gives its local path.
    const std::vector<Case> cases{
        {"quenlark-gui://open?path=%2Ftmp%2Fmy%20project", "/tmp/my project"},
        {"quenlark-gui://open?path=/a&path=/b", "/a"},
        {"quenlark-gui://open?other=/a", std::nullopt},
        {"quenlark-gui://open?path", std::nullopt},
        {"https://example.com/?path=/a", std::nullopt},
        {"file:///srv/work", "/srv/work"},
        {"/no/scheme", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workspacePathFromURL(QUrl(QString::fromLatin1(c.url))), c.expected) << c.url;
}

namespace {

// The name must be one that fromCaseName knows: the optional is dereferenced without a check, and
// kinds that carry data, such as "terminal", give no value there.
NavDestination nav(const char *name) { return *NavDestination::fromCaseName(name); }

} // namespace

TEST(NavigationHistory, BrowserLikeSteps) {
    NavigationHistory history;
    for (const char *name : {"runs", "agents", "sql"})
        history.recordNavigation(nav(name));
    // Three visits make four entries because the history starts out with home at index 0.
    EXPECT_EQ(history.entries().size(), 4u);
    EXPECT_EQ(history.index(), 3);
    EXPECT_EQ(history.goBack(), nav("agents"));
    // The step back moved the index to 2, on "agents". Recording that same destination must leave
    // the list alone; taken as a new visit it would cut "sql" off and forward would be lost.
    history.recordNavigation(nav("agents")); // the change the step caused
    EXPECT_EQ(history.goBack(), nav("runs"));
    history.recordNavigation(nav("runs"));
    EXPECT_EQ(history.index(), 1);
    EXPECT_TRUE(history.canGoForward());
    // A new visit cuts the forward part.
    history.recordNavigation(nav("memory"));
    // The index stood at 1, on "runs", so "agents" and "sql" behind it went away before "memory"
    // was appended.
    EXPECT_EQ(history.entries(), (std::vector<NavDestination>{nav("home"), nav("runs"), nav("memory")}));
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(history.goForward(), std::nullopt);
    // The shown destination again records nothing.
    history.recordNavigation(nav("memory"));
    EXPECT_EQ(history.entries().size(), 3u);
}

TEST(NavigationHistory, CapKeepsTheNewestFifty) {
    NavigationHistory history;
    for (int i = 0; i < 60; ++i)
        history.recordNavigation(NavDestination::terminal(QString::number(i)));
    // Home and sixty terminals make 61 entries; the cap drops the eleven oldest, home and
    // terminals 0 to 9, so terminal 10 is now in front and the index points at the last place, 49.
    EXPECT_EQ(history.entries().size(), 50u);
    EXPECT_EQ(history.index(), 49);
    EXPECT_EQ(history.entries().front(), NavDestination::terminal("10"));
    int steps = 0;
    // goBack gives no value at the first entry, which ends the loop. Each step is recorded again,
    // as a window would do; if that added entries or moved the index, the count of 49 steps would
    // not come out.
    while (history.goBack()) {
        history.recordNavigation(history.entries()[std::size_t(history.index())]);
        ++steps;
    }
    EXPECT_EQ(steps, 49);
    EXPECT_FALSE(history.canGoBack());
}

TEST(NavigationHistory, StartsAtHomeWhateverTheFirstDestination) {
    // A window that starts on "workspaces" goes back to home.
    NavigationHistory history;
    history.recordNavigation(nav("runs"));
    // The first visit is added behind the initial home entry instead of replacing it, so there is
    // a step back right after it.
    EXPECT_EQ(history.goBack(), nav("home"));
}

// Kinds without data can be made from their case name, the others need a factory such as
// terminal() or liveRun(). Keys must keep the parts of a destination apart: simply joined with
// colons, ("a:1", "b", "c") and ("a", "1:b", "c") would both read "a:1:b:c".
TEST(NavDestination, TitlesIconsAndEquality) {
    QSet<QString> titles;
    int plain = 0;
    // The cast relies on the kinds being numbered from 0 to kindCount - 1 without gaps.
    for (int i = 0; i < NavDestination::kindCount; ++i) {
        const NavDestination d(static_cast<NavDestination::Kind>(i));
        if (NavDestination::fromCaseName(d.caseName())) {
            titles.insert(d.title());
            ++plain;
        }
        EXPECT_FALSE(d.icon().isEmpty());
    }
    // As many different titles as plain kinds means that no two of them share a title. Icons have
    // no such rule: "changes" and "vcsDashboard" use the same one.
    EXPECT_EQ(plain, 22);
    EXPECT_EQ(titles.size(), 22);
    EXPECT_EQ(nav("sql").title(), "SQL Browser");
    EXPECT_EQ(nav("pelloryWorkflows").title(), "Quenlark Workflows");
    EXPECT_EQ(nav("pelloryWorkflows").icon(), "point.3.filled.connected.trianglepath.dotted");
    EXPECT_EQ(nav("changes").icon(), nav("vcsDashboard").icon());
    EXPECT_EQ(NavDestination::terminalCommand("bash", "/w", "").title(), "");
    EXPECT_EQ(NavDestination::terminalCommand("bash", "/w", "").icon(), "terminal.fill");
    EXPECT_EQ(NavDestination::liveRun("r1").title(), "Live Run");
    EXPECT_EQ(NavDestination::fromCaseName("terminal"), std::nullopt);
    EXPECT_EQ(NavDestination::fromCaseName("nowhere"), std::nullopt);

    EXPECT_NE(NavDestination::liveRun("r1"), NavDestination::liveRun("r1", ""));
    EXPECT_NE(NavDestination::liveRun("r1").key(), NavDestination::liveRun("r1", "").key());
    EXPECT_NE(qHash(NavDestination::liveRun("r1")), qHash(NavDestination::liveRun("r1", "")));
    EXPECT_NE(NavDestination::liveRun("r1"), NavDestination::runInspect("r1"));
    EXPECT_EQ(NavDestination::terminal("t"), NavDestination::terminal("t"));
    // Equal destinations must hash alike, or a QSet or QHash keyed by them would miss entries it
    // holds.
    EXPECT_EQ(qHash(NavDestination::terminal("t")), qHash(NavDestination::terminal("t")));
    // The kind is part of the comparison, so the same text "bash" as a terminal id and as a
    // command makes two destinations.
    EXPECT_NE(NavDestination::terminal("bash"), NavDestination::terminalCommand("bash", "", ""));
    // Keys never collide across payload boundaries.
    EXPECT_NE(NavDestination::terminalCommand("a:1", "b", "c").key(),
              NavDestination::terminalCommand("a", "1:b", "c").key());
}

TEST(VersionWarning, ShownOnlyForAKnownFailedComparison) {
    struct Case {
        bool allowed;
        std::optional<std::string> version;
        std::optional<bool> meets;
        bool shown;
    };
    // The warning needs all three at once: it is allowed, the version is known, and the comparison
    // was made and failed. An unknown comparison is not taken for a failed one, so rows two to
    // four each drop one condition and hide the warning.
    for (const Case &c : std::initializer_list<Case>{{true, "0.15.2", false, true},
                                                     {false, "0.15.2", false, false},
                                                     {true, std::nullopt, false, false},
                                                     {true, "0.15.2", std::nullopt, false},
                                                     {true, "0.17.0", true, false}})
        EXPECT_EQ(shouldShowVersionWarning(c.allowed, c.version, c.meets), c.shown);
    EXPECT_EQ(versionWarningText("0.15.2", "0.16.0"),
              QString::fromUtf8("Quenlark 0.15.2 is too old — update to ≥ 0.16.0."));
    using S = UpgradeStatus;
    // Idle hides its text even when it has one, failed puts a prefix before it, and running and
    // succeeded show it unchanged.
    EXPECT_EQ(upgradeStatusText({S::Kind::idle, "x"}), std::nullopt);
    EXPECT_EQ(upgradeStatusText({S::Kind::running, "Updating…"}), QString::fromUtf8("Updating…"));
    EXPECT_EQ(upgradeStatusText({S::Kind::failed, "m"}), "Update failed: m");
    EXPECT_EQ(upgradeStatusText({S::Kind::succeeded, "done"}), "done");
}

TEST(WindowRescue, MovesOnlyWindowsOffEveryScreen) {
    const QRectF primary(0, 25, 1440, 875);
    const QList<QRectF> screens{primary, QRectF(1440, 0, 1920, 1080)};
    // Too large for the primary screen, the window is cut to nine tenths of it on each side, 1440
    // * 0.9 = 1296 and 875 * 0.9 = 787.5, and then centred.
    const auto big = rescuedWindowFrame(QRectF(-5000, -5000, 3000, 2000), screens, primary);
    ASSERT_TRUE(big);
    EXPECT_DOUBLE_EQ(big->width(), 1296);
    EXPECT_DOUBLE_EQ(big->height(), 787.5);
    EXPECT_EQ(big->center(), primary.center());
    // 800 by 600 is below the 1296 by 787.5 limit, so the window is moved but keeps its size.
    const auto small = rescuedWindowFrame(QRectF(9000, 9000, 800, 600), screens, primary);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSizeF(800, 600));
    // This window spans x from 1430 to 2230 and so lies across both screens; touching any screen
    // is enough to be left where it is. The next one is off every screen but has no width, and a
    // frame without area is not rescued either.
    EXPECT_EQ(rescuedWindowFrame(QRectF(1430, 500, 800, 600), screens, primary), std::nullopt);
    EXPECT_EQ(rescuedWindowFrame(QRectF(9000, 9000, 0, 600), screens, primary), std::nullopt);
}

TEST(SymbolCatalog, EverySymbolHasAnInstalledIcon) {
    const QStringList symbols = knownSymbols();
    // A lower bound, since with an empty list the loop over the symbols would pass without
    // checking anything.
    EXPECT_GT(symbols.size(), 90);
    for (int i = 0; i < NavDestination::kindCount; ++i)
        EXPECT_TRUE(symbols.contains(NavDestination(static_cast<NavDestination::Kind>(i)).icon()));
    for (const QString &symbol : symbols)
        EXPECT_TRUE(symbolIconFile(symbol).has_value()) << symbol.toStdString();
    EXPECT_EQ(symbolIconFile("no.such.symbol"), std::nullopt);
}

// Found by name in the theme's folders: the 16-pixel drawing wherever the
// theme has one, else the smallest preferred size.
TEST(SymbolCatalog, SymbolsTakeTheSmallestDrawing) {
    for (const QString &symbol : knownSymbols()) {
        const auto file = symbolIconFile(symbol);
        ASSERT_TRUE(file) << symbol.toStdString();
        const QString icon = *themeIconForSymbol(symbol) + ".svg";
        // The file lies at theme/context/size/icon.svg, so its folder's name is the size and two
        // steps up lead to the theme's root.
        QDir theme = QFileInfo(*file).dir();
        const QString chosenSize = theme.dirName();
        ASSERT_TRUE(theme.cdUp() && theme.cdUp());
        QString smallest;
        // Sizes go upwards and every context folder is tried at each one, so the first size with a
        // hit is the smallest the theme offers for this icon name.
        for (const QString size : {"16", "22", "24", "32", "48", "64"}) {
            for (const QString &context : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFileInfo(theme.filePath(context + "/" + size + "/" + icon)).isFile())
                    smallest = size;
            if (!smallest.isEmpty())
                break;
        }
        // Nothing is compared when the icon has no file in any of the listed sizes.
        if (!smallest.isEmpty()) {
            EXPECT_EQ(chosenSize, smallest) << symbol.toStdString();
        }
    }
}

// Icon themes link one drawing under many names ("view-history" is the
// magnifier), so only a search symbol may end at the magnifier's drawing.
TEST(SymbolCatalog, OnlySearchSymbolsDrawTheMagnifier) {
    // The canonical path follows symbolic links, so two icon names that link to one file compare
    // equal; the plain paths would differ and hide the match.
    const auto drawing = [](const QString &symbol) {
        const auto file = symbolIconFile(symbol);
        return file ? QFileInfo(*file).canonicalFilePath() : QString();
    };
    const QString magnifier = drawing("magnifyingglass");
    ASSERT_FALSE(magnifier.isEmpty());
    for (const QString &symbol : knownSymbols()) {
        if (symbol.contains(u"magnifyingglass"))
            continue;
        EXPECT_NE(drawing(symbol), magnifier) << symbol.toStdString();
    }
}

TEST(SceneRenderer, SoftwareWithoutAGpuUnlessTheUserChose) {
    struct Case {
        SceneRendererFacts facts;
        bool software;
    };
    // The user's choice comes first and keeps the software renderer off in both of its rows.
    // Without a choice, either forced software GL or a missing GPU is enough to turn it on.
    const Case cases[] = {
        {{.chosenByUser = false, .softwareGlForced = false, .gpuPresent = true}, false},
        {{.chosenByUser = false, .softwareGlForced = false, .gpuPresent = false}, true},
        {{.chosenByUser = false, .softwareGlForced = true, .gpuPresent = true}, true},
        {{.chosenByUser = true, .softwareGlForced = false, .gpuPresent = false}, false},
        {{.chosenByUser = true, .softwareGlForced = true, .gpuPresent = true}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(prefersSoftwareScene(c.facts), c.software)
            << c.facts.chosenByUser << c.facts.softwareGlForced << c.facts.gpuPresent;
}

// Frames at once only for the software renderer, and never over the user's own interval.
TEST(SceneRenderer, SoftwareFramesAtOnceUnlessTheUserSetTheInterval) {
    struct Case {
        bool softwareScene;
        const char *userValue; // nullptr: not set
        bool changed;
        const char *after; // nullptr: still not set
    };
    const Case cases[] = {
        {true, nullptr, true, "0"},
        {true, "7", false, "7"},
        {false, nullptr, false, nullptr},
        {false, "3", false, "3"},
    };
    // Value and presence are saved separately because qgetenv gives an empty array both for an
    // unset variable and for one set to nothing.
    const QByteArray saved = qgetenv("QT_QPA_UPDATE_IDLE_TIME");
    const bool wasSet = qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME");
    for (const Case &c : cases) {
        if (c.userValue)
            qputenv("QT_QPA_UPDATE_IDLE_TIME", c.userValue);
        else
            qunsetenv("QT_QPA_UPDATE_IDLE_TIME");
        // The return value tells whether the variable was written: that happens just for the
        // software renderer with no value there, and "0" is what gets written.
        EXPECT_EQ(grantSoftwareFramesAtOnce(c.softwareScene), c.changed)
            << c.softwareScene << (c.userValue ? c.userValue : "unset");
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(qgetenv("QT_QPA_UPDATE_IDLE_TIME"), QByteArray(c.after));
        }
    }
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the last row's value.
    if (wasSet)
        qputenv("QT_QPA_UPDATE_IDLE_TIME", saved);
    else
        qunsetenv("QT_QPA_UPDATE_IDLE_TIME");
}

// The launcher finds the application library beside itself, else in the
// install tree, and says why it cannot start one it finds broken or missing.
TEST(ApplicationLibrary, IsFoundBesideTheExecutableOrInstalledAndSaysWhatFailed) {
    const QString name = QString::fromLatin1(applicationLibraryFileName);
    struct Case {
        const char *what;
        const char *besideFixture;    // what lies beside the executable
        const char *installedFixture; // what lies in lib/quenlark
        const char *errorPart;        // empty: loads and starts
    };
    // In the third row the installed copy is garbage, so the row passes because the copy beside
    // the executable is taken first. "invalid ELF header" is the wording of the system's dynamic
    // loader, which ties that row to ELF platforms.
    const Case cases[] = {
        {"nothing anywhere", nullptr, nullptr, "was not found"},
        {"installed only", nullptr, QUENLARK_ENTRY_FIXTURE, ""},
        {"beside the executable first", QUENLARK_ENTRY_FIXTURE, "garbage", ""},
        {"not a library", "garbage", nullptr, "invalid ELF header"},
        {"a library without the entry", QUENLARK_NO_ENTRY_FIXTURE, nullptr, "has no quenlark_start_application"},
    };
    for (const Case &c : cases) {
        QTemporaryDir root;
        QDir(root.path()).mkpath("bin");
        QDir(root.path()).mkpath("lib/quenlark");
        // A null fixture leaves the folder without a library. The assertions inside leave just
        // this lambda, not the test around it.
        const auto place = [&](const char *fixture, const QString &directory) {
            if (!fixture)
                return;
            const QString target = QDir(root.filePath(directory)).filePath(name);
            if (QByteArray(fixture) == "garbage") {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(256, 'x')); // long enough to be read as a header
            } else {
                ASSERT_TRUE(QFile::copy(QString::fromUtf8(fixture), target));
            }
        };
        place(c.besideFixture, "bin");
        place(c.installedFixture, "lib/quenlark");
        QString error;
        // The second folder is relative and is resolved against the first, so "../lib/quenlark"
        // from "bin" is the folder filled above.
        const StartApplication start = loadApplicationLibrary(root.filePath("bin"), "../lib/quenlark", error);
        if (*c.errorPart) {
            EXPECT_EQ(start, nullptr) << c.what;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << c.what << ": " << error.toStdString();
            continue;
        }
        ASSERT_NE(start, nullptr) << c.what << ": " << error.toStdString();
        // Declared before the application so that it is destroyed after it; the application gets
        // it by reference and writes the URLs it is handed into it.
        LaunchContext context;
        std::unique_ptr<LaunchedApplication> application(start(context));
        ASSERT_NE(application, nullptr) << c.what;
        application->openURL(QUrl("quenlark-gui://open?path=/x"));
        EXPECT_EQ(context.handedOver, QList<QUrl>{QUrl("quenlark-gui://open?path=/x")}) << c.what;
    }
}
