/*
 * Translates Qt key, mouse and wheel events into the terminal library's input values. For an
 * ordinary key, keyText yields the text that keyRecord combines with the action, modifiers, key
 * code and base character. Modifier keys pressed on their own take another path, modifierKey and
 * then modifierKeyRecord, because keyCode does not identify them. Key combinations with a meaning
 * of their own are recognized by editShortcut and scrollbackAction. No state is kept between
 * calls, so a result depends only on the arguments.
 */
#include "terminal/TerminalInput.h"

#include <QList>

#include <bit>

namespace Quenlark::TerminalInput {

qlt_input_mods_t mods(Qt::KeyboardModifiers modifiers) {
    // The keypad modifier gets no bit here; keyCode uses it to tell the two Enter keys apart.
    qlt_input_mods_t out = QLT_MODS_NONE;
    if (modifiers & Qt::ShiftModifier)
        out |= QLT_MODS_SHIFT;
    if (modifiers & Qt::ControlModifier)
        out |= QLT_MODS_CTRL;
    if (modifiers & Qt::AltModifier)
        out |= QLT_MODS_ALT;
    if (modifiers & Qt::MetaModifier)
        out |= QLT_MODS_SUPER;
    return out;
}

qlt_input_key_e keyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Relies on F1 to F12 being consecutive in both enums: Key_F5 is Key_F1 + 4 and gives
    // QLT_KEY_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return qlt_input_key_e(QLT_KEY_F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Return: return QLT_KEY_ENTER;
    case Qt::Key_Enter: return (modifiers & Qt::KeypadModifier) ? QLT_KEY_KP_ENTER : QLT_KEY_ENTER;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab. It is the same physical key, and the Shift travels in
    // the modifiers.
    case Qt::Key_Backtab: return QLT_KEY_TAB;
    case Qt::Key_Backspace: return QLT_KEY_BACKSPACE;
    case Qt::Key_Escape: return QLT_KEY_ESCAPE;
    case Qt::Key_Up: return QLT_KEY_UP;
    case Qt::Key_Down: return QLT_KEY_DOWN;
    case Qt::Key_Left: return QLT_KEY_LEFT;
    case Qt::Key_Right: return QLT_KEY_RIGHT;
    case Qt::Key_Insert: return QLT_KEY_INSERT;
    case Qt::Key_Delete: return QLT_KEY_DELETE;
    case Qt::Key_Home: return QLT_KEY_HOME;
    case Qt::Key_End: return QLT_KEY_END;
    case Qt::Key_PageUp: return QLT_KEY_PAGE_UP;
    case Qt::Key_PageDown: return QLT_KEY_PAGE_DOWN;
    // Printable keys end up here too. keyText takes this value as the sign that a key may carry
    // text.
    default: return QLT_KEY_UNIDENTIFIED;
    }
}

namespace {

// The character of a printable ASCII key code (Qt's codes for letters are
// the upper-case letters).
uint32_t keyCharacter(int qtKey) {
    // Tested before the wider range below, which also contains the letters and would return them
    // in upper case: Key_C gives 'c'.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return uint32_t(qtKey - Qt::Key_A + 'a');
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
        return uint32_t(qtKey);
    return 0;
}

} // namespace

uint32_t unshiftedCodepoint(int qtKey, const QString &text) {
    if (const uint32_t c = keyCharacter(qtKey))
        return c;
    // A key outside ASCII is known only by its text: "É" gives é. toUcs4 joins a surrogate pair,
    // so a character beyond U+FFFF is read whole.
    if (!text.isEmpty() && text.front().unicode() >= 0x20) {
        const uint32_t c = text.toUcs4().value(0);
        return QChar::toLower(char32_t(c));
    }
    return 0;
}

std::string keyText(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text) {
    // Keys with a code of their own carry no text, so Enter's carriage return is not sent beside
    // its key code.
    if (keyCode(qtKey, modifiers) != QLT_KEY_UNIDENTIFIED)
        return {};
    // Control characters and DEL are refused as text. Ctrl+C may arrive with U+0003; it fails this
    // test and gets "c" from the key code below, while the Ctrl is reported in the modifiers.
    if (!text.isEmpty() && text.front().unicode() >= 0x20 && text.front().unicode() != 0x7F)
        return text.toStdString();
    uint32_t c = keyCharacter(qtKey);
    if (!c)
        return {};
    // keyCharacter answers in lower case, so Shift has to be put back: Ctrl+Shift+C yields "C".
    if (c >= 'a' && c <= 'z' && (modifiers & Qt::ShiftModifier))
        c = c - 'a' + 'A';
    return QString(QChar(char16_t(c))).toStdString();
}

