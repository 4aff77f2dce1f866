#pragma once
// TerminalInput: Qt's key, mouse and wheel events in the terminal library's
// terms. Ctrl is the terminal's Control (so Ctrl+C reaches the shell), Alt its
// Alt (an ESC prefix), Meta (Super) belongs to the application. Copy and paste
// are Ctrl+Shift+C and Ctrl+Shift+V. There is no input-method composition.
// Pure functions; any thread.

#include "quenlark_term.h"

#include <QString>
#include <Qt>

#include <cstdint>
#include <string>
#include <string_view>

namespace Quenlark::TerminalInput {

// Library modifier bits of Qt's modifiers (the keypad bit is not one).
qlt_input_mods_t mods(Qt::KeyboardModifiers modifiers);

// The library's key for keys without text of their own (Enter, arrows,
// function keys, ...); QLT_KEY_UNIDENTIFIED for every other key.
qlt_input_key_e keyCode(int qtKey, Qt::KeyboardModifiers modifiers);

// The first code point the key produces without modifiers (lower-case for
// letters), 0 when it produces none.
uint32_t unshiftedCodepoint(int qtKey, const QString &text);

// The text sent with a key press: the event's text when it starts with a
// printable character; a control character (Ctrl+letter) is replaced by the
// key's own character; keys of their own (Enter, arrows, ...) carry none.
std::string keyText(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text);

// A complete key record; `text` must outlive its use.
qlt_input_key_s keyRecord(int qtKey, Qt::KeyboardModifiers modifiers, bool press, bool autoRepeat,
                          const std::string &text);

enum class EditShortcut { none, copy, paste };
// Ctrl+Shift+C and Ctrl+Shift+V (without Alt or Meta).
EditShortcut editShortcut(int qtKey, Qt::KeyboardModifiers modifiers);

// The scrollback action of Shift+PageUp/PageDown/Home/End (Shift alone held):
// "scroll_page_up", "scroll_page_down", "scroll_to_top", "scroll_to_bottom";
// empty for any other key. Without Shift those keys go to the program.
std::string_view scrollbackAction(int qtKey, Qt::KeyboardModifiers modifiers);

// The library's button for a Qt mouse button.
qlt_input_mouse_button_e mouseButton(Qt::MouseButton button);

} // namespace Quenlark::TerminalInput
