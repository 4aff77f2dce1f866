/*
 * Decides what a key press means in a given focus context. Single-stroke bindings are tried first,
 * and a press that matches none of them goes to the chord parser, unless a terminal has focus. The
 * parser remembers a pending prefix and its start time between calls, so its answer to a key
 * depends on the presses that reached it before. The two lookup tables translate the second key of
 * a chord, and a miss there becomes an ignored press.
 */
#include "commands/KeyboardShortcutDispatcher.h"

#include "commands/ShortcutMatching.h"
#include "foundation/UnicodeText.h"

namespace Quenlark {

namespace {

// Drops the Caps Lock, keypad and function bits before chords are compared. With Caps Lock on, a
// plain G carries 0x10000, which masks to 0 and still counts as unmodified.
constexpr std::uint64_t chordModifierMask =
    KeyModifier::shift | KeyModifier::control | KeyModifier::option | KeyModifier::command;

// A prefix is recognised by key text and modifiers alone: a recorded binding's
// key code does not stop it.
bool startsChord(const StoredShortcut &binding, const std::string &keyText, std::uint64_t modifiers) {
    // The modifiers must be equal, not merely included: a prefix bound to plain G is not started
    // by Shift+G.
    return binding.key == keyText &&
           strokeModifierFlags(binding.command, binding.shift, binding.option, binding.control) == modifiers;
}

std::optional<CommandPaletteAction> tmuxAction(const std::string &key) {
    using K = CommandPaletteAction::Kind;
    if (key == "c")
        return CommandPaletteAction::of(K::newTerminal);
    if (key == "n")
        return CommandPaletteAction::of(K::nextVisibleTab);
    if (key == "p")
        return CommandPaletteAction::of(K::previousVisibleTab);
    if (key == "w")
        return CommandPaletteAction::of(K::openTabSwitcher);
    if (key == "f")
        return CommandPaletteAction::of(K::findTab);
    // Answering with an unsupported action makes the press a command that carries a message; a
    // miss would let the key go on as ignored.
    if (key == ",")
        return CommandPaletteAction::withText(K::unsupported, "Rename tab is not available yet.");
    // The size test comes first so that key[0] is read only from a one-byte text. The digit is
    // passed on unchanged: "7" gives 7 and "0" gives 0, not 10.
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        return CommandPaletteAction::switchToTabIndex(key[0] - '0');
    return std::nullopt;
}

// Letters are independent of the tmux table: "w" opens workflows here but the tab switcher there.
std::optional<NavDestination> navigationRoute(const std::string &key) {
    if (key == "h")
        return NavDestination(NavDestination::Kind::dashboard);
    if (key == "t")
        return NavDestination::terminal(QStringLiteral("default"));
    if (key == "r")
        return NavDestination(NavDestination::Kind::runs);
    if (key == "w")
        return NavDestination(NavDestination::Kind::workflows);
    if (key == "a")
        return NavDestination(NavDestination::Kind::approvals);
    if (key == "i")
        return NavDestination(NavDestination::Kind::issues);
    if (key == "s")
        return NavDestination(NavDestination::Kind::search);
    if (key == "l")
        return NavDestination(NavDestination::Kind::logs);
    if (key == "m")
        return NavDestination(NavDestination::Kind::memory);
    return std::nullopt;
}

} // namespace

// Handles one press as either the first or the second key of a chord, depending on whether a
// prefix is pending on entry.
KeyboardChordParser::Result KeyboardChordParser::handle(const std::string &keyText, const std::string &characters,
                                                        std::uint64_t modifiers, ShortcutClock::time_point now,
                                                        bool isTextInput, bool isTerminal,
                                                        const ShortcutProvider &provider) {
    // Must run before the pending test, so that a late key is treated as a first key and may
    // itself start a chord. The comparison is strict: with the default of 1000 ms, a key after
    // exactly 1000 ms still completes the chord.
    if (m_pendingPrefix && m_pendingSince && now - *m_pendingSince > m_timeout)
        clear();
    const bool blocked = isTextInput || isTerminal;

    if (!m_pendingPrefix) {
        if (blocked)
            return NotHandled{};
        // Checked before the tmux prefix, so the navigation prefix wins if both are bound to the
        // same stroke.
        if (startsChord(provider(ShortcutAction::linearNavigationPrefix), keyText, modifiers)) {
            m_pendingPrefix = PendingPrefix::linearG;
            m_pendingSince = now;
            return Consumed{};
        }
        if (startsChord(provider(ShortcutAction::tmuxPrefix), keyText, modifiers)) {
            m_pendingPrefix = PendingPrefix::tmuxControlB;
            m_pendingSince = now;
            return Consumed{};
        }
        return NotHandled{};
    }

    // Copied because clear() empties the optional. Clearing before the key is examined means a
    // prefix gets one second key, right or wrong: in G, G, H the second G finds no route and ends
    // the chord, so H does nothing.
    const PendingPrefix pending = *m_pendingPrefix;
    clear();
    if (blocked)
        return NotHandled{};
    if (pending == PendingPrefix::tmuxControlB) {
        // Shift is accepted only for "&", which is compared with the characters produced, because
        // keyText holds the key without modifiers.
        if (modifiers == KeyModifier::shift) {
            if (characters == "&")
                return CommandPaletteAction::of(CommandPaletteAction::Kind::closeCurrentTab);
            return NotHandled{};
        }
        // The prefix's modifier has to be released first: Super+B then Super+C is not handled,
        // while Super+B then C opens a terminal.
        if (modifiers != 0)
            return NotHandled{};
        if (auto action = tmuxAction(keyText))
            return *action;
        return NotHandled{};
    }
    if (modifiers != 0)
        return NotHandled{};
    if (auto route = navigationRoute(keyText))
        return CommandPaletteAction::navigate(*route);
    return NotHandled{};
}

namespace {

// Returns the first match in the order of `actions`, so of two actions with the same binding the
// earlier one wins.
std::optional<KeyboardShortcutCommand> matchIn(const ShortcutKeyMap &keys, const KeyEventRecord &event,
                                               std::span<const ShortcutAction> actions, ShortcutFocus focus) {
    for (ShortcutAction action : actions) {
        const StoredShortcut &binding = keys.binding(action, focus);
        if (isNumberedAction(action)) {
            if (const auto digit = matchNumberedShortcut(event, binding))
                return KeyboardShortcutCommand::numbered(action, *digit);
            // A numbered action is settled by its digit match alone and never falls through to the
            // plain stroke comparison.
            continue;
        }
        // A chord's first stroke must not fire the action by itself; chords are left to the
        // parser.
        if (binding.isChord())
            continue;
        if (strokeMatches(binding.firstStroke(), event))
            return KeyboardShortcutCommand::shortcut(action);
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyboardShortcutCommand> KeyboardShortcutDispatcher::matchActions(const KeyEventRecord &event,
                                                                                std::span<const ShortcutAction> actions,
                                                                                ShortcutFocus focus) const {
    // The temporary map lives until this expression ends, and the result is a value, so nothing
    // refers to the map afterwards.
    return matchIn(ShortcutKeyMap(m_provider), event, actions, focus);
}

std::optional<KeyboardShortcutCommand> KeyboardShortcutDispatcher::matchCommand(const KeyEventRecord &event,
                                                                                ShortcutFocus focus) const {
    const ShortcutKeyMap keys(m_provider);
    if (auto command = matchIn(keys, event, ShortcutActions::dispatchOrder(), focus))
        return command;
    // Reached only when no action matched, so an action bound to the same stroke hides Quit.
    if (strokeMatches(keys.quitBinding(focus).firstStroke(), event))
        return KeyboardShortcutCommand::quit();
    return std::nullopt;
}

KeyboardShortcutDispatchOutcome KeyboardShortcutDispatcher::dispatch(const KeyEventRecord &event,
                                                                     const KeyboardShortcutContext &context,
                                                                     ShortcutClock::time_point now) {
    // Presses that return here, in the terminal branch or with a matched binding never reach the
    // parser, so they neither complete nor clear a pending prefix.
    if (context.isTextInputFocused || context.isCommandPaletteVisible)
        return KeyboardShortcutDispatchOutcome::ignored();
    if (context.isTerminalFocused) {
        if (auto command = matchCommand(event, ShortcutFocus::terminal))
            return KeyboardShortcutDispatchOutcome::of(*command);
        return KeyboardShortcutDispatchOutcome::ignored();
    }
    if (auto command = matchCommand(event, ShortcutFocus::elsewhere))
        return KeyboardShortcutDispatchOutcome::of(*command);

    const std::string keyText = lowercased(event.charactersIgnoringModifiers.value_or(std::string()));
    // A press without characters falls back to the text without modifiers, and to an empty text if
    // that is missing too.
    const std::string characters = event.characters ? lowercased(*event.characters) : keyText;
    // Both focus flags are false because text input and terminal focus have already returned
    // above.
    const auto result =
        m_parser.handle(keyText, characters, event.modifierFlags & chordModifierMask, now, false, false, m_provider);
    if (const auto *action = std::get_if<CommandPaletteAction>(&result))
        return KeyboardShortcutDispatchOutcome::of(KeyboardShortcutCommand::palette(*action));
    // The prefix key is swallowed, so its letter does not also reach the focused item.
    if (std::holds_alternative<KeyboardChordParser::Consumed>(result))
        return KeyboardShortcutDispatchOutcome::consumed();
    return KeyboardShortcutDispatchOutcome::ignored();
}

} // namespace Quenlark