qlt_input_key_s keyRecord(int qtKey, Qt::KeyboardModifiers modifiers, bool press, bool autoRepeat,
                          const std::string &text) {
    qlt_input_key_s key{};
    // A release stays a release even with autoRepeat set; the flag only divides presses into first
    // and repeated ones.
    key.action = !press ? QLT_INPUT_RELEASE : autoRepeat ? QLT_INPUT_REPEAT : QLT_INPUT_PRESS;
    key.mods = mods(modifiers);
    // Alt is applied as a prefix, Ctrl and Super are not part of the text.
    key.consumed_mods = key.mods & ~qlt_input_mods_t(QLT_MODS_CTRL | QLT_MODS_SUPER | QLT_MODS_ALT);
    key.keycode = keyCode(qtKey, modifiers);
    // The record borrows the string's buffer, so the caller must keep text alive and unchanged for
    // as long as the record is used.
    key.text = text.empty() ? nullptr : text.c_str();
    key.unshifted_codepoint = unshiftedCodepoint(qtKey, QString::fromStdString(text));
    key.composing = false;
    return key;
}

EditShortcut editShortcut(int qtKey, Qt::KeyboardModifiers modifiers) {
    // The mask drops the keypad bit, and the comparison is exact: Ctrl+Shift+Alt+C is no shortcut,
    // and neither is plain Ctrl+C, which remains a key for the program.
    const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != (Qt::ShiftModifier | Qt::ControlModifier))
        return EditShortcut::none;
    if (qtKey == Qt::Key_C)
        return EditShortcut::copy;
    if (qtKey == Qt::Key_V)
        return EditShortcut::paste;
    return EditShortcut::none;
}

std::string_view scrollbackAction(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Shift must be the only one of the four held, so Ctrl+Shift+Home gives no action. An empty
    // view means none; the others point to string literals and stay valid.
    const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ShiftModifier)
        return {};
    switch (qtKey) {
    case Qt::Key_PageUp: return "scroll_page_up";
    case Qt::Key_PageDown: return "scroll_page_down";
    case Qt::Key_Home: return "scroll_to_top";
    case Qt::Key_End: return "scroll_to_bottom";
    default: return {};
    }
}

qlt_input_mouse_button_e mouseButton(Qt::MouseButton button) {
    // Qt numbers buttons as bits: left, right, middle, then the extra buttons.
    static constexpr qlt_input_mouse_button_e byNumber[] = {
        QLT_MOUSE_LEFT,  QLT_MOUSE_RIGHT, QLT_MOUSE_MIDDLE, QLT_MOUSE_EIGHT, QLT_MOUSE_NINE,   QLT_MOUSE_SIX,
        QLT_MOUSE_SEVEN, QLT_MOUSE_FOUR,  QLT_MOUSE_FIVE,   QLT_MOUSE_TEN,   QLT_MOUSE_ELEVEN,
    };
    // The bit's position is the table index: Qt::MiddleButton is 4, with two trailing zeros, so
    // entry 2 is taken. No bit, or several at once, names no single button.
    const auto bits = uint32_t(button);
    if (bits == 0 || !std::has_single_bit(bits))
        return QLT_MOUSE_UNKNOWN;
    const int number = std::countr_zero(bits);
    // Qt defines more extra buttons than the table has entries; those past its end are unknown.
    return number < int(std::size(byNumber)) ? byNumber[number] : QLT_MOUSE_UNKNOWN;
}

