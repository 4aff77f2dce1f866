// The key map of both focuses: every action's default key outside a terminal
// and while a terminal has focus, no two sharing a key in either, each key
// dispatching its own action, the footer and the cheat sheet showing exactly
// these texts, rebound keys meeting as the terminal form says, and the
// window's fixed history steps.
#include "commands/KeyboardShortcutDispatcher.h"
#include "commands/KeyboardShortcutSettings.h"
#include "commands/ShortcutCheatSheetFooterModel.h"
#include "commands/ShortcutCheatSheetModel.h"
#include "commands/ShortcutKeyMap.h"
#include "foundation/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Quenlark;

namespace {

struct Keys {
    const char *id; // an action id, or "quit"
    const char *elsewhere;
    const char *terminal;
};

// Every action and Quit, in declaration order.
const Keys defaultKeys[] = {
    {"commandPalette", "Ctrl+P", "Ctrl+Shift+P"},
    {"commandPaletteCommandMode", "Ctrl+Shift+P", "Ctrl+Alt+Shift+P"},
    {"commandPaletteAskAI", "Ctrl+K", "Ctrl+Shift+K"},
    {"newTerminal", "Ctrl+T", "Ctrl+Shift+T"},
    {"reopenClosedTab", "Ctrl+Shift+T", "Ctrl+Alt+Shift+T"},
    {"closeCurrentTab", "Ctrl+W", "Ctrl+Shift+W"},
    {"nextSidebarTab", "Ctrl+Shift+]", "Ctrl+Alt+Shift+]"},
    {"prevSidebarTab", "Ctrl+Shift+[", "Ctrl+Alt+Shift+["},
    {"selectWorkspaceByNumber", "Ctrl+1…9", "Ctrl+Shift+1…9"},
    {"toggleDeveloperDebug", "Ctrl+Shift+I", "Ctrl+Alt+Shift+I"},
    {"toggleSidebar", "Ctrl+B", "Ctrl+Shift+B"},
    {"splitRight", "Ctrl+D", "Ctrl+Shift+D"},
    {"splitDown", "Ctrl+Shift+D", "Ctrl+Alt+Shift+D"},
    {"focusLeft", "Ctrl+Alt+Left", "Ctrl+Alt+Left"},
    {"focusRight", "Ctrl+Alt+Right", "Ctrl+Alt+Right"},
    {"focusUp", "Ctrl+Alt+Up", "Ctrl+Alt+Up"},
    {"focusDown", "Ctrl+Alt+Down", "Ctrl+Alt+Down"},
    {"toggleSplitZoom", "Ctrl+Shift+Enter", "Ctrl+Shift+Enter"},
    {"nextSurface", "Super+Tab", "Super+Tab"},
    {"prevSurface", "Super+Shift+Tab", "Super+Shift+Tab"},
    {"selectSurfaceByNumber", "Super+1…9", "Super+1…9"},
    {"renameWorkspace", "Ctrl+Shift+R", "Ctrl+Alt+Shift+R"},
    {"renameSurface", "Ctrl+Alt+R", "Ctrl+Alt+R"},
    {"jumpToUnread", "Ctrl+Shift+U", "Ctrl+Shift+U"},
    {"triggerFlash", "Ctrl+Shift+H", "Ctrl+Shift+H"},
    {"showNotifications", "Ctrl+I", "Ctrl+Shift+I"},
    {"toggleFullScreen", "Ctrl+Super+F", "Ctrl+Super+F"},
    {"focusBrowserAddressBar", "Ctrl+L", "Ctrl+Shift+L"},
    {"browserBack", "Ctrl+[", "Ctrl+Shift+["},
    {"browserForward", "Ctrl+]", "Ctrl+Shift+]"},
    {"browserReload", "Ctrl+R", "Ctrl+Shift+R"},
    {"find", "Ctrl+F", "Ctrl+Shift+F"},
    {"findNext", "Ctrl+G", "Ctrl+Shift+G"},
    {"findPrevious", "Ctrl+Alt+G", "Ctrl+Alt+G"},
    {"hideFind", "Ctrl+Alt+F", "Ctrl+Alt+F"},
    {"useSelectionForFind", "Ctrl+E", "Ctrl+Shift+E"},
    {"openBrowser", "Ctrl+Shift+L", "Ctrl+Alt+Shift+L"},
    {"globalSearch", "Ctrl+Shift+F", "Ctrl+Alt+Shift+F"},
    {"refreshCurrentView", "Ctrl+Super+R", "Ctrl+Super+R"},
    {"cancelCurrentOperation", "Ctrl+.", "Ctrl+Shift+."},
    {"showShortcutCheatSheet", "Ctrl+/", "Ctrl+Shift+/"},
    {"linearNavigationPrefix", "G", "G"},
    {"tmuxPrefix", "Super+B", "Super+B"},
    {"quit", "Ctrl+Q", "Ctrl+Shift+Q"},
};

// Keys a terminal keeps for itself (copy and paste).
const std::set<std::string> terminalEditKeys{"Ctrl+Shift+C", "Ctrl+Shift+V"};

std::string textOf(const ShortcutKeyMap &keys, const std::string &id, ShortcutFocus focus) {
    if (id == quitShortcutId)
        return keys.quitText(focus);
    return keys.text(*ShortcutActions::fromId(id), focus);
}

// The press a binding asks for: the key without modifiers as its character,
// arrows, Tab and Return by key code, a numbered binding with the digit 5.
KeyEventRecord pressOf(const StoredShortcut &binding, bool numbered) {
    KeyEventRecord event;
    event.modifierFlags = (binding.command ? KeyModifier::command : 0) | (binding.shift ? KeyModifier::shift : 0) |
                          (binding.option ? KeyModifier::option : 0) | (binding.control ? KeyModifier::control : 0);
    const std::map<std::string, std::uint16_t> codes{
        {shortcutKeyLeft, KeyCode::leftArrow}, {shortcutKeyRight, KeyCode::rightArrow},
        {shortcutKeyUp, KeyCode::upArrow},     {shortcutKeyDown, KeyCode::downArrow},
        {shortcutKeyTab, KeyCode::tab},        {shortcutKeyReturn, KeyCode::returnKey}};
    if (numbered) {
        event.keyCode = KeyCode::digit5;
        event.characters = event.charactersIgnoringModifiers = "5";
    } else if (const auto code = codes.find(binding.key); code != codes.end()) {
        event.keyCode = code->second;
        event.characters = event.charactersIgnoringModifiers = std::string();
    } else {
        event.characters = event.charactersIgnoringModifiers = binding.key;
    }
    return event;
}

} // namespace

