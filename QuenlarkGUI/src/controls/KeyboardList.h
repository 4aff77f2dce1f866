#pragma once
// The keyboard of every list: Up and Down move the selection by one row,
// Page Up and Page Down by a page, Home and End to the first and last row,
// Return and Enter activate the selected row. A list view model turns a key
// into a move with `keyboardListMove` and the move into its new row with
// `keyboardListTarget`, so every list moves the same way. Pure functions.

#include <optional>

namespace Quenlark {

enum class KeyboardListMove { previous, next, pageUp, pageDown, first, last, activate };

// The rows a page move crosses.
inline constexpr int keyboardListPageRows = 10;

// What a key press does to a list (Qt::Key, with no modifier other than the
// keypad's); nothing for any other key or with a modifier held.
std::optional<KeyboardListMove> keyboardListMove(int key, int modifiers = 0);

// The row a move selects in a list of `count` rows whose selected row is
// `current` (-1: none): clamped to the list, with a step or page down from no
// selection landing on the first row and one up on the last. Nothing when
// the list is empty, when the selection would not change, and for
// `activate`.
std::optional<int> keyboardListTarget(int current, int count, KeyboardListMove move,
                                      int pageRows = keyboardListPageRows);

// For a list whose view keeps its row: the row a key moves it to from
// `current`, `current` itself when the move goes nowhere; nothing when the
// key is no move (Return and Enter included, which the list acts on itself).
std::optional<int> keyboardListRowForKey(int current, int count, int key, int modifiers = 0);

} // namespace Quenlark
