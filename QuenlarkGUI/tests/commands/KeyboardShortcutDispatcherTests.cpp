// Key dispatch per focus context and the two chord tables, on an injected clock.
#include "commands/KeyboardShortcutDispatcher.h"

#include <gtest/gtest.h>

#include <map>

namespace keyboardshortcutdispatchertests {

using namespace Quenlark;
using namespace std::chrono_literals;

namespace {

using Outcome = KeyboardShortcutDispatchOutcome;
using Command = KeyboardShortcutCommand;
using Kind = CommandPaletteAction::Kind;

KeyEventRecord key(const std::string &character, std::uint64_t flags = 0, std::uint16_t keyCode = KeyCode::unknown) {
    return {character, character, flags, keyCode};
}

KeyEventRecord shifted(const std::string &character, std::uint64_t flags, std::uint16_t keyCode) {
    return {character, std::string(), flags | KeyModifier::shift, keyCode};
}

struct Fixture {
    std::map<ShortcutAction, StoredShortcut> overrides;
    KeyboardShortcutDispatcher dispatcher{[this](ShortcutAction action) {
        const auto it = overrides.find(action);
        return it == overrides.end() ? defaultShortcut(action) : it->second;
    }};
    ShortcutClock::time_point now = ShortcutClock::time_point() + 1000s;

