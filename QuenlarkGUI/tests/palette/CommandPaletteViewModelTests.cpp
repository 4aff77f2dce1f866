// The palette's view state (debounce, selection, keys, completion, empty
// state), the cheat-sheet footer's strip and the application key monitor.
#include "commands/KeyboardShortcutController.h"
#include "commands/KeyboardShortcutRecorder.h"
#include "commands/KeyboardShortcutSettings.h"
#include "commands/ShortcutCheatSheetFooterModel.h"
#include "foundation/AppSettings.h"
#include "palette/CommandPaletteViewModel.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

using Kind = CommandPaletteAction::Kind;

// The default section is the same for every entry, so a list built with it forms one group, which
// the section header check relies on.
CommandPaletteItem entry(std::string id, std::string title, CommandPaletteAction action, bool enabled = true,
                         std::string section = "S") {
    CommandPaletteItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.section = std::move(section);
    item.action = std::move(action);
    item.isEnabled = enabled;
    return item;
}

// Member order matters. The model's callbacks use the vectors and the counter, so these are
// declared first and outlive the model, and the tester comes after the model because it is built
// from model.itemModel().
struct PaletteFixture {
    std::vector<CommandPaletteItem> next;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, QString>> executed;
    int dismissed = 0;
    CommandPaletteViewModel model;
    // Fatal mode aborts the run as soon as the item model breaks the Qt model contract, for
    // example by changing its rows without the matching signals. Every test that uses the fixture
    // gets this check without asking for it.
    QAbstractItemModelTester tester{model.itemModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // The handlers capture this, so a fixture must stay where it was built and not be copied or
    // moved.
    PaletteFixture() {
        // The provider returns a copy of next as it is at the time of the call. Changing next
        // therefore has no effect on the model until it rebuilds, and asked shows when that
        // happened and for which text.
        model.setItemsProvider([this](const std::string &text) {
            asked.push_back(text);
            return next;
        });
        model.setExecuteHandler(
            [this](const CommandPaletteItem &item, const QString &query) { executed.emplace_back(item.id, query); });
        model.setDismissHandler([this] { ++dismissed; });
    }
    // Gives two enabled rows and a disabled last one, with titles and ids that differ, so a test
    // can tell which row was run.
    void three() {
        next = {entry("a", "Alpha", CommandPaletteAction::of(Kind::newTerminal)),
                entry("b", "Runs", CommandPaletteAction::navigate(NavDestination(NavDestination::Kind::runs))),
                entry("c", "Off", CommandPaletteAction::of(Kind::findTab), false)};
    }
};

} // namespace

TEST(CommandPaletteViewModelTest, DebouncedRefreshAndSelectionHint) {
    PaletteFixture f;
    f.three();
    // Appearing fills the list without a pause, which is why the first entry in asked is the empty
    // text.
    f.model.appear();
    EXPECT_EQ(f.model.itemCount(), 3);
    EXPECT_EQ(f.model.selectedIndex(), 0);

    // The provider's list is cut to one row before typing, so a count of 3 further down proves
    // that the rebuild has not run yet.
    f.next.resize(1);
    f.model.setQuery(QStringLiteral("ne"));
    f.model.setQuery(QStringLiteral("new "));
    // The selection hint applies at once; the old items stay until the pause.
    EXPECT_EQ(f.model.selectedIndex(), -1);
    EXPECT_EQ(f.model.itemCount(), 3);
    EXPECT_EQ(f.model.modeLabel(), QStringLiteral("Open Anything"));
    // Waiting this way runs the event loop, which the refresh timer needs to fire. The 5000 ms are
    // an upper bound, and the wait ends as soon as no refresh is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model.hasPendingRefresh(); }, 5000));
    EXPECT_EQ(f.asked, (std::vector<std::string>{"", "new "})); // one rebuild for two changes
    EXPECT_EQ(f.model.selectedIndex(), -1);
    EXPECT_TRUE(f.model.activate()); // Return with nothing selected does nothing
    EXPECT_TRUE(f.executed.empty());
    // From no selection (-1) one step down lands on row 0, not on row 1.
    EXPECT_TRUE(f.model.moveDown());
    EXPECT_EQ(f.model.selectedIndex(), 0);

    f.model.disappear();
    f.model.setQuery(QStringLiteral(">x"));
    // The text set after the first disappear() starts a refresh of its own, so a second call is
    // needed to cancel it.
    f.model.disappear();
    // Gives a timer that was not cancelled the time to fire. Without the wait the size check would
    // pass even if the refresh were still due.
    QTest::qWait(150);
    EXPECT_EQ(f.asked.size(), 2u); // a cancelled refresh never runs
    // The mode label and the prefix come from the query text and not from the rebuilt list, so
    // they are already right although the refresh for ">x" was cancelled.
    EXPECT_EQ(f.model.modeLabel(), QStringLiteral("Command Mode"));
    EXPECT_EQ(f.model.prefixText(), QStringLiteral(">"));
}

