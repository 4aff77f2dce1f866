/*
 * Encodes key and mouse events as the byte sequences that terminal programs read. A key is tried
 * first as a special key, then as a control byte, then as its text and last as its unshifted code
 * point; the first that fits is appended to the output. A mouse event is first filtered by the
 * reporting mode, then packed into a button code and written in the chosen encoding. Nothing is
 * remembered between calls: the terminal's modes are passed in each time.
 */
#include "KeyEncoder.h"

#include <cstring>

namespace qlt {

namespace {

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4.
int modifierParam(qlt_input_mods_t mods) {
    int m = 0;
    if (mods & QLT_MODS_SHIFT)
        m |= 1;
    if (mods & QLT_MODS_ALT)
        m |= 2;
    if (mods & QLT_MODS_CTRL)
        m |= 4;
    // Zero tells the sequence writers to leave the parameter out. Shift with Ctrl gives 1 + 4,
    // sent as 6.
    return m ? m + 1 : 0;
}

// Keys sent as CSI/SS3 <final> (cursor keys, Home, End, F1-F4).
void letterKey(char final, bool ss3, int mod, std::string &out) {
    // A modifier needs the CSI form, since SS3 carries no parameters, so ss3 matters only for an
    // unmodified key. Up is ESC [ A or ESC O A, but Ctrl+Up is ESC [ 1 ; 5 A in both modes.
    if (mod) {
        out += "\x1b[1;" + std::to_string(mod) + final;
    } else {
        out += ss3 ? "\x1bO" : "\x1b[";
        out += final;
    }
}

// Keys sent as CSI <n> ~ (editing keys, F5-F12).
void tildeKey(int n, int mod, std::string &out) {
    // Delete gives ESC [ 3 ~ and Ctrl+Delete gives ESC [ 3 ; 5 ~.
    out += "\x1b[" + std::to_string(n);
    if (mod)
        out += ";" + std::to_string(mod);
    out += '~';
}

// Returns false with the output untouched when the key is not one of these, so encodeKey can go on
// to text. Alt is sent as an ESC prefix on keys that have no modifier parameter.
bool specialKey(uint32_t keycode, qlt_input_mods_t mods, const TermModes &modes, std::string &out) {
    const int mod = modifierParam(mods);
    const bool alt = mods & QLT_MODS_ALT;
    switch (keycode) {
    case QLT_KEY_ENTER:
        if (alt)
            out += '\x1b';
        out += modes.newLineMode ? "\r\n" : "\r";
        return true;
    case QLT_KEY_KP_ENTER:
        if (modes.keypadApp)
            out += "\x1bOM";
        else
            out += modes.newLineMode ? "\r\n" : "\r";
        return true;
    case QLT_KEY_TAB:
        // Back-tab is a sequence of its own, and Alt adds nothing to it.
        if (mods & QLT_MODS_SHIFT) {
            out += "\x1b[Z";
        } else {
            if (alt)
                out += '\x1b';
            out += '\t';
        }
        return true;
    case QLT_KEY_BACKSPACE:
        if (alt)
            out += '\x1b';
        out += (mods & QLT_MODS_CTRL) ? '\x08' : '\x7f';
        return true;
    case QLT_KEY_ESCAPE:
        if (alt)
            out += '\x1b';
        out += '\x1b';
        return true;
    case QLT_KEY_UP: letterKey('A', modes.cursorKeysApp, mod, out); return true;
    case QLT_KEY_DOWN: letterKey('B', modes.cursorKeysApp, mod, out); return true;
    case QLT_KEY_RIGHT: letterKey('C', modes.cursorKeysApp, mod, out); return true;
    case QLT_KEY_LEFT: letterKey('D', modes.cursorKeysApp, mod, out); return true;
    case QLT_KEY_HOME: letterKey('H', modes.cursorKeysApp, mod, out); return true;
    case QLT_KEY_END: letterKey('F', modes.cursorKeysApp, mod, out); return true;
    case QLT_KEY_INSERT: tildeKey(2, mod, out); return true;
    case QLT_KEY_DELETE: tildeKey(3, mod, out); return true;
    case QLT_KEY_PAGE_UP: tildeKey(5, mod, out); return true;
    case QLT_KEY_PAGE_DOWN: tildeKey(6, mod, out); return true;
    default: break;
    }
    if (keycode >= QLT_KEY_F1 && keycode <= QLT_KEY_F12) {
        const int f = int(keycode - QLT_KEY_F1) + 1;
        if (f <= 4) {
            // F1 to F4 end in P, Q, R and S, and use SS3 whatever the cursor key mode.
            letterKey(char('P' + f - 1), true, mod, out);
        } else {
            // The codes skip 16 and 22, so they are looked up and not computed: F6 is 17 and F11
            // is 23.
            static constexpr int kCodes[] = {15, 17, 18, 19, 20, 21, 23, 24}; // F5..F12
            tildeKey(kCodes[f - 5], mod, out);
        }
        return true;
    }
    return false;
}

// The value already includes the offset of 32. Without UTF-8 it must fit one byte, which the limit
// check in encodeMouse ensures.
void appendMouseCoordinate(std::string &out, int v, bool utf8) {
    if (utf8)
        appendUtf8(out, char32_t(v));
    else
        out.push_back(char(v));
}

} // namespace

// The result is optional because zero is a real answer, given for Ctrl+Space, and must differ from
// having no control byte.
std::optional<char> ctrlByte(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 1);
    // Keeping the low five bits maps C to 3, the same as c above, and [ to 0x1b.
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

// Appends to text and returns true if the key produced bytes; on false, text is unchanged.
bool encodeKey(const qlt_input_key_s &key, const TermModes &modes, std::string &text) {
    if (key.action == QLT_INPUT_RELEASE || key.composing)
        return false;
    // Super belongs to the host's shortcuts.
    if (key.mods & QLT_MODS_SUPER)
        return false;

    if (specialKey(key.keycode, key.mods, modes, text))
        return true;

    // Consumed modifiers no longer count as Ctrl or Alt from here on, while the special keys above
    // were given the full set.
    const qlt_input_mods_t active = key.mods & ~key.consumed_mods;
    // Text that starts with a control character is not sent as text. The cast matters where char
    // is signed: the first byte of a non-ASCII character would otherwise be negative and fail the
    // test.
    const bool hasText = key.text && static_cast<unsigned char>(key.text[0]) >= 0x20;
    if (active & QLT_MODS_CTRL) {
        char32_t base = key.unshifted_codepoint ? key.unshifted_codepoint : firstCodepoint(key.text);
        if (base >= 'A' && base <= 'Z')
            base = base - 'A' + 'a';
        // A key without a control byte, such as Ctrl+1, falls through and is sent as plain text.
        if (const auto byte = ctrlByte(base)) {
            if (active & QLT_MODS_ALT)
                text.push_back('\x1b');
            // The byte may be zero, so the result has to be read by its length and not as a C
            // string.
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
    // Reached when the event carries no usable text; a code point of zero or another control value
    // sends nothing.
    if (key.unshifted_codepoint >= 0x20) {
        if (active & QLT_MODS_ALT)
            text.push_back('\x1b');
        appendUtf8(text, key.unshifted_codepoint);
        return true;
    }
    return false;
}

std::string encodeMouse(const TermModes &modes, MouseEvent event, int button, int row, int col, qlt_input_mods_t mods) {
    if (modes.mouseMode == 0)
        return {};
    // Mode 1 reports no motion and mode 2 only motion with a button held; higher modes report it
    // all.
    if (event == MouseEvent::Motion && (modes.mouseMode == 1 || (modes.mouseMode == 2 && button == 0)))
        return {};
    // This mode reports presses only and, further down, leaves the modifiers out of the code.
    if (modes.mouseX10 && event != MouseEvent::Press)
        return {};
    const bool wheel = button == 4 || button == 5;
    if (wheel && event == MouseEvent::Release)
        return {};
    using Enc = TermModes::MouseEncoding;
    // xterm's button code: 0-2 buttons, 3 release (or no button), 64/65 wheel,
    // +32 motion, +4 Shift, +8 Alt, +16 Ctrl.
    int code = wheel ? 64 + (button - 4) : button >= 1 && button <= 3 ? button - 1 : 3;
    // Only the SGR form can tell which button was released, by its final m; the others share code
    // 3 for any release.
    if (event == MouseEvent::Release && modes.mouseEncoding != Enc::Sgr)
        code = 3;
    // The parts add up: dragging the left button with Ctrl held gives 0 + 32 + 16 = 48.
    if (event == MouseEvent::Motion)
        code += 32;
    if (!modes.mouseX10) {
        if (mods & QLT_MODS_SHIFT)
            code += 4;
        if (mods & QLT_MODS_ALT)
            code += 8;
        if (mods & QLT_MODS_CTRL)
            code += 16;
    }
    // Rows and columns come in counted from zero and are reported from one.
    const int x = col + 1, y = row + 1;
    switch (modes.mouseEncoding) {
    case Enc::Sgr:
        return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x) + ";" + std::to_string(y) +
               (event == MouseEvent::Release ? "m" : "M");
    case Enc::Urxvt:
        // Here only the button code carries the offset of 32; the coordinates are plain decimal
        // numbers without a limit.
        return "\x1b[" + std::to_string(32 + code) + ";" + std::to_string(x) + ";" + std::to_string(y) + "M";
    case Enc::Utf8:
    case Enc::X10: {
        const bool utf8 = modes.mouseEncoding == Enc::Utf8;
        // With the offset of 32 these reach 255, the top of one byte, and 2047, the top of
        // two-byte UTF-8. An event beyond the limit is dropped, not clamped to a wrong cell.
        const int limit = utf8 ? 2015 : 223; // the largest coordinate the encoding holds
        if (x > limit || y > limit)
            return {};
        std::string out = "\x1b[M";
        out.push_back(char(32 + code));
        appendMouseCoordinate(out, 32 + x, utf8);
        appendMouseCoordinate(out, 32 + y, utf8);
        return out;
    }
    }
    return {};
}

} // namespace qlt
