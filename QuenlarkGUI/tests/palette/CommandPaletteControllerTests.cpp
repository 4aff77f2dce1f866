// The main window's side of the palette: opening with seed texts, quick
// launch before the entry's action, slash commands and their notices.
#include "palette/CommandPaletteController.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

using Kind = CommandPaletteAction::Kind;

// This one workflow serves both as the host context's entry and as the payload of the launch
// actions, so a launch through either path logs the id "deploy". The slash command that reaches it
// in these tests is "workflow:deploy".
Workflow deployWorkflow() {
    Workflow w;
    w.id = "deploy";
    w.name = "Deploy";
    w.relativePath = "deploy.tsx";
    return w;
}

// Collects what the controller asks of its host, in call order. The callbacks made by host() hold
// a reference to it, so a test declares the log before the controller and the log is destroyed
// last.
struct HostLog {
    std::vector<std::string> routes;
    std::vector<std::tuple<QString, QString, QString>> toasts;
    std::vector<std::pair<std::string, std::string>> launches;
    std::vector<CommandPaletteAction> performed;
    int quits = 0;
};

// The callbacks write into the caller's log. The context callback ignores the parsed query and
// returns the same workflow and prompt for whatever text was typed, so filtering is left to the
// palette.
CommandPaletteHost host(HostLog &log) {
    CommandPaletteHost h;
    h.context = [](const ParsedCommandPaletteQuery &) {
        CommandPaletteContext context;
        context.workflows = {deployWorkflow()};
        context.prompts = {QuenlarkPrompt{"review", std::nullopt, std::nullopt, std::nullopt}};
        return context;
    };
    h.navigate = [&log](const NavDestination &destination) {
        log.routes.push_back(destination.caseName().toStdString());
    };
    h.notify = [&log](const QString &t, const QString &m, const QString &l) { log.toasts.emplace_back(t, m, l); };
    h.quickLaunch = [&log](const Workflow &w, const std::string &p) { log.launches.emplace_back(w.id, p); };
    h.quit = [&log] { ++log.quits; };
    // A window that performs only its own actions and leaves the palette's
    // (screens, seeds, slash commands, notices) to the palette.
    h.perform = [&log](const CommandPaletteAction &a) {
        using K = CommandPaletteAction::Kind;
        // Returning false hands the action back to the controller, which then has to carry it out
        // through navigate, notify, quickLaunch or by opening itself again. A kind absent from
        // this list, such as closeCurrentTab, is logged in performed and counts as done.
        for (K own : {K::navigate, K::expandNewTabs, K::askAI, K::slashCommand, K::runWorkflow, K::globalSearch,
                      K::showShortcutCheatSheet, K::openTabSwitcher, K::findTab, K::unsupported})
            if (a.kind == own)
                return false;
        log.performed.push_back(a);
        return true;
    };
    return h;
}

// The tests depend on the action alone, so the id is a fixed filler and the title stays empty.
CommandPaletteItem itemFor(CommandPaletteAction action) {
    CommandPaletteItem item;
    item.id = "x";
    item.action = std::move(action);
    return item;
}

} // namespace

TEST(CommandPaletteControllerTest, KeyCommandsOpenWithSeeds) {
    HostLog log;
    CommandPaletteController controller(host(log));
    EXPECT_FALSE(controller.visible());
    const std::vector<std::pair<ShortcutAction, QString>> cases{{ShortcutAction::commandPalette, ""},
                                                                {ShortcutAction::commandPaletteCommandMode, ">"},
                                                                {ShortcutAction::commandPaletteAskAI, "?"}};
    for (const auto &[action, seed] : cases) {
        controller.handleShortcutCommand(KeyboardShortcutCommand::shortcut(action));
        ASSERT_TRUE(controller.visible());
        ASSERT_NE(controller.palette(), nullptr);
        EXPECT_EQ(controller.palette()->query(), seed);
        // Closing drops the palette model, so the next round has to build a new one, and its query
        // must come from that round's seed and not from the round before.
        controller.close();
        EXPECT_EQ(controller.palette(), nullptr);
    }
    // A chord's palette action is performed like an entry's.
    controller.handleShortcutCommand(KeyboardShortcutCommand::palette(
        CommandPaletteAction::navigate(NavDestination(NavDestination::Kind::dashboard))));
    // The host's perform refuses navigate, so the route can reach the log only through the
    // controller calling the navigate callback.
    EXPECT_EQ(log.routes, std::vector<std::string>{"dashboard"});
    controller.handleShortcutCommand(KeyboardShortcutCommand::palette(CommandPaletteAction::of(Kind::closeCurrentTab)));
    ASSERT_EQ(log.performed.size(), 1u);
    EXPECT_EQ(log.performed[0].kind, Kind::closeCurrentTab);
}

