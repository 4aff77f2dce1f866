#pragma once
// ShortcutAction: the closed set of 43 bindable application commands, in
// declaration order, with their ids (the case names, stored everywhere:
// "shortcut.<id>" settings keys, settings-file members, conflict reports),
// English labels and built-in default bindings; and the fixed lists derived
// from that order. No two defaults share a key, here or in a terminal (see
// ShortcutKeyMap). Pure data; any thread.

#include "commands/StoredShortcut.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace Quenlark {

enum class ShortcutAction {
    commandPalette,
    commandPaletteCommandMode,
    commandPaletteAskAI,
    newTerminal,
    reopenClosedTab,
    closeCurrentTab,
    nextSidebarTab,
    prevSidebarTab,
    selectWorkspaceByNumber,
    toggleDeveloperDebug,
    toggleSidebar,
    splitRight,
    splitDown,
    focusLeft,
    focusRight,
    focusUp,
    focusDown,
    toggleSplitZoom,
    nextSurface,
    prevSurface,
    selectSurfaceByNumber,
    renameWorkspace,
    renameSurface,
    jumpToUnread,
    triggerFlash,
    showNotifications,
    toggleFullScreen,
    focusBrowserAddressBar,
    browserBack,
    browserForward,
    browserReload,
    find,
    findNext,
    findPrevious,
    hideFind,
    useSelectionForFind,
    openBrowser,
    globalSearch,
    refreshCurrentView,
    cancelCurrentOperation,
    showShortcutCheatSheet,
    linearNavigationPrefix,
    tmuxPrefix,
};

inline constexpr std::size_t shortcutActionCount = 43;

namespace ShortcutActions {

// All 43 actions in declaration order.
std::span<const ShortcutAction> allCases();
// The order in which keys are tried: declaration order with splitDown moved
// before toggleDeveloperDebug, without the two chord prefixes (41 actions).
std::span<const ShortcutAction> dispatchOrder();

// The action of an id, matched exactly (case-sensitive).
std::optional<ShortcutAction> fromId(std::string_view id);

} // namespace ShortcutActions

// The action id, e.g. "commandPalette".
std::string_view shortcutActionId(ShortcutAction action);
// The English label, e.g. "Open Launcher".
std::string_view shortcutActionTitle(ShortcutAction action);
StoredShortcut defaultShortcut(ShortcutAction action);
bool isNumberedAction(ShortcutAction action);
bool isChordPrefixAction(ShortcutAction action);

// A key a binding can name: one character (not a control character), or
// Return or Tab.
bool isPressableShortcutKey(std::string_view key);

// The binding as settings and files may hold it for the action: unchanged for
// ordinary actions whose keys are pressable (none otherwise); for the numbered actions the final key (the chord's when
// chorded) must read as a decimal 1 to 9 (optional sign) and is stored as "1";
// none when it does not.
std::optional<StoredShortcut> normalizedShortcut(ShortcutAction action, const StoredShortcut &shortcut);

} // namespace Quenlark
