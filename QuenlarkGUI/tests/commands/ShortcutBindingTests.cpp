// Shortcut actions, bindings (JSON, display texts), key matching and the
// platform key map.
#include "commands/PlatformKeyMap.h"
#include "commands/ShortcutAction.h"
#include "commands/ShortcutMatching.h"
#include "commands/ShortcutText.h"
#include "commands/StoredShortcut.h"

#include <QKeyEvent>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

StoredShortcut binding(std::string key, bool command, bool shift = false, bool option = false, bool control = false) {
    StoredShortcut s;
    s.key = std::move(key);
    s.command = command;
    s.shift = shift;
    s.option = option;
    s.control = control;
    return s;
}

KeyEventRecord press(std::optional<std::string> ignoring, std::uint64_t flags, std::uint16_t keyCode = KeyCode::unknown,
                     std::optional<std::string> characters = {}) {
    return {std::move(characters), std::move(ignoring), flags, keyCode};
}

} // namespace

TEST(ShortcutActionTest, IdsListsAndDefaults) {
    EXPECT_EQ(ShortcutActions::allCases().size(), 43u);
    EXPECT_EQ(ShortcutActions::fromId("tmuxPrefix"), ShortcutAction::tmuxPrefix);
    EXPECT_EQ(ShortcutActions::fromId("CommandPalette"), std::nullopt);
    EXPECT_EQ(ShortcutActions::fromId("commandpalette"), std::nullopt);
    for (ShortcutAction action : ShortcutActions::allCases())
        EXPECT_EQ(ShortcutActions::fromId(shortcutActionId(action)), action);

    const auto order = ShortcutActions::dispatchOrder();
    ASSERT_EQ(order.size(), 41u);
    EXPECT_EQ(order[9], ShortcutAction::splitDown);
    EXPECT_EQ(order[10], ShortcutAction::toggleDeveloperDebug);
    for (ShortcutAction action : order)
        EXPECT_FALSE(isChordPrefixAction(action));

    // Default bindings shown in the design's symbols.
    const std::vector<std::pair<ShortcutAction, std::string>> shown{{ShortcutAction::commandPaletteCommandMode, "⇧⌘P"},
                                                                    {ShortcutAction::focusLeft, "⌥⌘←"},
                                                                    {ShortcutAction::toggleSplitZoom, "⇧⌘↩"},
                                                                    {ShortcutAction::prevSurface, "⌃⇧Tab"},
                                                                    {ShortcutAction::toggleFullScreen, "⌃⌘F"},
                                                                    {ShortcutAction::linearNavigationPrefix, "G"},
                                                                    {ShortcutAction::tmuxPrefix, "⌃B"},
                                                                    {ShortcutAction::cancelCurrentOperation, "⌘."}};
    for (const auto &[action, text] : shown)
        EXPECT_EQ(defaultShortcut(action).displayString(), text) << shortcutActionId(action);
    EXPECT_EQ(defaultShortcut(ShortcutAction::selectSurfaceByNumber).numberedDisplayString(), "⌃1…9");
    EXPECT_EQ(shortcutActionTitle(ShortcutAction::selectWorkspaceByNumber), "Select Workspace 1…9");
}

TEST(ShortcutActionTest, NumberedNormalisation) {
    struct Case {
        ShortcutAction action;
        std::string key;
        std::optional<std::string> chordKey;
        bool accepted;
        std::string storedFirstKey;
    };
    const std::vector<Case> cases{
        {ShortcutAction::selectSurfaceByNumber, "7", {}, true, "1"},
        {ShortcutAction::selectSurfaceByNumber, "+5", {}, true, "1"},
        {ShortcutAction::selectSurfaceByNumber, "0", {}, false, ""},
        {ShortcutAction::selectSurfaceByNumber, "10", {}, false, ""},
        {ShortcutAction::selectSurfaceByNumber, "a", {}, false, ""},
        {ShortcutAction::selectSurfaceByNumber, "", {}, false, ""},
        {ShortcutAction::selectWorkspaceByNumber, "x", "4", true, "x"}, // only the chord key counts
        {ShortcutAction::selectWorkspaceByNumber, "4", "x", false, ""},
        {ShortcutAction::find, "7", {}, true, "7"}, // other actions unchanged
    };
    for (const auto &c : cases) {
        StoredShortcut s = binding(c.key, true);
        s.chordKey = c.chordKey;
        s.keyCode = 42;
        const auto normalized = normalizedShortcut(c.action, s);
        ASSERT_EQ(normalized.has_value(), c.accepted) << c.key;
        if (!normalized)
            continue;
        EXPECT_EQ(normalized->key, c.storedFirstKey);
        EXPECT_EQ(normalized->keyCode, 42);
        if (c.chordKey && isNumberedAction(c.action)) {
            EXPECT_EQ(normalized->chordKey, "1");
        }
    }
}

