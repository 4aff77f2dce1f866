#pragma once
// ShortcutText: the one formatter of bindings shown to the user, naming the
// keys of this platform: "Ctrl+Shift+P", "Super+Tab", "Alt+Ctrl+Left", a chord
// as its two strokes with a blank ("Super+B C"), a numbered binding with the
// digit range ("Ctrl+1…9"). The design's Command is Ctrl, Control is Super
// (Meta) and Option is Alt.

#include "commands/StoredShortcut.h"

#include <string>

namespace Quenlark {

std::string shortcutStrokeText(const ShortcutStroke &stroke);
std::string shortcutText(const StoredShortcut &shortcut);
std::string numberedShortcutText(const StoredShortcut &shortcut);

} // namespace Quenlark