TEST(CommandPaletteViewModelTest, KeysRightAfterTypingActOnTheTypedText) {
    PaletteFixture f;
    f.three();
    f.model.appear();
    // Return before the pause: the list is rebuilt for the text first.
    f.next = {entry("b", "Runs", CommandPaletteAction::navigate(NavDestination(NavDestination::Kind::runs)))};
    // No event loop runs between this line and activate(), so the timer cannot have fired. The new
    // list can only come from activate() rebuilding it first.
    f.model.setQuery(QStringLiteral("runs"));
    EXPECT_TRUE(f.model.activate());
    EXPECT_EQ(f.executed, (std::vector<std::pair<std::string, QString>>{{"b", QStringLiteral("runs")}}));
    EXPECT_FALSE(f.model.hasPendingRefresh());

    // Arrow keys move over the rebuilt list.
    f.three();
    // The model still holds the single "Runs" row here. If moveDown() moved before rebuilding,
    // there would be no second row to reach and the index could not become 1.
    f.model.setQuery(QStringLiteral("r"));
    EXPECT_TRUE(f.model.moveDown());
    EXPECT_EQ(f.model.itemCount(), 3);
    EXPECT_EQ(f.model.selectedIndex(), 1);
    EXPECT_EQ(f.asked.back(), "r");
}

TEST(CommandPaletteViewModelTest, KeysRevisionAndRows) {
    PaletteFixture f;
    f.three();
    f.model.appear();
    // At the first row the selection stays put instead of wrapping to the end, and the key still
    // counts as handled.
    EXPECT_TRUE(f.model.moveUp());
    EXPECT_EQ(f.model.selectedIndex(), 0);
    // Three steps from row 0 go to 1, then 2, then stay at 2. The last row is disabled, so this
    // also shows that a disabled row can be selected, just not run.
    f.model.moveDown();
    f.model.moveDown();
    f.model.moveDown();
    EXPECT_EQ(f.model.selectedIndex(), 2);
    EXPECT_TRUE(f.model.activate()); // disabled: nothing runs
    f.model.clickRow(2);
    EXPECT_TRUE(f.executed.empty());
    // A click runs the row in one go, with no separate activate(). The query handed on is empty
    // because nothing was typed.
    f.model.clickRow(1);
    EXPECT_EQ(f.executed, (std::vector<std::pair<std::string, QString>>{{"b", QString()}}));

    // A revision that leaves two items keeps the second; one item selects the first.
    f.next.resize(2);
    f.model.itemsRevisionChanged();
    EXPECT_EQ(f.model.selectedIndex(), 1);
    // With one row left, index 1 would point past the end, so the selection has to fall back to 0.
    f.next.resize(1);
    f.model.itemsRevisionChanged();
    EXPECT_EQ(f.model.selectedIndex(), 0);

    // On an empty list the arrow keys report false, meaning not handled, while Escape still closes
    // the palette.
    f.next.clear();
    f.model.itemsRevisionChanged();
    EXPECT_FALSE(f.model.moveDown());
    EXPECT_FALSE(f.model.moveUp());
    EXPECT_TRUE(f.model.escape());
    EXPECT_EQ(f.dismissed, 1);

    // The colon, the space and the slash each turn into a hyphen, so an entry id gives an object
    // name without these characters.
    EXPECT_EQ(paletteRowObjectName("workflow:deploy prod/x"),
              QStringLiteral("commandPalette.item.workflow-deploy-prod-x"));
    f.three();
    f.model.itemsRevisionChanged();
    // Rows 0 and 1 share the section "S", so the header belongs to the first of them alone.
    const QModelIndex second = f.model.itemModel()->index(1, 0);
    EXPECT_FALSE(second.data(CommandPaletteItemModel::ShowsSectionHeaderRole).toBool());
    EXPECT_TRUE(f.model.itemModel()->index(0, 0).data(CommandPaletteItemModel::ShowsSectionHeaderRole).toBool());
}