std::optional<ModifierKey> modifierKey(int qtKey, quint32 nativeVirtualKey) {
    // X keysyms of the right-hand modifiers.
    constexpr quint32 kShiftR = 0xffe2, kControlR = 0xffe4, kMetaR = 0xffe8, kAltR = 0xffea, kSuperR = 0xffec;
    // The right-hand key is chosen only on an exact keysym match; any other native value counts as
    // the left key. A right-hand key carries its side bit besides the general one.
    const auto side = [nativeVirtualKey](quint32 right, qlt_input_key_e leftKey, qlt_input_key_e rightKey,
                                         qlt_input_mods_t bit, qlt_input_mods_t rightBit) {
        return nativeVirtualKey == right ? ModifierKey{rightKey, bit | rightBit} : ModifierKey{leftKey, bit};
    };
    switch (qtKey) {
    case Qt::Key_Shift:
        return side(kShiftR, QLT_KEY_SHIFT_LEFT, QLT_KEY_SHIFT_RIGHT, QLT_MODS_SHIFT, QLT_MODS_SHIFT_RIGHT);
    case Qt::Key_Control:
        return side(kControlR, QLT_KEY_CTRL_LEFT, QLT_KEY_CTRL_RIGHT, QLT_MODS_CTRL, QLT_MODS_CTRL_RIGHT);
    case Qt::Key_Alt: return side(kAltR, QLT_KEY_ALT_LEFT, QLT_KEY_ALT_RIGHT, QLT_MODS_ALT, QLT_MODS_ALT_RIGHT);
    case Qt::Key_AltGr: return ModifierKey{QLT_KEY_ALT_RIGHT, QLT_MODS_ALT | QLT_MODS_ALT_RIGHT};
    // Two keysyms can mean the right-hand key here, which the single comparison in side cannot
    // express.
    case Qt::Key_Meta:
        return nativeVirtualKey == kMetaR || nativeVirtualKey == kSuperR
                   ? ModifierKey{QLT_KEY_SUPER_RIGHT, QLT_MODS_SUPER | QLT_MODS_SUPER_RIGHT}
                   : ModifierKey{QLT_KEY_SUPER_LEFT, QLT_MODS_SUPER};
    case Qt::Key_Super_L: return ModifierKey{QLT_KEY_SUPER_LEFT, QLT_MODS_SUPER};
    case Qt::Key_Super_R: return ModifierKey{QLT_KEY_SUPER_RIGHT, QLT_MODS_SUPER | QLT_MODS_SUPER_RIGHT};
    case Qt::Key_CapsLock: return ModifierKey{QLT_KEY_CAPS_LOCK, QLT_MODS_CAPS};
    default: return std::nullopt;
    }
}

qlt_input_key_s modifierKeyRecord(const ModifierKey &key, Qt::KeyboardModifiers modifiers, bool press) {
    // Platforms differ in whether a modifier's own event counts it as held:
    // its bits follow the press and the release here.
    qlt_input_mods_t held = mods(modifiers);
    // Pressing Shift gives the Shift bit even if modifiers is still empty, and releasing it clears
    // the bit even if modifiers still reports it. key.bits also adds the side bit, which mods does
    // not supply.
    held = press ? held | key.bits : held & ~key.bits;
    qlt_input_key_s record{};
    record.action = press ? QLT_INPUT_PRESS : QLT_INPUT_RELEASE;
    record.mods = held;
    record.consumed_mods = held & ~qlt_input_mods_t(QLT_MODS_CTRL | QLT_MODS_SUPER);
    record.keycode = key.key;
    record.text = nullptr;
    record.unshifted_codepoint = 0;
    record.composing = false;
    return record;
}

WheelInput wheelInput(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase) {
    WheelInput input;
    // Pixel deltas win when both are present. Otherwise the angle is counted in wheel steps of
    // 120: a delta of 120 gives 1.0, and 60 from a finer wheel gives 0.5.
    if (!pixelDelta.isNull()) {
        input.precise = true;
        input.dx = pixelDelta.x() * 2.0;
        input.dy = pixelDelta.y() * 2.0;
    } else {
        input.dx = angleDelta.x() / 120.0;
        input.dy = angleDelta.y() / 120.0;
    }
    input.momentum = phase == Qt::ScrollMomentum ? 3 : 0;
    // Bit 0 holds the precision and the bits above it the momentum: a precise scroll in its
    // momentum phase gives 1 | (3 << 1) = 7, an ordinary wheel step 0.
    input.mods = (input.precise ? 1 : 0) | (input.momentum << 1);
    return input;
}

std::string wheelLogLine(const WheelInput &input, Qt::ScrollPhase phase) {
    // Each arg call fills the lowest-numbered marker left, so the calls must stay in the order of
    // the markers.
    return QStringLiteral("scrollWheel dx=%1 dy=%2 precision=%3 phase=%4 momentum=%5 mods=%6")
        .arg(input.dx)
        .arg(input.dy)
        .arg(input.precise ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(int(phase))
        .arg(input.momentum)
        .arg(input.mods)
        .toStdString();
}

} // namespace Quenlark::TerminalInput
