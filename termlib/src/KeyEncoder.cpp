#include "KeyEncoder.h"

#include <vterm.h>

#include <cstring>

namespace qlt {

namespace {

VTermModifier vtermMods(qlt_input_mods_t mods) {
    int m = VTERM_MOD_NONE;
    if (mods & QLT_MODS_SHIFT)
        m |= VTERM_MOD_SHIFT;
    if (mods & QLT_MODS_ALT)
        m |= VTERM_MOD_ALT;
    if (mods & QLT_MODS_CTRL)
        m |= VTERM_MOD_CTRL;
    return VTermModifier(m);
}

VTermKey vtermKey(uint32_t keycode) {
    switch (keycode) {
    case QLT_KEY_ENTER: return VTERM_KEY_ENTER;
    case QLT_KEY_TAB: return VTERM_KEY_TAB;
    case QLT_KEY_BACKSPACE: return VTERM_KEY_BACKSPACE;
    case QLT_KEY_ESCAPE: return VTERM_KEY_ESCAPE;
    case QLT_KEY_UP: return VTERM_KEY_UP;
    case QLT_KEY_DOWN: return VTERM_KEY_DOWN;
    case QLT_KEY_LEFT: return VTERM_KEY_LEFT;
    case QLT_KEY_RIGHT: return VTERM_KEY_RIGHT;
    case QLT_KEY_INSERT: return VTERM_KEY_INS;
    case QLT_KEY_DELETE: return VTERM_KEY_DEL;
    case QLT_KEY_HOME: return VTERM_KEY_HOME;
    case QLT_KEY_END: return VTERM_KEY_END;
    case QLT_KEY_PAGE_UP: return VTERM_KEY_PAGEUP;
    case QLT_KEY_PAGE_DOWN: return VTERM_KEY_PAGEDOWN;
    case QLT_KEY_KP_ENTER: return VTERM_KEY_KP_ENTER;
    default:
        if (keycode >= QLT_KEY_F1 && keycode <= QLT_KEY_F12)
            return VTermKey(VTERM_KEY_FUNCTION(int(keycode - QLT_KEY_F1 + 1)));
        return VTERM_KEY_NONE;
    }
}

} // namespace

std::optional<char> ctrlByte(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 1);
    if (c >= '@' && c <= '_')
        return char(c & 0x1f); // @ A-Z [ \ ] ^ _
    switch (c) {
    case ' ':
    case '2': return char(0x00);
    case '3': return char(0x1b);
    case '4': return char(0x1c);
    case '5': return char(0x1d);
    case '6': return char(0x1e);
    case '7':
    case '/':
    case '-': return char(0x1f);
    case '8':
    case '?': return char(0x7f);
    default: return std::nullopt;
    }
}

bool encodeKey(const qlt_input_key_s &key, VTerm *vt, std::string &text) {
    if (key.action == QLT_INPUT_RELEASE || key.composing)
        return false;
    // Super belongs to the host's shortcuts.
    if (key.mods & QLT_MODS_SUPER)
        return false;

    if (const VTermKey vk = vtermKey(key.keycode); vk != VTERM_KEY_NONE) {
        vterm_keyboard_key(vt, vk, vtermMods(key.mods));
        return true;
    }

    const qlt_input_mods_t active = key.mods & ~key.consumed_mods;
    const bool hasText = key.text && static_cast<unsigned char>(key.text[0]) >= 0x20;
    if (active & QLT_MODS_CTRL) {
        char32_t base = key.unshifted_codepoint ? key.unshifted_codepoint : firstCodepoint(key.text);
        if (base >= 'A' && base <= 'Z')
            base = base - 'A' + 'a';
        if (const auto byte = ctrlByte(base)) {
            if (active & QLT_MODS_ALT)
                text.push_back('\x1b');
            text.push_back(*byte);
            return true;
        }
    }
    if (hasText) {
        if (active & QLT_MODS_ALT)
            text.push_back('\x1b');
        text.append(key.text);
        return true;
    }
    if (key.unshifted_codepoint >= 0x20) {
        if (active & QLT_MODS_ALT)
            text.push_back('\x1b');
        appendUtf8(text, key.unshifted_codepoint);
        return true;
    }
    return false;
}

} // namespace qlt