TEST(CommandPaletteViewModelTest, TabCompletion) {
    Workflow deploy;
    deploy.id = "deploy";
    deploy.name = "Deploy";
    struct Case {
        CommandPaletteAction action;
        std::string title;
        QString query;
        QString completed;
    };
    // What Tab fills in depends on the action's kind. A slash command and a workflow end in a
    // space, ready for a prompt to follow; a file uses its path, not its title, after "@"; a
    // destination becomes a command query such as ">runs".
    const std::vector<Case> cases{
        {CommandPaletteAction::withText(Kind::askAI, "x"), "x", QStringLiteral("?x"), QStringLiteral("?")},
        {CommandPaletteAction::withText(Kind::slashCommand, "runs"), "/runs", QStringLiteral("/r"),
         QStringLiteral("/runs ")},
        {CommandPaletteAction::runWorkflow(deploy), "Deploy", QStringLiteral("dep"), QStringLiteral("Deploy ")},
        {CommandPaletteAction::withText(Kind::openFile, "docs/readme.md"), "readme.md", QStringLiteral("read"),
         QStringLiteral("@docs/readme.md")},
        {CommandPaletteAction::navigate(NavDestination(NavDestination::Kind::runs)), "Runs", QStringLiteral("ru"),
         QStringLiteral(">runs")},
        {CommandPaletteAction::of(Kind::refreshCurrentView), "Refresh Current View", QStringLiteral(">ref"),
         QStringLiteral("Refresh Current View")},
    };
    for (const auto &c : cases) {
        // A new fixture per case keeps the query and the selection of one case out of the next.
        // The row must be in next before setInitialQuery(), since complete() works on the selected
        // row.
        PaletteFixture f;
        f.next = {entry("x", c.title, c.action)};
        f.model.setInitialQuery(c.query);
        EXPECT_TRUE(f.model.complete());
        EXPECT_EQ(f.model.query(), c.completed);
    }
}

TEST(CommandPaletteViewModelTest, EmptyStateAsksAI) {
    PaletteFixture f;
    f.model.setInitialQuery(QStringLiteral("?"));
    // After the "?" there is no question left, so nothing may be executed.
    f.model.askFromEmptyState();
    EXPECT_TRUE(f.executed.empty());
    f.model.setInitialQuery(QStringLiteral("?deploy"));
    // The fixture's next was never filled, so the provider returns no rows and the empty state
    // applies.
    EXPECT_EQ(f.model.itemCount(), 0);
    f.model.askFromEmptyState();
    // The handler receives the query with its "?", while the action of the ask item below carries
    // just "deploy".
    EXPECT_EQ(f.executed, (std::vector<std::pair<std::string, QString>>{{"commandPalette.empty.ask", "?deploy"}}));
    const auto ask = emptyStateAskItem("deploy");
    EXPECT_EQ(ask.shortcut, "Ctrl+K");
    EXPECT_EQ(ask.action, CommandPaletteAction::withText(Kind::askAI, "deploy"));
}

