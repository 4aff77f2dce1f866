#pragma once
// Key dispatch: a key press and the focus context become a command (an action,
// a numbered action with its digit, or a palette action from a chord), a
// swallowed chord prefix, or nothing. Actions are tried in dispatch order
// against the effective bindings; what matches nothing may start or finish a
// two-key chord: the navigation prefix (G) then a screen letter, or the
// tmux-style prefix (Super+B) then a tab key; the application's Quit comes
// after the actions. While a terminal has focus every action is tried in its
// terminal form (ShortcutKeyMap: Ctrl+Shift for a Ctrl binding, so
// Ctrl-letters reach the shell) and no chord starts. Main thread; the clock is
// passed in.

#include "commands/CommandPaletteAction.h"
#include "commands/KeyEventRecord.h"
#include "commands/ShortcutAction.h"
#include "commands/ShortcutKeyMap.h"

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <variant>

namespace Quenlark {

struct KeyboardShortcutCommand {
    enum class Kind { shortcut, numbered, palette, quit };
    Kind kind = Kind::shortcut;
    ShortcutAction action = ShortcutAction::commandPalette; // shortcut, numbered
    int digit = 0;                                          // numbered
    std::optional<CommandPaletteAction> paletteAction;      // palette

    static KeyboardShortcutCommand shortcut(ShortcutAction action) { return {Kind::shortcut, action, 0, {}}; }
    static KeyboardShortcutCommand numbered(ShortcutAction action, int digit) {
        return {Kind::numbered, action, digit, {}};
    }
    static KeyboardShortcutCommand palette(CommandPaletteAction action) {
        return {Kind::palette, ShortcutAction::commandPalette, 0, std::move(action)};
    }
    static KeyboardShortcutCommand quit() { return {Kind::quit, ShortcutAction::commandPalette, 0, {}}; }
    friend bool operator==(const KeyboardShortcutCommand &, const KeyboardShortcutCommand &) = default;
};

struct KeyboardShortcutDispatchOutcome {
    enum class Kind { command, ignored, consumed };
    Kind kind = Kind::ignored;
    std::optional<KeyboardShortcutCommand> command;

    static KeyboardShortcutDispatchOutcome ignored() { return {Kind::ignored, {}}; }
    static KeyboardShortcutDispatchOutcome consumed() { return {Kind::consumed, {}}; }
    static KeyboardShortcutDispatchOutcome of(KeyboardShortcutCommand command) {
        return {Kind::command, std::move(command)};
    }
    friend bool operator==(const KeyboardShortcutDispatchOutcome &, const KeyboardShortcutDispatchOutcome &) = default;
};

struct KeyboardShortcutContext {
    bool isTextInputFocused = false;
    bool isTerminalFocused = false;
    bool isCommandPaletteVisible = false;
};

using ShortcutProvider = std::function<StoredShortcut(ShortcutAction)>;
using ShortcutClock = std::chrono::steady_clock;

class KeyboardChordParser {
public:
    enum class PendingPrefix { linearG, tmuxControlB };
    struct Consumed {};
    struct NotHandled {};
    using Result = std::variant<CommandPaletteAction, Consumed, NotHandled>;

    explicit KeyboardChordParser(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000))
        : m_timeout(timeout) {}

    // `keyText`: characters without modifiers, lower-cased; `characters`: the
    // characters, lower-cased; `modifiers`: the Shift, Control, Option and
    // Command bits.
    Result handle(const std::string &keyText, const std::string &characters, std::uint64_t modifiers,
                  ShortcutClock::time_point now, bool isTextInput, bool isTerminal, const ShortcutProvider &provider);

    std::optional<PendingPrefix> pendingPrefix() const { return m_pendingPrefix; }

private:
    void clear() {
        m_pendingPrefix.reset();
        m_pendingSince.reset();
    }

    std::optional<PendingPrefix> m_pendingPrefix;
    std::optional<ShortcutClock::time_point> m_pendingSince;
    std::chrono::milliseconds m_timeout;
};

class KeyboardShortcutDispatcher {
public:
    explicit KeyboardShortcutDispatcher(ShortcutProvider provider, KeyboardChordParser parser = KeyboardChordParser())
        : m_provider(std::move(provider)), m_parser(parser) {}

    KeyboardShortcutDispatchOutcome dispatch(const KeyEventRecord &event, const KeyboardShortcutContext &context,
                                             ShortcutClock::time_point now = ShortcutClock::now());
    // The first of `actions` whose key in that focus the press matches.
    std::optional<KeyboardShortcutCommand> matchActions(const KeyEventRecord &event,
                                                        std::span<const ShortcutAction> actions,
                                                        ShortcutFocus focus = ShortcutFocus::elsewhere) const;
    // The actions in dispatch order, then Quit.
    std::optional<KeyboardShortcutCommand> matchCommand(const KeyEventRecord &event, ShortcutFocus focus) const;

    const KeyboardChordParser &parser() const { return m_parser; }

private:
    ShortcutProvider m_provider;
    KeyboardChordParser m_parser;
};

} // namespace Quenlark