TEST(ShortcutKeyMapTest, EveryActionHasItsOwnKeyInBothFocuses) {
    const ShortcutKeyMap keys = ShortcutKeyMap::defaults();
    ASSERT_EQ(std::size(defaultKeys), shortcutActionCount + 1);
    std::map<std::string, std::string> elsewhere, terminal; // key text -> id
    for (std::size_t i = 0; i < std::size(defaultKeys); ++i) {
        const Keys &row = defaultKeys[i];
        if (i < shortcutActionCount) {
            ASSERT_EQ(shortcutActionId(ShortcutActions::allCases()[i]), row.id);
        }
        EXPECT_EQ(textOf(keys, row.id, ShortcutFocus::elsewhere), row.elsewhere) << row.id;
        EXPECT_EQ(textOf(keys, row.id, ShortcutFocus::terminal), row.terminal) << row.id << " in a terminal";
        EXPECT_TRUE(elsewhere.emplace(row.elsewhere, row.id).second)
            << row.id << " shares " << row.elsewhere << " with " << elsewhere[row.elsewhere];
        EXPECT_TRUE(terminal.emplace(row.terminal, row.id).second)
            << row.id << " shares " << row.terminal << " in a terminal with " << terminal[row.terminal];
        EXPECT_FALSE(terminalEditKeys.contains(row.terminal)) << row.id;
    }
    EXPECT_TRUE(keys.conflictDescriptions().empty());
    // The window's history steps: Browser Back and Forward's keys outside a terminal.
    EXPECT_EQ(keys.historyStepText(HistoryStep::back), "Ctrl+[");
    EXPECT_EQ(keys.historyStepText(HistoryStep::forward), "Ctrl+]");
}