TEST(ShortcutFooterTest, StripFollowsBindingsAndSettings) {
    QTemporaryDir dir;
    // The settings live in a temporary folder, so the user's own settings neither affect the
    // expected defaults nor get changed. The folder is declared first and is removed last.
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    ShortcutCheatSheetFooterModel footer(shortcuts, settings);
    QAbstractItemModelTester tester(&footer, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The rows exist even while the strip is hidden; visibility follows a setting of its own.
    EXPECT_FALSE(footer.visible());
    ASSERT_EQ(footer.rowCount(), 42);
    EXPECT_EQ(footer.items()[0].label, QStringLiteral("Launcher"));
    EXPECT_EQ(footer.items()[0].shortcut, QStringLiteral("Ctrl+P"));
    EXPECT_EQ(footer.items()[8].shortcut, QStringLiteral("Ctrl+1…9"));
    EXPECT_EQ(footer.items()[41].shortcut, QStringLiteral("Super+B"));
    EXPECT_EQ(footer.openHelpText(), QStringLiteral("Open shortcut cheat sheet (Ctrl+/)"));
    EXPECT_EQ(footer.index(0).data(ShortcutCheatSheetFooterModel::ObjectNameRole).toString(),
              QStringLiteral("shortcutFooter.item.commandPalette"));

    // The Debug row goes in at index 9: row 8 keeps its place, Sidebar comes at 10 and the count
    // grows from 42 to 43. The tester is attached at this point and checks the row change too.
    settings.setDeveloperToolsEnabled(true);
    ASSERT_EQ(footer.rowCount(), 43);
    EXPECT_EQ(footer.items()[9].label, QStringLiteral("Debug"));
    EXPECT_EQ(footer.items()[8].label, QStringLiteral("Workspace 1-9"));
    EXPECT_EQ(footer.items()[10].label, QStringLiteral("Sidebar"));

    // The command flag is shown as "Ctrl" in the strip, so "j" with command and shift reads
    // "Ctrl+Shift+J".
    StoredShortcut rebound;
    rebound.key = "j";
    rebound.command = true;
    rebound.shift = true;
    shortcuts.save(rebound, ShortcutAction::commandPalette);
    EXPECT_EQ(footer.items()[0].shortcut, QStringLiteral("Ctrl+Shift+J"));
    // Any one digit stands for the whole range in this binding. The stored "4" is shown as "1…9",
    // and only the modifiers carry over.
    rebound.key = "4";
    shortcuts.save(rebound, ShortcutAction::selectWorkspaceByNumber);
    EXPECT_EQ(footer.items()[8].shortcut, QStringLiteral("Ctrl+Shift+1…9"));

    settings.setShortcutCheatSheetFooterEnabled(true);
    EXPECT_TRUE(footer.visible());
}

TEST(KeyboardShortcutControllerTest, ApplicationFilterSeesKeysFirst) {
    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    // Key events need a window that is really on screen, so the test stops here if it never gets
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.requestActivate();

    std::vector<KeyboardShortcutCommand> commands;
    bool paletteShown = false;
    KeyboardShortcutController controller{KeyboardShortcutDispatcher(defaultShortcut)};
    controller.install(
        [&] {
            // This context is read again on demand, so setting paletteShown later in the test
            // takes effect without another install().
            return KeyboardShortcutContext{KeyboardShortcutController::isTextInputItem(window.activeFocusItem()), false,
                                           paletteShown};
        },
        [&](const KeyboardShortcutCommand &command) {
            // The command is recorded before the answer is given, so a refused newTerminal still
            // shows up in commands. Returning false tells the controller that the key was not
            // used.
            commands.push_back(command);
            return command.kind != KeyboardShortcutCommand::Kind::shortcut ||
                   command.action != ShortcutAction::newTerminal;
        });
    // Empty callbacks are passed on purpose: if this call replaced the first pair, no later key
    // would add to commands.
    controller.install({}, {}); // installing twice changes nothing

    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], KeyboardShortcutCommand::shortcut(ShortcutAction::commandPalette));

    // The navigation chord: G then H.
    QTest::keyClick(&window, Qt::Key_G, Qt::NoModifier, 0);
    // Two key presses add one command: G alone gives none, and H completes the chord.
    QTest::keyClick(&window, Qt::Key_H, Qt::NoModifier, 0);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], KeyboardShortcutCommand::palette(
                               CommandPaletteAction::navigate(NavDestination(NavDestination::Kind::dashboard))));

    // A command the window cannot perform lets the key go on to the focused item.
    QQuickItem focusTarget(window.contentItem());
    int keysReachingItem = 0;
    // Counts the key presses that get past the controller to the focused item. It returns false,
    // so it only watches and the item still receives its events.
    struct Counter : QObject {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override {
            // QTest::keyClick with a Control modifier also sends a press of the Control key
            // itself, which would otherwise be counted as a second key.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() != Qt::Key_Control)
                ++*count;
            return false;
        }
    } counter(&keysReachingItem);
    focusTarget.installEventFilter(&counter);
    focusTarget.forceActiveFocus();
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(commands.size(), 3u);
    EXPECT_EQ(keysReachingItem, 1);
    // The contrast to Ctrl+T: the handler accepts this command, so the key is consumed and the
    // item's count stays at 1.
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(commands.size(), 4u);
    EXPECT_EQ(keysReachingItem, 1);
    // Drops the last two commands, so the checks below can compare with a base of 2.
    commands.resize(2);

    // With the palette reported as shown, Ctrl+P gives no command at all.
    paletteShown = true;
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(commands.size(), 2u);
    paletteShown = false;
    {
        // A recorder that records takes the key itself.
        KeyboardShortcutRecorder recorder;
        recorder.startRecording();
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(commands.size(), 2u);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(recorder.shortcut().key, "k");
    }

    // The callbacks refer to locals of this test. After this call the keys no longer reach them,
    // so the count stays at 2.
    controller.uninstall();
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(commands.size(), 2u);
}