    Outcome press(const KeyEventRecord &event, KeyboardShortcutContext context = {}) {
        return dispatcher.dispatch(event, context, now);
    }
};

Outcome palette(CommandPaletteAction action) { return Outcome::of(Command::palette(std::move(action))); }
Outcome navigate(const char *destination) {
    return palette(CommandPaletteAction::navigate(*NavDestination::fromCaseName(QString::fromStdString(destination))));
}

constexpr auto cmd = KeyModifier::command;
constexpr auto shift = KeyModifier::shift;
constexpr auto alt = KeyModifier::option;

} // namespace

TEST(KeyDispatchTest, FocusContexts) {
    Fixture f;
    const KeyboardShortcutContext text{true, false, false};
    const KeyboardShortcutContext terminal{false, true, false};
    const KeyboardShortcutContext paletteShown{false, false, true};
    struct Case {
        const char *name;
        KeyEventRecord event;
        KeyboardShortcutContext context;
        Outcome expected;
    };
    const Outcome quit = Outcome::of(Command::quit());
    const auto action = [](ShortcutAction a) { return Outcome::of(Command::shortcut(a)); };
    const std::vector<Case> cases{
        {"Ctrl+P in a text field", key("p", cmd), text, Outcome::ignored()},
        {"Ctrl+P with the palette shown", key("p", cmd), paletteShown, Outcome::ignored()},
        {"Ctrl+P", key("p", cmd), {}, action(ShortcutAction::commandPalette)},
        // In a terminal a Ctrl binding needs Ctrl+Shift, so Ctrl+P reaches the shell.
        {"terminal Ctrl+P", key("p", cmd), terminal, Outcome::ignored()},
        {"terminal Ctrl+Shift+P", key("P", cmd | shift), terminal, action(ShortcutAction::commandPalette)},
        // Ctrl+Shift+P met Ctrl+P's terminal form: the command mode moves on.
        {"terminal Ctrl+Alt+Shift+P", key("P", cmd | alt | shift), terminal,
         action(ShortcutAction::commandPaletteCommandMode)},
        {"terminal Ctrl+Shift+T", key("T", cmd | shift), terminal, action(ShortcutAction::newTerminal)},
        {"terminal Ctrl+Shift+D", key("D", cmd | shift), terminal, action(ShortcutAction::splitRight)},
        {"terminal Ctrl+Alt+Shift+D", key("D", cmd | alt | shift), terminal, action(ShortcutAction::splitDown)},
        {"terminal Ctrl+D reaches the shell", key("d", cmd), terminal, Outcome::ignored()},
        // Ctrl+Alt bindings are the application's in a terminal too.
        {"terminal Ctrl+Alt+Up", key("", cmd | alt, KeyCode::upArrow), terminal, action(ShortcutAction::focusUp)},
        {"terminal Ctrl+Up reaches the shell", key("", cmd, KeyCode::upArrow), terminal, Outcome::ignored()},
        {"terminal G starts no chord", key("g"), terminal, Outcome::ignored()},
        {"terminal Ctrl+Shift+3", key("3", cmd | shift, KeyCode::digit3), terminal,
         Outcome::of(Command::numbered(ShortcutAction::selectWorkspaceByNumber, 3))},
        {"Ctrl+Shift+D", key("D", cmd | shift), {}, action(ShortcutAction::splitDown)},
        {"Ctrl+Shift+I", key("I", cmd | shift), {}, action(ShortcutAction::toggleDeveloperDebug)},
        {"Ctrl+R", key("r", cmd), {}, action(ShortcutAction::browserReload)},
        {"Ctrl+Super+R", key("r", cmd | KeyModifier::control), {}, action(ShortcutAction::refreshCurrentView)},
        {"Ctrl+Shift+]", shifted("}", cmd, KeyCode::unknown), {}, action(ShortcutAction::nextSidebarTab)},
        {"Ctrl+Q quits", key("q", cmd), {}, quit},
        {"terminal Ctrl+Q reaches the shell", key("q", cmd), terminal, Outcome::ignored()},
        {"terminal Ctrl+Shift+Q quits", key("Q", cmd | shift), terminal, quit},
        {"Ctrl+Q in a text field", key("q", cmd), text, Outcome::ignored()},
        {"unbound key", key("j", cmd), {}, Outcome::ignored()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.press(c.event, c.context), c.expected) << c.name;
}

TEST(KeyDispatchTest, NumberedComesFirstAndChordsNeverMatchSingleKeys) {
    Fixture f;
    StoredShortcut ctrl2;
    ctrl2.key = "2";
    ctrl2.command = true;
    f.overrides[ShortcutAction::find] = ctrl2;
    EXPECT_EQ(f.press(key("2", cmd, KeyCode::digit2)),
              Outcome::of(Command::numbered(ShortcutAction::selectWorkspaceByNumber, 2)));

    StoredShortcut chord;
    chord.key = "k";
    chord.command = true;
    chord.chordKey = "s";
    chord.chordCommand = true;
    f.overrides[ShortcutAction::commandPaletteAskAI] = chord;
    EXPECT_EQ(f.press(key("k", cmd)), Outcome::ignored());
}

TEST(KeyDispatchTest, NavigationChord) {
    Fixture f;
    EXPECT_EQ(f.press(key("g")), Outcome::consumed());
    f.now += 900ms;
    EXPECT_EQ(f.press(key("h")), navigate("dashboard"));

    const std::vector<std::pair<std::string, NavDestination>> table{
        {"t", NavDestination::terminal(QStringLiteral("default"))},
        {"r", NavDestination(NavDestination::Kind::runs)},
        {"w", NavDestination(NavDestination::Kind::workflows)},
        {"a", NavDestination(NavDestination::Kind::approvals)},
        {"i", NavDestination(NavDestination::Kind::issues)},
        {"s", NavDestination(NavDestination::Kind::search)},
        {"l", NavDestination(NavDestination::Kind::logs)},
        {"m", NavDestination(NavDestination::Kind::memory)}};
    for (const auto &[second, route] : table) {
        EXPECT_EQ(f.press(key("g")), Outcome::consumed());
        EXPECT_EQ(f.press(key(second)), palette(CommandPaletteAction::navigate(route))) << second;
    }

    // A pause of more than a second lapses the prefix: H is an ordinary key.
    EXPECT_EQ(f.press(key("g")), Outcome::consumed());
    f.now += 1001ms;
    EXPECT_EQ(f.press(key("h")), Outcome::ignored());

    // Shift+H clears the prefix; X passes on and the next H is ordinary.
    EXPECT_EQ(f.press(key("g")), Outcome::consumed());
    EXPECT_EQ(f.press(key("H", shift)), Outcome::ignored());
    EXPECT_EQ(f.press(key("h")), Outcome::ignored());
    EXPECT_EQ(f.press(key("g")), Outcome::consumed());
    EXPECT_EQ(f.press(key("x")), Outcome::ignored());
    EXPECT_EQ(f.press(key("h")), Outcome::ignored());

    // Keys typed into a text field never reach the chord parser: a pending
    // prefix still waits for its second key.
    EXPECT_EQ(f.press(key("g")), Outcome::consumed());
    EXPECT_EQ(f.press(key("h"), {true, false, false}), Outcome::ignored());
    EXPECT_EQ(f.press(key("h")), navigate("dashboard"));
}

TEST(KeyDispatchTest, TmuxChord) {
    Fixture f;
    const auto prefix = key("b", KeyModifier::control);
    struct Case {
        const char *name;
        KeyEventRecord second;
        Outcome expected;
    };
    const std::vector<Case> cases{
        {"c", key("c"), palette(CommandPaletteAction::of(Kind::newTerminal))},
        {"n", key("n"), palette(CommandPaletteAction::of(Kind::nextVisibleTab))},
        {"p", key("p"), palette(CommandPaletteAction::of(Kind::previousVisibleTab))},
        {"w", key("w"), palette(CommandPaletteAction::of(Kind::openTabSwitcher))},
        {"f", key("f"), palette(CommandPaletteAction::of(Kind::findTab))},
        {"comma", key(","),
         palette(CommandPaletteAction::withText(Kind::unsupported, "Rename tab is not available yet."))},
        {"3", key("3", 0, KeyCode::digit3), palette(CommandPaletteAction::switchToTabIndex(3))},
        {"0", key("0", 0, KeyCode::digit0), palette(CommandPaletteAction::switchToTabIndex(0))},
        {"Shift+7", shifted("&", 0, KeyCode::digit7), palette(CommandPaletteAction::of(Kind::closeCurrentTab))},
        {"Shift+8", shifted("*", 0, KeyCode::digit8), Outcome::ignored()},
        {"Alt+c", key("c", KeyModifier::option), Outcome::ignored()},
        {"z", key("z"), Outcome::ignored()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(f.press(prefix), Outcome::consumed()) << c.name;
        EXPECT_EQ(f.press(c.second), c.expected) << c.name;
    }
}

TEST(KeyDispatchTest, RebindedPrefixStartsByKeyAndModifiersAlone) {
    Fixture f;
    StoredShortcut recorded;
    recorded.key = "a";
    recorded.control = true;
    recorded.keyCode = 0; // as a recorder stores it
    f.overrides[ShortcutAction::tmuxPrefix] = recorded;
    EXPECT_EQ(f.press(key("b", KeyModifier::control)), Outcome::ignored());
    EXPECT_EQ(f.press(key("a", KeyModifier::control)), Outcome::consumed());
    EXPECT_EQ(f.press(key("c")), palette(CommandPaletteAction::of(Kind::newTerminal)));
}

} // namespace keyboardshortcutdispatchertests
