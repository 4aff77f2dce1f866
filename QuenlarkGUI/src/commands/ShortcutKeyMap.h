#pragma once
// ShortcutKeyMap: the key every action answers to in each focus, from the
// bindings in force, and the one place that derives a binding's form while a
// terminal has focus:
// - elsewhere an action's key is its binding (Command is Ctrl);
// - in a terminal a Ctrl binding with neither Alt nor Super gains Shift, so
//   Ctrl-letters reach the shell (Ctrl+D splits, Ctrl+Shift+D there); where
//   that makes it meet a binding that already had Shift (Ctrl+Shift+D), the
//   one that already had Shift takes Ctrl+Alt+Shift; bindings with Alt or
//   Super (Ctrl+Alt+Up) are the application's in both focuses and keep their
//   form.
// The application's Quit (Ctrl+Q) is part of the map, and so are the window's
// history steps Back (Ctrl+[) and Forward (Ctrl+]), fixed whatever the
// settings say (Browser Back and Forward share them: a key with no browser to
// move steps through the window's history). Conflicts are bindings
// with the same key text in one focus, reported with this platform's key
// names. Pure; any thread.

#include "commands/ShortcutAction.h"
#include "commands/StoredShortcut.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace Quenlark {

enum class ShortcutFocus { elsewhere, terminal };

// The platform's Quit: Ctrl+Q (fixed; settings cannot change it).
StoredShortcut quitShortcut();
// The id Quit has in conflict reports.
inline constexpr char quitShortcutId[] = "quit";

// The window's history steps, as the toolbar's buttons and their keys take them.
enum class HistoryStep { back, forward };
// Their keys: Ctrl+[ and Ctrl+] (fixed; settings cannot change them).
StoredShortcut historyStepShortcut(HistoryStep step);

// A binding as it applies while a terminal has focus, before meetings are
// resolved: a Ctrl stroke without Alt or Super gains Shift.
StoredShortcut terminalShiftedShortcut(StoredShortcut shortcut);

class ShortcutKeyMap {
public:
    using Provider = std::function<StoredShortcut(ShortcutAction)>;

    // Reads every action's binding once.
    explicit ShortcutKeyMap(const Provider &provider);
    // The built-in defaults.
    static ShortcutKeyMap defaults();

    const StoredShortcut &binding(ShortcutAction action, ShortcutFocus focus) const;
    const StoredShortcut &quitBinding(ShortcutFocus focus) const;

    // The key text shown to the user: "Ctrl+Shift+P"; the numbered actions
    // with their digit range ("Ctrl+1…9").
    std::string text(ShortcutAction action, ShortcutFocus focus) const;
    std::string quitText(ShortcutFocus focus) const;
    // The key of a history step: "Ctrl+[" (one form: the steps take no part
    // in a terminal's keys).
    std::string historyStepText(HistoryStep step) const;

    // Bindings that share a key in one focus, each "Ctrl+R: browserReload,
    // refreshCurrentView" (ids sorted), terminal ones as "Ctrl+Alt+Shift+D in
    // a terminal: ...", sorted. The chord prefixes take no part (they only
    // start chords, and none starts in a terminal).
    std::vector<std::string> conflictDescriptions() const;

private:
    ShortcutKeyMap() = default;
    void deriveTerminalBindings();

    static constexpr std::size_t quitIndex = shortcutActionCount;
    std::array<StoredShortcut, shortcutActionCount + 1> m_elsewhere;
    std::array<StoredShortcut, shortcutActionCount + 1> m_terminal;
};

} // namespace Quenlark
