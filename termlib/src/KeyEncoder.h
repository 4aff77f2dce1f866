// KeyEncoder: turns a key event into the bytes a terminal sends for it.
// Keys without text (cursor keys, function keys, Enter, ...) go through
// libvterm, which honours the child's keypad and cursor-key modes; keys with
// text are sent as text, with Ctrl mapped to C0 controls and Alt as an ESC
// prefix (the xterm conventions).
#pragma once

#include "Utf8.h"
#include "quenlark_term.h"

#include <optional>
#include <string>

struct VTerm;

namespace qlt {

// The C0 control byte Ctrl plus `c` produces, if any (Ctrl+A is 0x01,
// Ctrl+Space and Ctrl+2 are NUL, Ctrl+/ is 0x1f, Ctrl+? and Ctrl+8 are DEL).
std::optional<char> ctrlByte(char32_t c);

// Encodes a press or repeat. Keys without text are written into `vt`'s output
// (reaching the child through its output callback); text goes into `text`.
// Returns false when the key is not the terminal's (e.g. Super shortcuts).
bool encodeKey(const qlt_input_key_s &key, VTerm *vt, std::string &text);

} // namespace qlt
