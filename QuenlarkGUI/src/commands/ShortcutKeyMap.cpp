/*
 * Holds two parallel arrays of bindings, one per focus, indexed by action with Quit in the extra
 * last slot. The constructor fills the first from the provider, adds Quit and then derives the
 * second from it in two passes. The lookups, the key texts and the conflict report all read these
 * arrays, so they agree on what a key is in each focus.
 */
#include "commands/ShortcutKeyMap.h"

#include "commands/ShortcutText.h"
#include "foundation/UnicodeText.h"

#include <algorithm>
#include <map>

namespace Quenlark {

namespace {

// Two first strokes that a key press cannot tell apart (key codes aside).
bool sameStroke(const StoredShortcut &a, const StoredShortcut &b) {
    // Keys are compared lower-cased, so "D" and "d" count as one; a chord never equals anything
    // here.
    return !a.isChord() && !b.isChord() && lowercased(a.key) == lowercased(b.key) && a.command == b.command &&
           a.shift == b.shift && a.option == b.option && a.control == b.control;
}

// Here `command` stands for Ctrl and `control` for Super. Shift is not looked at: both Ctrl+D and
// Ctrl+Shift+D pass, and callers test it themselves where it matters.
bool isPlainCtrl(const StoredShortcut &shortcut) {
    return !shortcut.isChord() && shortcut.command && !shortcut.option && !shortcut.control;
}

std::string_view entryId(std::size_t index) {
    return index < shortcutActionCount ? shortcutActionId(ShortcutActions::allCases()[index])
                                       : std::string_view(quitShortcutId);
}

} // namespace

StoredShortcut quitShortcut() {
    StoredShortcut shortcut;
    shortcut.key = "q";
    shortcut.command = true;
    return shortcut;
}

StoredShortcut historyStepShortcut(HistoryStep step) {
    StoredShortcut shortcut;
    shortcut.key = step == HistoryStep::back ? "[" : "]";
    shortcut.command = true;
    return shortcut;
}

StoredShortcut terminalShiftedShortcut(StoredShortcut shortcut) {
    if (isPlainCtrl(shortcut))
        shortcut.shift = true;
    return shortcut;
}

ShortcutKeyMap::ShortcutKeyMap(const Provider &provider) {
    for (ShortcutAction action : ShortcutActions::allCases())
        m_elsewhere[static_cast<std::size_t>(action)] = provider(action);
    // Must be in place before the derivation, because Quit takes part in it: Ctrl+Q becomes
    // Ctrl+Shift+Q in a terminal and pushes a binding already there on to Ctrl+Alt+Shift+Q.
    m_elsewhere[quitIndex] = quitShortcut();
    deriveTerminalBindings();
}

ShortcutKeyMap ShortcutKeyMap::defaults() { return ShortcutKeyMap(&defaultShortcut); }

void ShortcutKeyMap::deriveTerminalBindings() {
    // Remembers which bindings got their Shift here, as m_terminal alone no longer tells them from
    // those that had it before.
    std::array<bool, shortcutActionCount + 1> gainedShift{};
    for (std::size_t i = 0; i < m_elsewhere.size(); ++i) {
        const StoredShortcut &binding = m_elsewhere[i];
        // The bound is tested first, since allCases() has no entry for the Quit slot.
        const bool prefix = i < shortcutActionCount && isChordPrefixAction(ShortcutActions::allCases()[i]);
        gainedShift[i] = !prefix && isPlainCtrl(binding) && !binding.shift;
        m_terminal[i] = prefix ? binding : terminalShiftedShortcut(binding);
    }
    // A Ctrl+Shift binding that a shifted Ctrl binding now meets moves on to
    // Ctrl+Alt+Shift.
    for (std::size_t i = 0; i < m_elsewhere.size(); ++i) {
        const StoredShortcut &binding = m_elsewhere[i];
        if (!isPlainCtrl(binding) || !binding.shift)
            continue;
        // With Ctrl+D on one action and Ctrl+Shift+D on another, the first pass gives both
        // Ctrl+Shift+D and this one moves the second to Ctrl+Alt+Shift+D. Bindings that gained
        // Shift are never altered in this pass, so the result does not depend on the order of the
        // actions.
        for (std::size_t j = 0; j < m_elsewhere.size(); ++j) {
            if (j != i && gainedShift[j] && sameStroke(m_terminal[j], m_terminal[i])) {
                m_terminal[i].option = true;
                break;
            }
        }
    }
}

const StoredShortcut &ShortcutKeyMap::binding(ShortcutAction action, ShortcutFocus focus) const {
    const auto index = static_cast<std::size_t>(action);
    return focus == ShortcutFocus::terminal ? m_terminal[index] : m_elsewhere[index];
}

const StoredShortcut &ShortcutKeyMap::quitBinding(ShortcutFocus focus) const {
    return focus == ShortcutFocus::terminal ? m_terminal[quitIndex] : m_elsewhere[quitIndex];
}

std::string ShortcutKeyMap::text(ShortcutAction action, ShortcutFocus focus) const {
    const StoredShortcut &shortcut = binding(action, focus);
    return isNumberedAction(action) ? numberedShortcutText(shortcut) : shortcutText(shortcut);
}

std::string ShortcutKeyMap::quitText(ShortcutFocus focus) const { return shortcutText(quitBinding(focus)); }

std::string ShortcutKeyMap::historyStepText(HistoryStep step) const { return shortcutText(historyStepShortcut(step)); }

std::vector<std::string> ShortcutKeyMap::conflictDescriptions() const {
    std::vector<std::string> descriptions;
    for (const ShortcutFocus focus : {ShortcutFocus::elsewhere, ShortcutFocus::terminal}) {
        // Grouped by the text shown to the user, separately for each focus, as two bindings may
        // meet in one focus and not in the other.
        std::map<std::string, std::vector<std::string_view>> groups;
        // Runs up to and including quitIndex, so that a binding on the Quit key is reported too.
        for (std::size_t i = 0; i <= quitIndex; ++i) {
            if (i < shortcutActionCount) {
                const ShortcutAction action = ShortcutActions::allCases()[i];
                if (!isChordPrefixAction(action))
                    groups[text(action, focus)].push_back(entryId(i));
            } else {
                groups[quitText(focus)].push_back(entryId(i));
            }
        }
        for (auto &[keys, ids] : groups) {
            if (ids.size() < 2)
                continue;
            // Sorted by id rather than enum order, which keeps the line stable. The ids are joined
            // by a bare comma, as in "Ctrl+R: browserReload,refreshCurrentView".
            std::sort(ids.begin(), ids.end());
            std::string line = keys + (focus == ShortcutFocus::terminal ? " in a terminal: " : ": ");
            for (std::size_t n = 0; n < ids.size(); ++n)
                line += (n ? "," : "") + std::string(ids[n]);
            descriptions.push_back(std::move(line));
        }
    }
    std::sort(descriptions.begin(), descriptions.end());
    return descriptions;
}

} // namespace Quenlark
