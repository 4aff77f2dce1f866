#include "commands/ShortcutAction.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace Quenlark {

namespace {

enum Mod : unsigned { none = 0, cmd = 1, shift = 2, opt = 4, ctrl = 8 };

struct ActionRow {
    ShortcutAction action;
    std::string_view id;
    std::string_view title;
    unsigned modifiers;
    std::string_view key;
};

constexpr std::array<ActionRow, shortcutActionCount> rows{{
    {ShortcutAction::commandPalette, "commandPalette", "Open Launcher", cmd, "p"},
    {ShortcutAction::commandPaletteCommandMode, "commandPaletteCommandMode", "Command Palette", cmd | shift, "p"},
    {ShortcutAction::commandPaletteAskAI, "commandPaletteAskAI", "Ask AI", cmd, "k"},
    {ShortcutAction::newTerminal, "newTerminal", "New Terminal Tab", cmd, "t"},
    {ShortcutAction::reopenClosedTab, "reopenClosedTab", "Reopen Closed Tab", cmd | shift, "t"},
    {ShortcutAction::closeCurrentTab, "closeCurrentTab", "Close Current Tab", cmd, "w"},
    {ShortcutAction::nextSidebarTab, "nextSidebarTab", "Next Sidebar Tab", cmd | shift, "]"},
    {ShortcutAction::prevSidebarTab, "prevSidebarTab", "Previous Sidebar Tab", cmd | shift, "["},
    {ShortcutAction::selectWorkspaceByNumber, "selectWorkspaceByNumber",
     "Select Workspace 1\xE2\x80\xA6"
     "9",
     cmd, "1"},
    // Ctrl+Shift+I, as developer tools are elsewhere: Ctrl+Shift+D splits down.
    {ShortcutAction::toggleDeveloperDebug, "toggleDeveloperDebug", "Toggle Developer Debug", cmd | shift, "i"},
    {ShortcutAction::toggleSidebar, "toggleSidebar", "Toggle Sidebar", cmd, "b"},
    {ShortcutAction::splitRight, "splitRight", "Split Right", cmd, "d"},
    {ShortcutAction::splitDown, "splitDown", "Split Down", cmd | shift, "d"},
    {ShortcutAction::focusLeft, "focusLeft", "Focus Left", cmd | opt, shortcutKeyLeft},
    {ShortcutAction::focusRight, "focusRight", "Focus Right", cmd | opt, shortcutKeyRight},
    {ShortcutAction::focusUp, "focusUp", "Focus Up", cmd | opt, shortcutKeyUp},
    {ShortcutAction::focusDown, "focusDown", "Focus Down", cmd | opt, shortcutKeyDown},
    {ShortcutAction::toggleSplitZoom, "toggleSplitZoom", "Toggle Split Zoom", cmd | shift, shortcutKeyReturn},
    {ShortcutAction::nextSurface, "nextSurface", "Next Surface", ctrl, shortcutKeyTab},
    {ShortcutAction::prevSurface, "prevSurface", "Previous Surface", ctrl | shift, shortcutKeyTab},
    {ShortcutAction::selectSurfaceByNumber, "selectSurfaceByNumber",
     "Select Surface 1\xE2\x80\xA6"
     "9",
     ctrl, "1"},
    {ShortcutAction::renameWorkspace, "renameWorkspace", "Rename Workspace", cmd | shift, "r"},
    {ShortcutAction::renameSurface, "renameSurface", "Rename Surface", cmd | opt, "r"},
    {ShortcutAction::jumpToUnread, "jumpToUnread", "Jump to Latest Unread", cmd | shift, "u"},
    {ShortcutAction::triggerFlash, "triggerFlash", "Flash Focused Pane", cmd | shift, "h"},
    {ShortcutAction::showNotifications, "showNotifications", "Show Notifications", cmd, "i"},
    {ShortcutAction::toggleFullScreen, "toggleFullScreen", "Toggle Full Screen", cmd | ctrl, "f"},
    {ShortcutAction::focusBrowserAddressBar, "focusBrowserAddressBar", "Focus Browser Address Bar", cmd, "l"},
    {ShortcutAction::browserBack, "browserBack", "Browser Back", cmd, "["},
    {ShortcutAction::browserForward, "browserForward", "Browser Forward", cmd, "]"},
    {ShortcutAction::browserReload, "browserReload", "Browser Reload", cmd, "r"},
    {ShortcutAction::find, "find", "Find", cmd, "f"},
    {ShortcutAction::findNext, "findNext", "Find Next", cmd, "g"},
    {ShortcutAction::findPrevious, "findPrevious", "Find Previous", cmd | opt, "g"},
    {ShortcutAction::hideFind, "hideFind", "Hide Find", cmd | opt, "f"},
    {ShortcutAction::useSelectionForFind, "useSelectionForFind", "Use Selection for Find", cmd, "e"},
    {ShortcutAction::openBrowser, "openBrowser", "Open Browser Surface", cmd | shift, "l"},
    {ShortcutAction::globalSearch, "globalSearch", "Global Search", cmd | shift, "f"},
    // Ctrl+Super+R: Ctrl+R is the browser's reload, which refreshes the view
    // when no browser has focus.
    {ShortcutAction::refreshCurrentView, "refreshCurrentView", "Refresh Current View", cmd | ctrl, "r"},
    {ShortcutAction::cancelCurrentOperation, "cancelCurrentOperation", "Cancel Current Operation", cmd, "."},
    {ShortcutAction::showShortcutCheatSheet, "showShortcutCheatSheet", "Shortcut Cheat Sheet", cmd, "/"},
    {ShortcutAction::linearNavigationPrefix, "linearNavigationPrefix", "Navigation Chord Prefix", none, "g"},
    {ShortcutAction::tmuxPrefix, "tmuxPrefix", "Tmux-Style Chord Prefix", ctrl, "b"},
}};

const ActionRow &row(ShortcutAction action) { return rows[static_cast<std::size_t>(action)]; }

const std::vector<ShortcutAction> &allActions() {
    static const std::vector<ShortcutAction> list = [] {
        std::vector<ShortcutAction> actions;
        for (const auto &r : rows)
            actions.push_back(r.action);
        return actions;
    }();
    return list;
}

const std::vector<ShortcutAction> &dispatchList() {
    static const std::vector<ShortcutAction> list = [] {
        std::vector<ShortcutAction> actions = allActions();
        const auto split = std::find(actions.begin(), actions.end(), ShortcutAction::splitDown);
        const auto debug = std::find(actions.begin(), actions.end(), ShortcutAction::toggleDeveloperDebug);
        if (split != actions.end() && debug != actions.end() && split > debug) {
            const auto at = debug - actions.begin();
            actions.erase(split);
            actions.insert(actions.begin() + at, ShortcutAction::splitDown);
        }
        std::erase_if(actions, isChordPrefixAction);
        return actions;
    }();
    return list;
}

// Strict decimal: optional sign, then digits only.
std::optional<long> readDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

namespace ShortcutActions {

std::span<const ShortcutAction> allCases() { return allActions(); }
std::span<const ShortcutAction> dispatchOrder() { return dispatchList(); }

std::optional<ShortcutAction> fromId(std::string_view id) {
    for (const auto &r : rows) {
        if (r.id == id)
            return r.action;
    }
    return std::nullopt;
}

} // namespace ShortcutActions

std::string_view shortcutActionId(ShortcutAction action) { return row(action).id; }

std::string_view shortcutActionTitle(ShortcutAction action) { return row(action).title; }

StoredShortcut defaultShortcut(ShortcutAction action) {
    const ActionRow &r = row(action);
    StoredShortcut shortcut;
    shortcut.key = std::string(r.key);
    shortcut.command = (r.modifiers & cmd) != 0;
    shortcut.shift = (r.modifiers & shift) != 0;
    shortcut.option = (r.modifiers & opt) != 0;
    shortcut.control = (r.modifiers & ctrl) != 0;
    return shortcut;
}

bool isNumberedAction(ShortcutAction action) {
    return action == ShortcutAction::selectWorkspaceByNumber || action == ShortcutAction::selectSurfaceByNumber;
}

bool isChordPrefixAction(ShortcutAction action) {
    return action == ShortcutAction::linearNavigationPrefix || action == ShortcutAction::tmuxPrefix;
}

bool isPressableShortcutKey(std::string_view key) {
    if (key == shortcutKeyReturn || key == shortcutKeyTab)
        return true;
    if (key.empty())
        return false;
    // One UTF-8 encoded character, not a control character.
    const auto lead = static_cast<unsigned char>(key.front());
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || key.size() != length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80)
            return false;
    }
    return length > 1 || (lead > 0x20 && lead != 0x7F) || lead == ' ';
}

std::optional<StoredShortcut> normalizedShortcut(ShortcutAction action, const StoredShortcut &shortcut) {
    if (!isNumberedAction(action)) {
        // A key no keyboard produces would replace a working binding with none.
        if (!isPressableShortcutKey(shortcut.key) || (shortcut.chordKey && !isPressableShortcutKey(*shortcut.chordKey)))
            return std::nullopt;
        return shortcut;
    }
    const std::string &finalKey = shortcut.chordKey ? *shortcut.chordKey : shortcut.key;
    const auto value = readDecimal(finalKey);
    if (!value || *value < 1 || *value > 9)
        return std::nullopt;
    StoredShortcut normalized = shortcut;
    (normalized.chordKey ? *normalized.chordKey : normalized.key) = "1";
    return normalized;
}

} // namespace Quenlark