TEST(ShortcutKeyMapTest, EachKeyDispatchesItsOwnActionWhereItsFocusIs) {
    KeyboardShortcutDispatcher dispatcher(&defaultShortcut);
    const ShortcutKeyMap keys = ShortcutKeyMap::defaults();
    using Outcome = KeyboardShortcutDispatchOutcome;
    for (const ShortcutFocus focus : {ShortcutFocus::elsewhere, ShortcutFocus::terminal}) {
        const KeyboardShortcutContext context{false, focus == ShortcutFocus::terminal, false};
        const char *where = focus == ShortcutFocus::terminal ? " in a terminal" : "";
        for (ShortcutAction action : ShortcutActions::allCases()) {
            const bool numbered = isNumberedAction(action);
            const Outcome outcome = dispatcher.dispatch(pressOf(keys.binding(action, focus), numbered), context);
            if (isChordPrefixAction(action)) {
                // A prefix starts its chord outside a terminal only; a second press clears it.
                EXPECT_EQ(outcome, focus == ShortcutFocus::terminal ? Outcome::ignored() : Outcome::consumed())
                    << shortcutActionId(action) << where;
                dispatcher.dispatch(pressOf(keys.binding(action, focus), false), context);
                continue;
            }
            const auto expected =
                numbered ? KeyboardShortcutCommand::numbered(action, 5) : KeyboardShortcutCommand::shortcut(action);
            EXPECT_EQ(outcome, Outcome::of(expected)) << shortcutActionId(action) << where;
        }
        EXPECT_EQ(dispatcher.dispatch(pressOf(keys.quitBinding(focus), false), context),
                  Outcome::of(KeyboardShortcutCommand::quit()))
            << "quit" << where;
    }
}

TEST(ShortcutKeyMapTest, FooterAndCheatSheetShowTheKeysOfTheFocus) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    settings.setDeveloperToolsEnabled(true);
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    ShortcutCheatSheetFooterModel footer(shortcuts, settings);
    ShortcutCheatSheetModel sheet(shortcuts, settings);
    QAbstractItemModelTester footerTester(&footer, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester sheetTester(&sheet, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::map<std::string, std::pair<std::string, std::string>> expected;
    for (const Keys &row : defaultKeys)
        expected[row.id] = {row.elsewhere, row.terminal};

    for (const ShortcutFocus focus : {ShortcutFocus::elsewhere, ShortcutFocus::terminal}) {
        const bool inTerminal = focus == ShortcutFocus::terminal;
        const auto keyOf = [&](const std::string &id) {
            return inTerminal ? expected.at(id).second : expected.at(id).first;
        };
        footer.setFocus(focus);
        ASSERT_EQ(footer.items().size(), shortcutActionCount);
        for (const auto &item : footer.items())
            EXPECT_EQ(item.shortcut.toStdString(), keyOf(std::string(shortcutActionId(item.action))))
                << shortcutActionId(item.action);
        EXPECT_EQ(footer.openHelpText().toStdString(),
                  "Open shortcut cheat sheet (" + keyOf("showShortcutCheatSheet") + ")");

        sheet.open(focus);
        EXPECT_TRUE(sheet.visible());
        // Every action and Quit; the chord prefixes only outside a terminal.
        EXPECT_EQ(sheet.rows().size(), shortcutActionCount + 1 - (inTerminal ? 2 : 0));
        for (const auto &row : sheet.rows())
            EXPECT_EQ(row.shortcut.toStdString(), keyOf(row.id.toStdString())) << row.id.toStdString();
        EXPECT_EQ(sheet.rows().back().title, QStringLiteral("Quit Quenlark"));
        sheet.close();
        EXPECT_FALSE(sheet.visible());
    }

    // A rebinding reaches the footer in the terminal focus at once.
    StoredShortcut ctrlJ;
    ctrlJ.key = "j";
    ctrlJ.command = true;
    shortcuts.save(ctrlJ, ShortcutAction::splitRight);
    const auto split = std::find_if(footer.items().begin(), footer.items().end(),
                                    [](const auto &item) { return item.action == ShortcutAction::splitRight; });
    ASSERT_NE(split, footer.items().end());
    EXPECT_EQ(split->shortcut, QStringLiteral("Ctrl+Shift+J"));
    // Split Down, no longer met by Split Right's terminal form, keeps Ctrl+Shift+D there.
    EXPECT_EQ(shortcuts.keyMap().text(ShortcutAction::splitDown, ShortcutFocus::terminal), "Ctrl+Shift+D");
    // The history steps keep their keys whatever Browser Back is bound to.
    StoredShortcut altLeft;
    altLeft.key = shortcutKeyLeft;
    altLeft.option = true;
    shortcuts.save(altLeft, ShortcutAction::browserBack);
    ASSERT_EQ(shortcuts.keyMap().text(ShortcutAction::browserBack, ShortcutFocus::elsewhere), "Alt+Left");
    EXPECT_EQ(shortcuts.keyMap().historyStepText(HistoryStep::back), "Ctrl+[");
}
