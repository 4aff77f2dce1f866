#pragma once
// TerminalInput: Qt's key, mouse and wheel events in the terminal library's
// terms. Ctrl is the terminal's Control (so Ctrl+C reaches the shell), Alt its
// Alt (an ESC prefix), Meta (Super) belongs to the application. Copy and paste
// are Ctrl+Shift+C and Ctrl+Shift+V. There is no input-method composition.
// Pure functions; any thread.

#include "quenlark_term.h"

#include <QPoint>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>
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

// A modifier key pressed or released on its own: the library's key, its
// modifier bit and, for the right-hand key, the right-side bit too. The side
// comes from the key's X keysym (Qt's native virtual key, on X11 and Wayland
// alike). None for keys that are no such modifier (Num Lock, Hyper, ...).
struct ModifierKey {
    qlt_input_key_e key;
    qlt_input_mods_t bits;
};
std::optional<ModifierKey> modifierKey(int qtKey, quint32 nativeVirtualKey);
// The record of a modifier key's press or release: the modifiers as they are
// after it (its own bits held while pressed, gone once released), Control and
// Super not counted as consumed, no text.
qlt_input_key_s modifierKeyRecord(const ModifierKey &key, Qt::KeyboardModifiers modifiers, bool press);

// What a wheel event sends to the library. Precise (pixel) deltas are points
// and are doubled, so that a touchpad scrolls at the pace of the lines under
// the fingers; wheel notches (angle deltas of 120) are counted as they come.
// `mods`: bit 0 precise, bits 1-3 the momentum phase (3 "changed" while the
// scroll coasts on by momentum, else 0).
struct WheelInput {
    double dx = 0;
    double dy = 0;
    bool precise = false;
    int momentum = 0;
    qlt_input_scroll_mods_t mods = 0;
};
WheelInput wheelInput(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase);
// The debug line of one wheel event: "scrollWheel dx=… dy=… precision=…
// phase=… momentum=… mods=…" with the deltas as sent and Qt's phase number.
std::string wheelLogLine(const WheelInput &input, Qt::ScrollPhase phase);

} // namespace Quenlark::TerminalInput
