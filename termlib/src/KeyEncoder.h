// KeyEncoder: turns key and mouse events into the bytes a terminal sends for
// them, as xterm does. Keys without text (cursor keys, function keys, Enter,
// ...) follow the child's cursor-key and keypad modes and carry modifiers as
// xterm's parameter (CSI 1;5C for Ctrl+Right); keys with text are sent as
// text, with Ctrl mapped to C0 controls and Alt as an ESC prefix.
#pragma once

#include "TermScreen.h"
#include "Utf8.h"
#include "quenlark_term.h"

#include <optional>
#include <string>

namespace qlt {

// The C0 control byte Ctrl plus `c` produces, if any (Ctrl+A is 0x01,
// Ctrl+Space and Ctrl+2 are NUL, Ctrl+/ is 0x1f, Ctrl+? and Ctrl+8 are DEL).
std::optional<char> ctrlByte(char32_t c);

// Encodes a press or repeat into `text` under the child's `modes`. Returns
// false when the key is not the terminal's (e.g. Super shortcuts).
bool encodeKey(const qlt_input_key_s &key, const TermModes &modes, std::string &text);

// A mouse report under the child's modes: `button` 1-3 (left, middle,
// right), 4/5 (wheel up/down) or 0 (motion without a button); row and column
// from 0. Empty when the mode asks for no report of this event.
enum class MouseEvent { Press, Release, Motion };
std::string encodeMouse(const TermModes &modes, MouseEvent event, int button, int row, int col, qlt_input_mods_t mods);

} // namespace qlt