TEST(StoredShortcutTest, JsonReadAndWrite) {
    const auto minimal = StoredShortcut::fromJsonText(R"({"key":"x"})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, binding("x", false));

    struct Case {
        const char *json;
        bool valid;
    };
    const std::vector<Case> cases{
        {R"({"command":true})", false},
        {R"({"key":1})", false},
        {R"({"key":"p","command":"yes"})", false},
        {R"({"key":"p","keyCode":65536})", false},
        {R"({"key":"p","keyCode":-1})", false},
        {R"({"key":"p","chordKey":7})", false},
        {R"({"key":"p","keyCode":65535,"command":null,"unknown":[1]})", true},
        {R"("cmd+p")", false},
        {R"([])", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StoredShortcut::fromJsonText(c.json).has_value(), c.valid) << c.json;

    const auto emptyChord = StoredShortcut::fromJsonText(R"({"key":"b","control":true,"chordKey":""})");
    ASSERT_TRUE(emptyChord);
    EXPECT_FALSE(emptyChord->isChord());

    // The default Ctrl+P written out: the key, eight flags, nothing else.
    const nlohmann::json written = defaultShortcut(ShortcutAction::commandPalette).toJson();
    EXPECT_EQ(written, nlohmann::json::parse(R"({"key":"p","command":true,"shift":false,"option":false,
        "control":false,"chordCommand":false,"chordShift":false,"chordOption":false,"chordControl":false})"));

    StoredShortcut chord = binding("k", true);
    chord.keyCode = 40;
    chord.chordKey = "s";
    chord.chordCommand = true;
    chord.chordKeyCode = 1;
    EXPECT_EQ(StoredShortcut::fromJson(chord.toJson()), chord);
}

TEST(StoredShortcutTest, DisplayTextsDesignAndLinux) {
    StoredShortcut tmuxC = binding("b", false, false, false, true);
    tmuxC.chordKey = "c";
    EXPECT_EQ(tmuxC.displayString(), "⌃B C");
    EXPECT_EQ(shortcutText(tmuxC), "Super+B C");

    struct Case {
        StoredShortcut shortcut;
        std::string linux;
    };
    const std::vector<Case> cases{
        {binding("p", true), "Ctrl+P"},
        {binding("p", true, true), "Ctrl+Shift+P"},
        {binding(shortcutKeyLeft, true, false, true), "Ctrl+Alt+Left"},
        {binding(shortcutKeyReturn, true, true), "Ctrl+Shift+Enter"},
        {binding(shortcutKeyTab, false, true, false, true), "Super+Shift+Tab"},
        {binding(" ", false, false, true), "Alt+Space"},
        {binding("/", true), "Ctrl+/"},
        {binding("g", false), "G"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortcutText(c.shortcut), c.linux);
    EXPECT_EQ(numberedShortcutText(binding("1", true)), "Ctrl+1…9");
    EXPECT_EQ(numberedShortcutText(binding("1", false, false, false, true)), "Super+1…9");
}

TEST(ShortcutMatchingTest, StrokeRules) {
    constexpr auto cmd = KeyModifier::command;
    constexpr auto shift = KeyModifier::shift;
    const StoredShortcut ctrlP = binding("p", true);
    const StoredShortcut bracket = binding("]", true, true);
    const StoredShortcut comma = binding(",", true, true);
    const StoredShortcut left = binding(shortcutKeyLeft, true, false, true);
    const StoredShortcut zoom = binding(shortcutKeyReturn, true, true);
    struct Case {
        const char *name;
        StoredShortcut shortcut;
        KeyEventRecord event;
        bool matches;
    };
    const std::vector<Case> cases{
        {"plain", ctrlP, press("p", cmd), true},
        {"extra Alt", ctrlP, press("p", cmd | KeyModifier::option), false},
        {"Caps Lock ignored", ctrlP, press("p", cmd | KeyModifier::capsLock), true},
        {"Help bit fails", ctrlP, press("p", cmd | KeyModifier::help), false},
        {"upper-case character", ctrlP, press("P", cmd), true},
        {"no modifier", ctrlP, press("p", 0), false},
        {"shifted character mapped", bracket, press("", cmd | shift, KeyCode::unknown, "}"), true},
        {"ignoring text wins over characters", bracket, press("}", cmd | shift, KeyCode::unknown, "}"), false},
        {"< is comma only on its key", comma, press("", cmd | shift, KeyCode::comma, "<"), true},
        {"< on another key", comma, press("", cmd | shift, 7, "<"), false},
        {"arrow by key code", left, press("x", cmd | KeyModifier::option, KeyCode::leftArrow), true},
        {"arrow character without key code", left, press(shortcutKeyLeft, cmd | KeyModifier::option, 5), false},
        {"Return", zoom, press("\r", cmd | shift, KeyCode::returnKey), true},
        {"keypad Enter", zoom, press("\r", cmd | shift, KeyCode::keypadEnter), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortcutMatches(c.shortcut, c.event), c.matches) << c.name;

    StoredShortcut chord = ctrlP;
    chord.chordKey = "s";
    EXPECT_FALSE(shortcutMatches(chord, press("p", cmd)));
}

TEST(ShortcutMatchingTest, NumberedDigits) {
    constexpr auto cmd = KeyModifier::command;
    const StoredShortcut numbered = binding("1", true);
    struct Case {
        const char *name;
        KeyEventRecord event;
        std::optional<int> digit;
    };
    const std::vector<Case> cases{
        {"digit text", press("5", cmd, KeyCode::digit5), 5},
        {"zero", press("0", cmd, KeyCode::digit0), std::nullopt},
        {"shifted digit on its key", press("%", cmd | KeyModifier::shift, KeyCode::digit5), std::nullopt},
        {"by key code alone", press(std::nullopt, cmd, KeyCode::digit9), 9},
        {"wrong modifiers", press("5", KeyModifier::control, KeyCode::digit5), std::nullopt},
        {"letter", press("a", cmd), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matchNumberedShortcut(c.event, numbered), c.digit) << c.name;
    // A shifted digit counts for a binding that asks for Shift.
    EXPECT_EQ(matchNumberedShortcut(press("%", cmd | KeyModifier::shift, KeyCode::digit5), binding("1", true, true)),
              5);
}

TEST(PlatformKeyMapTest, QtEventsBecomeRecords) {
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        KeyEventRecord expected;
    };
    const std::vector<Case> cases{
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, QStringLiteral("\x10"), {"p", "p", KeyModifier::command, 35}},
        {"Ctrl+Shift+P",
         Qt::Key_P,
         Qt::ControlModifier | Qt::ShiftModifier,
         QString(),
         {"P", "P", KeyModifier::command | KeyModifier::shift, 35}},
        {"Ctrl+Shift+]",
         Qt::Key_BraceRight,
         Qt::ControlModifier | Qt::ShiftModifier,
         QString(),
         {"}", "", KeyModifier::command | KeyModifier::shift, 30}},
        {"Shift+7",
         Qt::Key_Ampersand,
         Qt::ShiftModifier,
         QStringLiteral("&"),
         {"&", "", KeyModifier::shift, KeyCode::digit7}},
        {"Ctrl+5", Qt::Key_5, Qt::ControlModifier, QString(), {"5", "5", KeyModifier::command, KeyCode::digit5}},
        {"Meta+Tab",
         Qt::Key_Tab,
         Qt::MetaModifier,
         QStringLiteral("\t"),
         {std::nullopt, "", KeyModifier::control, KeyCode::tab}},
        {"Meta+Shift+Tab",
         Qt::Key_Backtab,
         Qt::MetaModifier | Qt::ShiftModifier,
         QString(),
         {std::nullopt, "", KeyModifier::control | KeyModifier::shift, KeyCode::tab}},
        {"Alt+Ctrl+Left",
         Qt::Key_Left,
         Qt::AltModifier | Qt::ControlModifier,
         QString(),
         {std::nullopt, "", KeyModifier::option | KeyModifier::command, KeyCode::leftArrow}},
        {"keypad Enter",
         Qt::Key_Enter,
         Qt::KeypadModifier,
         QStringLiteral("\r"),
         {std::nullopt, "", KeyModifier::numericPad, KeyCode::keypadEnter}},
        {"g", Qt::Key_G, Qt::NoModifier, QStringLiteral("g"), {"g", "g", 0, 5}},
        {"comma", Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","), {",", ",", 0, KeyCode::comma}},
    };
    for (const auto &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        const KeyEventRecord record = PlatformKeyMap::record(event);
        EXPECT_EQ(record.characters, c.expected.characters) << c.name;
        EXPECT_EQ(record.charactersIgnoringModifiers, c.expected.charactersIgnoringModifiers) << c.name;
        EXPECT_EQ(record.modifierFlags, c.expected.modifierFlags) << c.name;
        EXPECT_EQ(record.keyCode, c.expected.keyCode) << c.name;
    }

    // End to end: the mapped events match the bindings they should.
    const auto mapped = [](int key, Qt::KeyboardModifiers modifiers, const QString &text = {}) {
        return PlatformKeyMap::record(QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    };
    EXPECT_TRUE(shortcutMatches(defaultShortcut(ShortcutAction::nextSidebarTab),
                                mapped(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_TRUE(shortcutMatches(defaultShortcut(ShortcutAction::prevSurface),
                                mapped(Qt::Key_Backtab, Qt::MetaModifier | Qt::ShiftModifier)));
    EXPECT_TRUE(shortcutMatches(defaultShortcut(ShortcutAction::showShortcutCheatSheet),
                                mapped(Qt::Key_Slash, Qt::ControlModifier)));
    EXPECT_EQ(matchNumberedShortcut(mapped(Qt::Key_3, Qt::ControlModifier),
                                    defaultShortcut(ShortcutAction::selectWorkspaceByNumber)),
              3);
}
