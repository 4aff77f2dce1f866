/*
 * Turns key presses into row changes for a list. keyboardListMove maps a key to a move,
 * keyboardListTarget works out the row it leads to, and keyboardListRowForKey joins the two for
 * callers that only need a row.
 */
#include "controls/KeyboardList.h"

#include <Qt>

#include <algorithm>

namespace Quenlark {

std::optional<KeyboardListMove> keyboardListMove(int key, int modifiers) {
    // Qt marks keys of the numeric pad with this modifier, so it is let through; any other
    // modifier leaves the key unhandled.
    if ((modifiers & ~Qt::KeypadModifier) != 0)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Up: return KeyboardListMove::previous;
    case Qt::Key_Down: return KeyboardListMove::next;
    case Qt::Key_PageUp: return KeyboardListMove::pageUp;
    case Qt::Key_PageDown: return KeyboardListMove::pageDown;
    case Qt::Key_Home: return KeyboardListMove::first;
    case Qt::Key_End: return KeyboardListMove::last;
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyboardListMove::activate;
    }
    return std::nullopt;
}

std::optional<int> keyboardListTarget(int current, int count, KeyboardListMove move, int pageRows) {
    if (count <= 0 || move == KeyboardListMove::activate)
        return std::nullopt;
    const int last = count - 1;
    // With no valid current row, moving up starts at the last row and moving down at the first.
    const bool none = current < 0 || current > last;
    const int page = std::max(1, pageRows);
    int next = 0;
    switch (move) {
    case KeyboardListMove::previous: next = none ? last : current - 1; break;
    case KeyboardListMove::next: next = none ? 0 : current + 1; break;
    case KeyboardListMove::pageUp: next = none ? last : current - page; break;
    case KeyboardListMove::pageDown: next = none ? 0 : current + page; break;
    case KeyboardListMove::first: next = 0; break;
    case KeyboardListMove::last: next = last; break;
    case KeyboardListMove::activate: return std::nullopt;
    }
    // Moves stop at the ends and do not wrap: with 10 rows, row 7 and a page of 5, page down
    // reaches 12 and is cut to 9.
    next = std::clamp(next, 0, last);
    if (next == current)
        return std::nullopt;
    return next;
}

std::optional<int> keyboardListRowForKey(int current, int count, int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return std::nullopt;
    // A movement key that changes nothing, as at an end or in an empty list, returns the current
    // row, so no value always means the key was not a movement.
    return keyboardListTarget(current, count, *move).value_or(current);
}

} // namespace Quenlark