TEST(CommandPaletteControllerTest, EntriesAndQuickLaunch) {
    HostLog log;
    CommandPaletteController controller(host(log));
    controller.open(QStringLiteral("run"));
    // The items are copied out before activate(), because choosing an entry closes the palette and
    // palette() is null from then on.
    const auto items = controller.palette()->items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().id, "route:runs");

    // Choosing the Runs entry navigates, closes the palette and forgets the text.
    controller.palette()->activate();
    EXPECT_EQ(log.routes, std::vector<std::string>{"runs"});
    EXPECT_FALSE(controller.visible());
    EXPECT_EQ(controller.keptText(), QString());

    // A workflow entry with a prompt typed after its name launches with it.
    controller.execute(itemFor(CommandPaletteAction::runWorkflow(deployWorkflow())),
                       QStringLiteral("deploy add a retry step"));
    controller.execute(itemFor(CommandPaletteAction::withText(Kind::slashCommand, "workflow:deploy")),
                       QStringLiteral("/workflow:deploy fix it"));
    controller.execute(itemFor(CommandPaletteAction::withText(Kind::slashCommand, "workflow:deploy")),
                       QStringLiteral("/workflow:deploy"));
    // Three calls give three launches. The bare "/workflow:deploy" has no text to pass on, yet the
    // workflow still starts, with an empty prompt.
    EXPECT_EQ(log.launches, (std::vector<std::pair<std::string, std::string>>{
                                {"deploy", "add a retry step"}, {"deploy", "fix it"}, {"deploy", ""}}));
}

TEST(CommandPaletteControllerTest, ActionsSlashCommandsAndNotices) {
    HostLog log;
    CommandPaletteController controller(host(log));
    struct Case {
        CommandPaletteAction action;
        QString reopenedWith; // empty: stays closed
    };
    // Each of these actions closes the palette and opens it again with a seed. The blank askAI
    // text counts as no question, so it leads back to "?" and asks nothing.
    const std::vector<Case> reopen{
        {CommandPaletteAction::withText(Kind::askAI, "  "), "?"},
        {CommandPaletteAction::of(Kind::expandNewTabs), "new "},
        {CommandPaletteAction::of(Kind::showShortcutCheatSheet), ">shortcut"},
        {CommandPaletteAction::of(Kind::openTabSwitcher), "workspace"},
        {CommandPaletteAction::of(Kind::findTab), "workspace"},
        {CommandPaletteAction::withText(Kind::slashCommand, "help"), ">"},
    };
    for (const auto &c : reopen) {
        // The typed text "x" differs from every seed in the table, so a query left over from
        // typing would fail the comparison below.
        controller.execute(itemFor(c.action), QStringLiteral("x"));
        ASSERT_TRUE(controller.visible()) << c.reopenedWith.toStdString();
        EXPECT_EQ(controller.palette()->query(), c.reopenedWith);
        controller.close();
    }

    // perform() and runSlashCommand() are called directly here, without an entry or an open
    // palette.
    controller.perform(CommandPaletteAction::withText(Kind::unsupported, "Rename tab is not available yet."));
    controller.runSlashCommand("gone");
    controller.runSlashCommand("prompt:review");
    controller.runSlashCommand("quit");
    controller.runSlashCommand("terminal");
    using Toast = std::tuple<QString, QString, QString>;
    // The five calls above leave three notices, in call order: the unsupported action, the unknown
    // command and the prompt command. "quit" and "terminal" succeed without one.
    EXPECT_EQ(log.toasts,
              (std::vector<Toast>{
                  {"Command Palette", "Rename tab is not available yet.", "info"},
                  {"Slash Command", "Command /gone is not currently available.", "warning"},
                  {"Prompt Command",
                   "Use /prompt:review from an external agent terminal to run this prompt with arguments.", "info"}}));
    EXPECT_EQ(log.quits, 1);
    // A prompt command does two things: it shows its notice and goes to the prompts screen.
    // "terminal" then adds the second route.
    EXPECT_EQ(log.routes, (std::vector<std::string>{"prompts", "terminal"}));
}
