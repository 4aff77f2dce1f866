/*
 * Builds the binding texts that name the modifiers Ctrl, Super, Alt and Shift. Each stroke's text
 * is a modifier prefix followed by a key name. A chord adds its second stroke after a blank, and
 * the numbered form puts a digit range where the last stroke's key would stand.
 */
#include "commands/ShortcutText.h"

namespace Quenlark {

namespace {

// Each name brings its own plus sign, so a stroke without modifiers gets an empty prefix and the
// key can follow directly.
std::string modifierPrefix(bool command, bool shift, bool option, bool control) {
    std::string text;
    if (command)
        text += "Ctrl+";
    if (control)
        text += "Super+";
    if (option)
        text += "Alt+";
    if (shift)
        text += "Shift+";
    return text;
}

// Return and the arrows must be caught here, because designKeyName would give their symbols; other
// keys fall through to it.
std::string keyName(const std::string &key) {
    if (key == shortcutKeyTab)
        return "Tab";
    if (key == shortcutKeyReturn)
        return "Enter";
    if (key == " ")
        return "Space";
    if (key == shortcutKeyLeft)
        return "Left";
    if (key == shortcutKeyRight)
        return "Right";
    if (key == shortcutKeyUp)
        return "Up";
    if (key == shortcutKeyDown)
        return "Down";
    return designKeyName(key);
}

// The literal is split because a hex escape takes in every hex digit that follows: unsplit, the 9
// would join \xA6.
const std::string digitRange = "1\xE2\x80\xA6"
                               "9"; // 1…9

} // namespace

std::string shortcutStrokeText(const ShortcutStroke &stroke) {
    return modifierPrefix(stroke.command, stroke.shift, stroke.option, stroke.control) + keyName(stroke.key);
}

std::string shortcutText(const StoredShortcut &shortcut) {
    std::string text = shortcutStrokeText(shortcut.firstStroke());
    if (const auto chord = shortcut.chordStroke())
        text += " " + shortcutStrokeText(*chord);
    return text;
}

std::string numberedShortcutText(const StoredShortcut &shortcut) {
    if (const auto chord = shortcut.chordStroke())
        return shortcutStrokeText(shortcut.firstStroke()) + " " +
               modifierPrefix(chord->command, chord->shift, chord->option, chord->control) + digitRange;
    return modifierPrefix(shortcut.command, shortcut.shift, shortcut.option, shortcut.control) + digitRange;
}

} // namespace Quenlark
