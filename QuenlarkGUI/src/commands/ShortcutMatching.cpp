/*
 * Decides whether one key event fits a binding. Modifiers are compared first and must be exactly
 * those required; then named keys are settled by key code and other keys by the text the event
 * carries. Text without modifiers is preferred, and the typed characters, mapped back from their
 * shifted form, serve only when it is absent. Numbered bindings follow the same path but yield a
 * digit, with the key code as a last resort.
 */
#include "commands/ShortcutMatching.h"

#include "foundation/UnicodeText.h"

#include <array>

namespace Quenlark {

namespace {

// A row without a key code applies whichever key produced the character.
struct ShiftedRow {
    const char *shifted;
    const char *unshifted;
    std::optional<std::uint16_t> keyCode;
};

// unshiftedDigit addresses this table by position: rows 11 to 19 are ! to ( and the row for ) is
// last. Adding or moving a row means adjusting its loop bounds.
const std::array<ShiftedRow, 21> shiftedTable{{
    {"{", "[", {}},
    {"}", "]", {}},
    {"<", ",", KeyCode::comma},
    {">", ".", KeyCode::period},
    {"?", "/", {}},
    {":", ";", {}},
    {"\"", "'", {}},
    {"|", "\\", {}},
    {"~", "`", {}},
    {"+", "=", {}},
    {"_", "-", {}},
    {"!", "1", KeyCode::digit1},
    {"@", "2", KeyCode::digit2},
    {"#", "3", KeyCode::digit3},
    {"$", "4", KeyCode::digit4},
    {"%", "5", KeyCode::digit5},
    {"^", "6", KeyCode::digit6},
    {"&", "7", KeyCode::digit7},
    {"*", "8", KeyCode::digit8},
    {"(", "9", KeyCode::digit9},
    {")", "0", KeyCode::digit0},
}};

bool modifiersMatch(std::uint64_t eventFlags, std::uint64_t required) {
    // Bits outside matchMask are ignored, but an extra modifier inside it fails: an event with
    // Ctrl+Shift does not fit a binding that asks for Ctrl alone.
    return (eventFlags & KeyModifier::matchMask) == required;
}

std::optional<int> digitValue(const std::string &character) {
    if (character.size() == 1 && character[0] >= '0' && character[0] <= '9')
        return character[0] - '0';
    return std::nullopt;
}

// A shifted digit whose key code fits becomes its digit (the rows ! to ( only).
std::string unshiftedDigit(const std::string &character, std::uint16_t keyCode) {
    for (std::size_t i = 11; i < shiftedTable.size() - 1; ++i) {
        if (character == shiftedTable[i].shifted && shiftedTable[i].keyCode == keyCode)
            return shiftedTable[i].unshifted;
    }
    return character;
}

// Zero is refused, since numbered bindings cover 1 to 9.
std::optional<int> oneToNine(const std::string &character) {
    const auto value = digitValue(character);
    if (value && *value >= 1 && *value <= 9)
        return value;
    return std::nullopt;
}

} // namespace

std::string firstCharacterLowercased(const std::string &text) {
    if (text.empty())
        return {};
    // The lead byte of UTF-8 gives the length: 0xC3, which starts "é", lies between 0xC0 and 0xE0
    // and so means two bytes. The min below keeps a text cut off inside a character from being
    // read past its end.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return lowercased(std::string_view(text).substr(0, std::min(length, text.size())));
}

std::uint64_t strokeModifierFlags(bool command, bool shift, bool option, bool control) {
    std::uint64_t flags = 0;
    if (shift)
        flags |= KeyModifier::shift;
    if (control)
        flags |= KeyModifier::control;
    if (option)
        flags |= KeyModifier::option;
    if (command)
        flags |= KeyModifier::command;
    return flags;
}

std::string unshiftedCharacter(const std::string &character, std::uint16_t keyCode) {
    for (const auto &row : shiftedTable) {
        // The key code keeps other layouts apart: "<" becomes "," only if the comma key produced
        // it, while "{" becomes "[" from any key.
        if (character == row.shifted && (!row.keyCode || *row.keyCode == keyCode))
            return row.unshifted;
    }
    return character;
}

bool strokeMatches(const ShortcutStroke &stroke, const KeyEventRecord &event) {
    if (!modifiersMatch(event.modifierFlags,
                        strokeModifierFlags(stroke.command, stroke.shift, stroke.option, stroke.control)))
        return false;
    // Each named key returns at once, so its stored name is never compared with the event's text.
    if (stroke.key == shortcutKeyLeft)
        return event.keyCode == KeyCode::leftArrow;
    if (stroke.key == shortcutKeyRight)
        return event.keyCode == KeyCode::rightArrow;
    if (stroke.key == shortcutKeyDown)
        return event.keyCode == KeyCode::downArrow;
    if (stroke.key == shortcutKeyUp)
        return event.keyCode == KeyCode::upArrow;
    if (stroke.key == shortcutKeyTab)
        return event.keyCode == KeyCode::tab;
    if (stroke.key == shortcutKeyReturn)
        return event.keyCode == KeyCode::returnKey || event.keyCode == KeyCode::keypadEnter;
    const std::string key = lowercased(stroke.key);
    // Once this text is present it decides alone; it is not unshifted, and a mismatch does not
    // fall through to the typed characters.
    if (event.charactersIgnoringModifiers && !event.charactersIgnoringModifiers->empty())
        return firstCharacterLowercased(*event.charactersIgnoringModifiers) == key;
    // With Shift held and "{" typed, the mapping gives "[", which fits a binding stored with that
    // key.
    if ((event.modifierFlags & KeyModifier::shift) && event.characters && !event.characters->empty())
        return unshiftedCharacter(firstCharacterLowercased(*event.characters), event.keyCode) == key;
    return false;
}

bool shortcutMatches(const StoredShortcut &shortcut, const KeyEventRecord &event) {
    return !shortcut.isChord() && strokeMatches(shortcut.firstStroke(), event);
}

std::optional<int> matchNumberedShortcut(const KeyEventRecord &event, const StoredShortcut &shortcut) {
    if (shortcut.isChord())
        return std::nullopt;
    // Only the modifiers of the binding count here; its stored key is not read, so one binding
    // answers to all nine digits.
    if (!modifiersMatch(event.modifierFlags,
                        strokeModifierFlags(shortcut.command, shortcut.shift, shortcut.option, shortcut.control)))
        return std::nullopt;
    // Unlike strokeMatches, this text is unshifted as well: "!" from the digit 1 key gives "1" and
    // so 1. A character that is no digit passes through unchanged and is refused by oneToNine.
    if (event.charactersIgnoringModifiers && !event.charactersIgnoringModifiers->empty())
        return oneToNine(unshiftedDigit(firstCharacterLowercased(*event.charactersIgnoringModifiers), event.keyCode));
    if ((event.modifierFlags & KeyModifier::shift) && event.characters && !event.characters->empty())
        return oneToNine(unshiftedDigit(firstCharacterLowercased(*event.characters), event.keyCode));
    // Reached only when the event had no usable text, so the physical digit key decides.
    switch (event.keyCode) {
    case KeyCode::digit1: return 1;
    case KeyCode::digit2: return 2;
    case KeyCode::digit3: return 3;
    case KeyCode::digit4: return 4;
    case KeyCode::digit5: return 5;
    case KeyCode::digit6: return 6;
    case KeyCode::digit7: return 7;
    case KeyCode::digit8: return 8;
    case KeyCode::digit9: return 9;
    default: return std::nullopt;
    }
}

} // namespace Quenlark
