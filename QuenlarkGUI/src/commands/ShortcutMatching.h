#pragma once
// The rules by which a key press matches a binding: the exact modifier set,
// arrows, Tab and Return by key code, other keys by their character (a shifted
// US-layout character mapped back to its key), and the digit of a numbered
// binding. Pure.

#include "commands/KeyEventRecord.h"
#include "commands/StoredShortcut.h"

#include <optional>
#include <string>

namespace Quenlark {

// The stroke's required modifier bits.
std::uint64_t strokeModifierFlags(bool command, bool shift, bool option, bool control);

// The unshifted key of a shifted US-layout character, or the character itself
// (entries with a key code apply only to that key code).
std::string unshiftedCharacter(const std::string &character, std::uint16_t keyCode);

bool strokeMatches(const ShortcutStroke &stroke, const KeyEventRecord &event);
// A chorded binding never matches a single press.
bool shortcutMatches(const StoredShortcut &shortcut, const KeyEventRecord &event);
// The digit 1 to 9 pressed for a numbered binding, or none.
std::optional<int> matchNumberedShortcut(const KeyEventRecord &event, const StoredShortcut &shortcut);

// The first character (one code point) of a UTF-8 text, lower-cased.
std::string firstCharacterLowercased(const std::string &text);

} // namespace Quenlark
