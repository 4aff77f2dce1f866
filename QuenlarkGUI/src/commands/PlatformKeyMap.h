#pragma once
// PlatformKeyMap: turns a QKeyEvent into the KeyEventRecord the shortcut rules
// match on. Ctrl becomes the Command bit, Meta (Super) the Control bit, Alt
// the Option bit; arrows, Tab (and Backtab), Return, Enter, the digit row and
// the comma and period keys get the design's key codes, and so do the
// letters, the other punctuation keys, Space, Escape and Backspace (their
// US-layout positions; a recorded binding keeps its code). A letter reports its
// letter as characters without modifiers; with Shift held, any other key
// reports only the shifted character it produced, so the shifted-character
// table maps it back to its key. Control characters produced by Ctrl are
// replaced by the key's own character.

#include "commands/KeyEventRecord.h"

class QKeyEvent;
class QString;

namespace Quenlark {

namespace PlatformKeyMap {

KeyEventRecord record(const QKeyEvent &event);
// The same from the parts of an event (Qt::Key, Qt::KeyboardModifiers, text).
KeyEventRecord record(int qtKey, int qtModifiers, const QString &text);

} // namespace PlatformKeyMap

} // namespace Quenlark
