// TermScreen's control functions: C0/C1 controls, escape sequences and CSI
// sequences (ECMA-48 and the DEC private ones as xterm implements them),
// modes, SGR and the reports sent back to the child. Each control names where
// it is defined: its section of ECMA-48 (5th edition, 1991), or the DEC
// terminal or xterm's control sequences (ctlseqs) for those ECMA-48 lacks.
#include "TermScreen.h"

#include <algorithm>
#include <string>
#include <utility>

namespace qlt {

namespace {

constexpr uint8_t clampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// An extended colour at p[i] (38, 48 or 58): 5;n or 2;r;g;b, or the same
// after colons (2 may carry a colour space id first). Returns the index of
// its last parameter; past the end when the rest cannot be read reliably.
int extendedColor(const CsiParams &p, int i, int subs, uint32_t &target) {
    const int mode = p.get(i + 1, 0);
    if (subs > 0) {
        if (mode == 5 && subs >= 2)
            target = color::indexed(clampByte(p.get(i + 2, 0)));
        else if (mode == 2 && subs >= 5)
            target = color::rgb(clampByte(p.get(i + 3, 0)), clampByte(p.get(i + 4, 0)), clampByte(p.get(i + 5, 0)));
        else if (mode == 2 && subs == 4)
            target = color::rgb(clampByte(p.get(i + 2, 0)), clampByte(p.get(i + 3, 0)), clampByte(p.get(i + 4, 0)));
        return i + subs;
    }
    if (mode == 5 && i + 2 < p.count) {
        target = color::indexed(clampByte(p.get(i + 2, 0)));
        return i + 2;
    }
    if (mode == 2 && i + 4 < p.count) {
        target = color::rgb(clampByte(p.get(i + 2, 0)), clampByte(p.get(i + 3, 0)), clampByte(p.get(i + 4, 0)));
        return i + 4;
    }
    return p.count;
}

} // namespace

void TermScreen::execute(uint32_t control) {
    m_lastGraphic = 0;
    switch (control) {
    case 0x07: m_listener.onBell(); break; // BEL, ECMA-48 8.3.3
    case 0x08:                             // BS, ECMA-48 8.3.5
        m_pendingWrap = false;
        if (m_col > leftEdge())
            --m_col;
        break;
    case 0x09: tab(1); break; // HT, ECMA-48 8.3.60
    case 0x0A:                // LF, VT, FF: ECMA-48 8.3.74, 8.3.161, 8.3.51
    case 0x0B:
    case 0x0C:
        lineFeed();
        if (m_modes.newLineMode)
            carriageReturn();
        break;
    case 0x0D: carriageReturn(); break; // CR, ECMA-48 8.3.15
    case 0x0E: m_gl = 1; break;         // SO, ECMA-48 8.3.126
    case 0x0F: m_gl = 0; break;         // SI, ECMA-48 8.3.119
    case 0x84: lineFeed(); break;       // IND, DEC VT100 (not in ECMA-48's 5th edition)
    case 0x85: // NEL, ECMA-48 8.3.86: the line feed first, which under left and right margins depends on the column
        lineFeed();
        carriageReturn();
        break;
    case 0x88: m_tabStops[size_t(m_col)] = 1; break; // HTS, ECMA-48 8.3.62
    case 0x8D: reverseIndex(); break;                // RI, ECMA-48 8.3.104
    case 0x8E: m_singleShift = 2; break;             // SS2, ECMA-48 8.3.141
    case 0x8F: m_singleShift = 3; break;             // SS3, ECMA-48 8.3.142
    case 0x96: // SPA, ECMA-48 8.3.129: ISO protection, which ED, EL and ECH respect
        m_pen.attrs |= kProtected;
        m_protection = Protection::Iso;
        break;
    case 0x97: m_pen.attrs &= uint16_t(~kProtected); break; // EPA, ECMA-48 8.3.46
    default: break;
    }
}

void TermScreen::escDispatch(std::string_view intermediates, char final) {
    m_lastGraphic = 0;
    if (intermediates.empty()) {
        // The C1 controls in their 7-bit form (ESC Fe), as execute() names them.
        switch (final) {
        case '7': saveCursor(); break;    // DECSC, DEC VT100
        case '8': restoreCursor(); break; // DECRC, DEC VT100
        case 'D': execute(0x84); break;
        case 'E': execute(0x85); break;
        case 'H': execute(0x88); break;
        case 'M': execute(0x8D); break;
        case 'V': execute(0x96); break;
        case 'W': execute(0x97); break;
        case 'N': m_singleShift = 2; break;
        case 'O': m_singleShift = 3; break;
        case 'c': fullReset(); break;               // RIS, ECMA-48 8.3.105
        case '=': m_modes.keypadApp = true; break;  // DECKPAM, DEC VT100
        case '>': m_modes.keypadApp = false; break; // DECKPNM, DEC VT100
        case 'n': m_gl = 2; break;                  // LS2, ECMA-48 8.3.78
        case 'o': m_gl = 3; break;                  // LS3, ECMA-48 8.3.80
        default: break;
        }
        return;
    }
    const char i0 = intermediates[0];
    if (intermediates.size() == 1 && (i0 == '(' || i0 == ')' || i0 == '*' || i0 == '+')) {
        // SCS: designate a charset to G0..G3 (the designations of ECMA-35, as
        // the DEC VT100 and VT220 use them).
        const int set = i0 == '(' ? 0 : i0 == ')' ? 1 : i0 == '*' ? 2 : 3;
        m_charsets[set] = (final == '0' || final == 'A') ? final : 'B';
        return;
    }
    if (intermediates == "#" && final == '8') {
        // DECALN, DEC VT100: the screen filled with E for alignment.
        m_top = 0;
        m_bottom = m_rows - 1;
        m_left = 0;
        m_right = m_cols - 1;
        for (int r = 0; r < m_rows; ++r) {
            Line &line = rowAt(r).line;
            line.assign(size_t(m_cols), Cell{U'E', color::kDefault, color::kDefault, 0, 1});
            line.marks.clear();
            line.wrapped = false;
            line.lineSize = Line::kSingleSize;
            touchRow(r);
        }
        moveTo(0, 0);
    }
    if (intermediates == "#" && final >= '3' && final <= '6') {
        // DECDHL (top and bottom halves), DECSWL, DECDWL: DEC VT100.
        constexpr uint8_t sizes[] = {Line::kDoubleTop, Line::kDoubleBottom, Line::kSingleSize, Line::kDoubleWidth};
        setLineSize(sizes[final - '3']);
    }
}

void TermScreen::setLineSize(uint8_t size) {
    if (m_leftRightMarginMode)
        return; // rows of two sizes under left and right margins have no meaning
    Line &line = rowAt(m_row).line;
    if (line.lineSize != size) {
        line.lineSize = size;
        touchRow(m_row);
    }
    if (const int width = cursorRowWidth(); m_col >= width) {
        m_col = width - 1;
        m_pendingWrap = false;
    }
}

void TermScreen::csiDispatch(char prefix, const CsiParams &p, std::string_view intermediates, char final) {
    if (final == 'm' && prefix == 0 && intermediates.empty()) {
        m_lastGraphic = 0;
        return selectGraphicRendition(p); // most sequences in coloured output; the cursor stays
    }
    csiSequence(prefix, p, intermediates, final);
    // Cursor movements stop at the end of a double-width row's half.
    if (const int width = cursorRowWidth(); m_col >= width) {
        m_col = width - 1;
        m_pendingWrap = false;
    }
}

void TermScreen::csiSequence(char prefix, const CsiParams &p, std::string_view intermediates, char final) {
    if (final == 'm' && prefix == 0 && intermediates.empty())
        return selectGraphicRendition(p);    // most sequences in coloured output
    const int n1 = std::max(p.get(0, 1), 1); // a count: missing or 0 is 1
    // REP repeats only a graphic character right before it.
    const char32_t lastGraphic = std::exchange(m_lastGraphic, 0);
    if (!intermediates.empty()) {
        const char i0 = intermediates[0];
        if (i0 == '"' && final == 'q' && prefix == 0) { // DECSCA, DEC VT220: protection DECSED and DECSEL respect
            if (p.get(0, 0) == 1) {
                m_pen.attrs |= kProtected;
                m_protection = Protection::Dec;
            } else if (p.get(0, 0) == 0 || p.get(0, 0) == 2) {
                m_pen.attrs &= uint16_t(~kProtected);
            }
        } else if (i0 == ' ' && final == 'q' && prefix == 0) { // DECSCUSR, xterm ctlseqs
            const int shape = p.get(0, 0);
            m_cursorShape = shape >= 5 ? CursorShape::Bar : shape >= 3 ? CursorShape::Underline : CursorShape::Block;
            m_cursorBlink = shape == 0 || shape % 2 == 1;
        } else if (i0 == '!' && final == 'p') { // DECSTR, DEC VT220
            softReset();
        } else if (i0 == '$' && final == 'p') { // DECRQM, DEC, as xterm ctlseqs lists it
            const int mode = p.get(0, 0);
            report("\x1b[" + std::string(prefix == '?' ? "?" : "") + std::to_string(mode) + ";" +
                   std::to_string(modeState(prefix, mode)) + "$y");
        }
        return;
    }
    if (prefix == '?') { // DEC private
        switch (final) {
        case 'h':
        case 'l': setMode(prefix, p, final == 'h'); break; // DECSET, DECRST
        case 'J': eraseDisplay(p.get(0, 0), true); break;  // DECSED, DEC VT220
        case 'K': eraseLine(p.get(0, 0), true); break;     // DECSEL, DEC VT220
        case 'n':
            if (p.get(0, 0) == 6) // DECXCPR (DEC, xterm ctlseqs), with the page (always the first)
                report("\x1b[?" + std::to_string(m_row + 1 - (m_originMode ? m_top : 0)) + ";" +
                       std::to_string(m_col + 1 - (m_originMode && m_leftRightMarginMode ? m_left : 0)) + ";1R");
            break;
        default: break;
        }
        return;
    }
    if (prefix == '>') {
        if (final == 'c' && p.get(0, 0) == 0)
            report("\x1b[>1;10;0c"); // secondary DA, xterm ctlseqs: a VT220
        return;
    }
    if (prefix != 0)
        return;

    switch (final) {
    case '@': // ICH, ECMA-48 8.3.64
    case 'P': // DCH, ECMA-48 8.3.26
        m_pendingWrap = false;
        // Neither has an effect outside the left and right margins (DEC's
        // VT510 manual, as xterm).
        if (!m_leftRightMarginMode || (m_col >= m_left && m_col <= m_right)) {
            if (final == '@')
                insertCells(n1);
            else
                deleteCells(n1);
        }
        break;
    case 'A': // CUU, ECMA-48 8.3.22
        m_pendingWrap = false;
        m_row = m_row >= m_top ? std::max(m_top, m_row - n1) : std::max(0, m_row - n1);
        break;
    case 'B': // CUD, ECMA-48 8.3.19
    case 'e': // VPR, ECMA-48 8.3.160
        m_pendingWrap = false;
        m_row = m_row <= m_bottom ? std::min(m_bottom, m_row + n1) : std::min(m_rows - 1, m_row + n1);
        break;
    case 'C': // CUF, ECMA-48 8.3.20
    case 'a': // HPR, ECMA-48 8.3.59
    {
        m_pendingWrap = false;
        const int right = rightEdge();
        m_col = m_col <= right ? std::min(right, m_col + n1) : std::min(m_cols - 1, m_col + n1);
        break;
    }
    case 'D': { // CUB, ECMA-48 8.3.18
        m_pendingWrap = false;
        const int left = leftEdge();
        m_col = m_col >= left ? std::max(left, m_col - n1) : std::max(0, m_col - n1);
        break;
    }
    case 'E': // CNL, ECMA-48 8.3.12
        csiDispatch(0, p, {}, 'B');
        carriageReturn();
        break;
    case 'F': // CPL, ECMA-48 8.3.13
        csiDispatch(0, p, {}, 'A');
        carriageReturn();
        break;
    case 'G': // CHA, ECMA-48 8.3.9
    case '`': // HPA, ECMA-48 8.3.57
        moveToOrigin(m_originMode ? m_row - m_top : m_row, n1 - 1);
        break;
    case 'H': // CUP, ECMA-48 8.3.21
    case 'f': // HVP, ECMA-48 8.3.63
        moveToOrigin(std::max(p.get(0, 1), 1) - 1, std::max(p.get(1, 1), 1) - 1);
        break;
    case 'I': tab(n1); break;                   // CHT, ECMA-48 8.3.10
    case 'J': eraseDisplay(p.get(0, 0)); break; // ED, ECMA-48 8.3.39
    case 'K': eraseLine(p.get(0, 0)); break;    // EL, ECMA-48 8.3.41
    case 'L':                                   // IL, ECMA-48 8.3.67
    case 'M':                                   // DL, ECMA-48 8.3.32
        if (inMargins()) {
            if (final == 'L')
                scrollDown(m_row, m_bottom, n1);
            else
                scrollUp(m_row, m_bottom, n1, false);
            carriageReturn();
        }
        break;
    case 'S': scrollUp(m_top, m_bottom, n1); break; // SU, ECMA-48 8.3.147
    case 'T':
        if (p.count <= 1) // SD, ECMA-48 8.3.113; more parameters are xterm's mouse highlight
            scrollDown(m_top, m_bottom, n1);
        break;
    case 'X': // ECH, ECMA-48 8.3.38
        m_pendingWrap = false;
        eraseCells(m_row, m_col, m_col + n1, m_protection == Protection::Iso);
        break;
    case 'Z': backTab(n1); break;                 // CBT, ECMA-48 8.3.7
    case 'b': repeatLast(lastGraphic, n1); break; // REP, ECMA-48 8.3.103
    case 'c':                                     // DA, ECMA-48 8.3.24
        if (p.get(0, 0) == 0)
            report("\x1b[?62;22c"); // a VT220 with ANSI colour
        break;
    case 'd': // VPA, ECMA-48 8.3.158
        moveToOrigin(n1 - 1, m_originMode && m_leftRightMarginMode ? m_col - m_left : m_col);
        break;
    case 'g': // TBC, ECMA-48 8.3.154
        if (p.get(0, 0) == 0)
            m_tabStops[size_t(m_col)] = 0;
        else if (p.get(0, 0) == 3)
            std::fill(m_tabStops.begin(), m_tabStops.end(), 0);
        break;
    case 'h':                                          // SM, ECMA-48 8.3.125
    case 'l': setMode(prefix, p, final == 'h'); break; // RM, ECMA-48 8.3.106
    case 'm': selectGraphicRendition(p); break;        // SGR, ECMA-48 8.3.117
    case 'n':                                          // DSR, ECMA-48 8.3.35; 6 asks for a CPR, ECMA-48 8.3.14
        if (p.get(0, 0) == 5)
            report("\x1b[0n");
        else if (p.get(0, 0) == 6)
            report("\x1b[" + std::to_string(m_row + 1 - (m_originMode ? m_top : 0)) + ";" +
                   std::to_string(m_col + 1 - (m_originMode && m_leftRightMarginMode ? m_left : 0)) + "R");
        break;
    case 'r': { // DECSTBM, DEC VT100
        const int top = std::max(p.get(0, 1), 1) - 1;
        const int bottom = std::min(p.get(1, m_rows) < 1 ? m_rows : p.get(1, m_rows), m_rows) - 1;
        if (top < bottom) {
            m_top = top;
            m_bottom = bottom;
            moveToOrigin(0, 0);
        }
        break;
    }
    case 's':
        if (m_leftRightMarginMode) { // DECSLRM, DEC, as xterm ctlseqs describes it
            const int left = std::max(p.get(0, 1), 1) - 1;
            const int right = std::min(p.get(1, m_cols) < 1 ? m_cols : p.get(1, m_cols), m_cols) - 1;
            if (left < right) {
                m_left = left;
                m_right = right;
                moveToOrigin(0, 0);
            }
        } else {
            saveCursor(); // SCOSC, the SCO console's, as xterm ctlseqs lists it
        }
        break;
    case 'u': restoreCursor(); break;    // SCORC, as SCOSC
    case 't': windowOperation(p); break; // xterm ctlseqs
    default: break;
    }
}

// xterm's window operations (CSI Ps t, xterm ctlseqs): the size reports and
// the title stack. The title report (21) is not answered, as xterm's default
// has it: a child could otherwise type back a title another program set.
void TermScreen::windowOperation(const CsiParams &p) {
    constexpr size_t kMaxTitles = 10;
    const int which = p.get(1, 0); // 22, 23: 0 both titles, 1 the icon's, 2 the window's
    int w = 0, h = 0;
    switch (p.get(0, 0)) {
    case 14: // the text area in pixels (14;2, the window's size, is not answered)
        if (which == 0 && m_listener.cellPixels(w, h))
            report("\x1b[4;" + std::to_string(h * m_rows) + ";" + std::to_string(w * m_cols) + "t");
        break;
    case 16: // the cell in pixels
        if (m_listener.cellPixels(w, h))
            report("\x1b[6;" + std::to_string(h) + ";" + std::to_string(w) + "t");
        break;
    case 18: report("\x1b[8;" + std::to_string(m_rows) + ";" + std::to_string(m_cols) + "t"); break;
    case 22: // push the title (the icon's alone is not kept apart)
        if (which == 0 || which == 2) {
            if (m_titles.size() == kMaxTitles)
                m_titles.pop_front();
            m_titles.push_back(m_title);
        }
        break;
    case 23: // pop it
        if ((which == 0 || which == 2) && !m_titles.empty()) {
            m_title = std::move(m_titles.back());
            m_titles.pop_back();
            m_listener.onTitleRestored(m_title);
        }
        break;
    default: break;
    }
}

// DECRQSS (DEC, a DCS of ECMA-48 8.3.27 ended by ST, 8.3.143): the setting as
// the control function that sets it, as xterm answers (DCS 1 $ r ... ST), or
// DCS 0 $ r ST for a setting not known.
void TermScreen::requestStatus(std::string_view setting) {
    std::string value;
    if (setting == "m") {
        value = sgrReport() + "m";
    } else if (setting == "r") {
        value = std::to_string(m_top + 1) + ";" + std::to_string(m_bottom + 1) + "r";
    } else if (setting == "s") {
        value = std::to_string(m_left + 1) + ";" + std::to_string(m_right + 1) + "s";
    } else if (setting == " q") {
        const int shape = m_cursorShape == CursorShape::Bar ? 5 : m_cursorShape == CursorShape::Underline ? 3 : 1;
        value = std::to_string(shape + (m_cursorBlink ? 0 : 1)) + " q";
    } else if (setting == "\"q") {
        value = (m_pen.attrs & kProtected) && m_protection == Protection::Dec ? "1\"q" : "0\"q";
    } else if (setting == "\"p") {
        value = "62;1\"p"; // a VT220, as DA says, sending 7-bit controls
    } else {
        report("\x1bP0$r\x1b\\");
        return;
    }
    report("\x1bP1$r" + value + "\x1b\\");
}

// The pen as SGR parameters, from a reset ("0") on.
std::string TermScreen::sgrReport() const {
    std::string out = "0";
    const uint16_t a = m_pen.attrs;
    auto add = [&out](const std::string &v) {
        out += ';';
        out += v;
    };
    if (a & kBold)
        add("1");
    if (m_pen.fg & look::kFaint)
        add("2");
    if (a & kItalic)
        add("3");
    if ((a & kUnderline) && !(a & kDoubleUnderline)) {
        static const char *const kShapes[] = {"4", "4:3", "4:4", "4:5"};
        add(kShapes[(m_pen.fg & look::kShapeMask) >> look::kShapeShift]);
    }
    if (a & kBlink)
        add("5");
    if (a & kReverse)
        add("7");
    if (m_pen.fg & look::kConceal)
        add("8");
    if (a & kStrike)
        add("9");
    if (a & kDoubleUnderline)
        add("21");
    auto colour = [&](uint32_t c, int base, int bright, int extended) {
        if (color::isIndexed(c)) {
            const int i = int(c & 0xff);
            if (i < 8)
                add(std::to_string(base + i));
            else if (i < 16)
                add(std::to_string(bright + i - 8));
            else
                add(std::to_string(extended) + ":5:" + std::to_string(i));
        } else if (color::isRgb(c)) {
            add(std::to_string(extended) + ":2::" + std::to_string((c >> 16) & 0xff) + ":" +
                std::to_string((c >> 8) & 0xff) + ":" + std::to_string(c & 0xff));
        }
    };
    colour(m_pen.fg & color::kMask, 30, 90, 38);
    colour(m_pen.bg & color::kMask, 40, 100, 48);
    if (const uint32_t u = underlineColourOf(m_pen.bg); color::isIndexed(u))
        add("58:5:" + std::to_string(u & 0xff));
    else
        colour(u, 0, 0, 58);
    return out;
}

void TermScreen::dcsDispatch(std::string_view body) {
    m_lastGraphic = 0;
    if (body.starts_with("$q"))
        requestStatus(body.substr(2));
}

// ---------------------------------------------------------------- colours

void TermScreen::setConfiguredColours(const TermColours &colours) {
    m_configuredColours = colours;
    m_colours = colours;
    coloursChanged();
}

void TermScreen::coloursChanged() {
    ++m_coloursVersion;
    markAllDirty();
}

// xterm's colour controls (OSC 4, 5, 10, 11, 12 and their resets, xterm
// ctlseqs), carried in an OSC string (ECMA-48 8.3.89).
void TermScreen::applyColours(const OscColours &command, std::string_view terminator) {
    bool changed = false;
    for (const OscColourOp &op : command.ops) {
        using Kind = OscColourOp::Kind;
        if (op.kind == Kind::ResetAll) {
            if (op.osc == 4)
                m_colours.palette = m_configuredColours.palette;
            else
                m_colours.special = m_configuredColours.special;
            changed = true;
            continue;
        }
        uint32_t *slot = nullptr;
        const uint32_t *configured = nullptr;
        auto pick = [&](uint32_t &now, const uint32_t &initial) {
            slot = &now;
            configured = &initial;
        };
        if (op.osc == 4 && op.index < 256)
            pick(m_colours.palette[size_t(op.index)], m_configuredColours.palette[size_t(op.index)]);
        else if (op.osc == 4 || op.osc == 5) {
            const size_t i = size_t(op.osc == 4 ? op.index - 256 : op.index);
            pick(m_colours.special[i], m_configuredColours.special[i]);
        } else if (op.osc == 10)
            pick(m_colours.foreground, m_configuredColours.foreground);
        else if (op.osc == 11)
            pick(m_colours.background, m_configuredColours.background);
        else
            pick(m_colours.cursor, m_configuredColours.cursor);
        switch (op.kind) {
        case Kind::Set:
            *slot = op.rgb;
            changed = true;
            break;
        case Kind::Reset:
            *slot = *configured;
            changed = true;
            break;
        case Kind::Query: {
            const std::string head = op.osc == 4 || op.osc == 5
                                         ? std::to_string(op.osc) + ";" + std::to_string(op.index)
                                         : std::to_string(op.osc);
            report(oscColorReport(head, *slot) + std::string(terminator));
            break;
        }
        case Kind::ResetAll: break;
        }
    }
    if (changed)
        coloursChanged();
}

// ------------------------------------------------------------------ modes

void TermScreen::setMode(char prefix, const CsiParams &p, bool on) {
    for (int i = 0; i < p.count; ++i) {
        const int mode = p.get(i, 0);
        if (prefix == '?') {
            setDecMode(mode, on);
        } else if (mode == 4) { // IRM, ECMA-48's INSERTION REPLACEMENT MODE (SM and RM value 4)
            m_insertMode = on;
        } else if (mode == 20) { // LNM, DEC VT100 (ECMA-48 retires SM and RM value 20, see its F.5.2)
            m_modes.newLineMode = on;
        }
    }
}

// The DEC private modes (CSI ? Pm h and l): those of the DEC terminals and
// xterm's, each named below.
void TermScreen::setDecMode(int mode, bool on) {
    switch (mode) {
    case 1: m_modes.cursorKeysApp = on; break; // DECCKM, DEC VT100
    case 3: // DECCOLM, DEC VT100: 132 columns, or the host's width again; the screen is cleared either way
        m_wideMode = on;
        if (const int cols = on ? kWideModeCols : m_hostCols; cols != m_cols) {
            applySize(m_rows, cols);
            m_listener.onColumnsChanged();
        }
        m_top = 0;
        m_bottom = m_rows - 1;
        m_left = 0;
        m_right = m_cols - 1;
        eraseRows(0, m_rows);
        moveTo(0, 0);
        break;
    case 5: // DECSCNM, DEC VT100
        if (m_reverse != on) {
            m_reverse = on;
            markAllDirty();
        }
        break;
    case 6: // DECOM, DEC VT100
        m_originMode = on;
        moveToOrigin(0, 0);
        break;
    case 7: m_autoWrap = on; break;       // DECAWM, DEC VT100
    case 12: m_cursorBlink = on; break;   // the cursor's blinking, xterm ctlseqs
    case 25: m_cursorVisible = on; break; // DECTCEM, DEC VT220
    case 9:                               // X10 mouse reports, xterm ctlseqs
        m_modes.mouseMode = on ? 1 : 0;
        m_modes.mouseX10 = on;
        break;
    case 1000: // mouse reports, button events and any motion: xterm ctlseqs
    case 1002:
    case 1003:
        m_modes.mouseMode = on ? (mode == 1000 ? 1 : mode == 1002 ? 2 : 3) : 0;
        m_modes.mouseX10 = false;
        break;
    case 1004: m_modes.focusReports = on; break; // focus reports, xterm ctlseqs
    case 1005:                                   // the mouse encodings UTF-8, SGR and urxvt's, xterm ctlseqs
    case 1006:
    case 1015:
        if (on)
            m_modes.mouseEncoding = mode == 1005   ? TermModes::MouseEncoding::Utf8
                                    : mode == 1006 ? TermModes::MouseEncoding::Sgr
                                                   : TermModes::MouseEncoding::Urxvt;
        else
            m_modes.mouseEncoding = TermModes::MouseEncoding::X10;
        break;
    case 66: m_modes.keypadApp = on; break; // DECNKM, DEC
    case 69:                                // DECLRMM, DEC, as xterm ctlseqs describes it
        m_leftRightMarginMode = on;
        if (!on) {
            m_left = 0;
            m_right = m_cols - 1;
        }
        break;
    case 47: // the alternate screen, xterm ctlseqs (47, 1047, 1048, 1049)
    case 1047:
        if (!on && m_alt && mode == 1047)
            eraseRows(0, m_rows);
        switchScreen(on);
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        if (on) {
            if (!m_alt) {
                saveCursor();
                switchScreen(true);
                eraseRows(0, m_rows);
            }
        } else if (m_alt) {
            switchScreen(false);
            restoreCursor();
        }
        break;
    case 2004: m_modes.bracketedPaste = on; break; // bracketed paste, xterm ctlseqs
    default: break;
    }
}

// DECRQM's answer: 1 set, 2 reset, 3 permanently set, 0 not recognised. The
// modes are those setMode and setDecMode name.
int TermScreen::modeState(char prefix, int mode) const {
    auto state = [](bool on) { return on ? 1 : 2; };
    if (prefix != '?') {
        if (mode == 4)
            return state(m_insertMode);
        if (mode == 20)
            return state(m_modes.newLineMode);
        return 0;
    }
    switch (mode) {
    case 1: return state(m_modes.cursorKeysApp);
    case 2: return 3; // DECANM: ANSI, never VT52
    case 3: return state(m_wideMode);
    case 5: return state(m_reverse);
    case 6: return state(m_originMode);
    case 7: return state(m_autoWrap);
    case 12: return state(m_cursorBlink);
    case 25: return state(m_cursorVisible);
    case 9: return state(m_modes.mouseMode == 1 && m_modes.mouseX10);
    case 1000: return state(m_modes.mouseMode == 1 && !m_modes.mouseX10);
    case 1002: return state(m_modes.mouseMode == 2);
    case 1003: return state(m_modes.mouseMode == 3);
    case 1004: return state(m_modes.focusReports);
    case 1005: return state(m_modes.mouseEncoding == TermModes::MouseEncoding::Utf8);
    case 1006: return state(m_modes.mouseEncoding == TermModes::MouseEncoding::Sgr);
    case 1015: return state(m_modes.mouseEncoding == TermModes::MouseEncoding::Urxvt);
    case 66: return state(m_modes.keypadApp);
    case 69: return state(m_leftRightMarginMode);
    case 47:
    case 1047:
    case 1049: return state(m_alt);
    case 1048: return state(m_saved[m_alt ? 1 : 0].saved);
    case 2004: return state(m_modes.bracketedPaste);
    default: return 0;
    }
}

// An SGR of nothing but extended colours, as the parser matched it whole.
void TermScreen::selectColours(const SgrColour *colours, int n) {
    m_lastGraphic = 0;
    for (int c = 0; c < n; ++c) {
        const SgrColour &s = colours[c];
        uint32_t &word = s.selector == 38 ? m_pen.fg : m_pen.bg;
        word = color::withColour(word, s.kind == 5 ? color::indexed(s.value[0])
                                                   : color::rgb(s.value[0], s.value[1], s.value[2]));
    }
}

// The slot of an underline colour (0 for the text's): the colours a screen
// met are kept for its life, as its cells and scrollback name them by slot.
// Once every slot is taken, a new colour gets the nearest one there is.
uint32_t TermScreen::underlineSlot(uint32_t colour) {
    if (color::isDefault(colour))
        return 0;
    const auto found = std::find(m_underlineColours.begin(), m_underlineColours.end(), colour);
    if (found != m_underlineColours.end())
        return uint32_t(found - m_underlineColours.begin()) + 1;
    if (m_underlineColours.size() < size_t(look::kSlots)) {
        m_underlineColours.push_back(colour);
        return uint32_t(m_underlineColours.size());
    }
    auto rgbOf = [this](uint32_t c) { return color::isIndexed(c) ? m_colours.palette[c & 0xff] : c & 0xffffff; };
    auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int x = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
            d += x * x;
        }
        return d;
    };
    const uint32_t want = rgbOf(colour);
    size_t best = 0;
    for (size_t i = 1; i < m_underlineColours.size(); ++i)
        if (distance(rgbOf(m_underlineColours[i]), want) < distance(rgbOf(m_underlineColours[best]), want))
            best = i;
    return uint32_t(best) + 1;
}

// SGR, ECMA-48 8.3.117, with the T.416 colour forms it reserves 38 and 48 for
// (38;5;n, 38;2;r;g;b and their colon-separated spellings), the underline
// styles of 4:n and the underline colour of 58 and 59 (which ECMA-48 leaves
// reserved), and the bright colours 90-97 and 100-107 of xterm ctlseqs.
void TermScreen::selectGraphicRendition(const CsiParams &p) {
    if (p.count == 0) {
        m_pen = Pen{color::kDefault, color::kDefault, uint16_t(m_pen.attrs & kProtected)};
        return;
    }
    if (!p.subMask) {
        // The forms colour output uses most, read without the general loop.
        const int32_t *v = p.value;
        if (p.count == 3 && v[1] == 5 && (v[0] == 38 || v[0] == 48)) {
            uint32_t &word = v[0] == 38 ? m_pen.fg : m_pen.bg;
            word = color::withColour(word, color::indexed(clampByte(v[2])));
            return;
        }
        if (p.count == 6 && v[0] == 38 && v[1] == 5 && v[3] == 48 && v[4] == 5) {
            m_pen.fg = color::withColour(m_pen.fg, color::indexed(clampByte(v[2])));
            m_pen.bg = color::withColour(m_pen.bg, color::indexed(clampByte(v[5])));
            return;
        }
        if (p.count == 5 && v[1] == 2 && (v[0] == 38 || v[0] == 48)) {
            uint32_t &word = v[0] == 38 ? m_pen.fg : m_pen.bg;
            word = color::withColour(word, color::rgb(clampByte(v[2]), clampByte(v[3]), clampByte(v[4])));
            return;
        }
    }
    Pen pen = m_pen; // in registers while the parameters are read
    for (int i = 0; i < p.count; ++i) {
        const int v = p.get(i, 0);
        // Sub-parameters that follow this one.
        int subs = 0;
        if (p.subMask)
            while (p.isSub(i + 1 + subs))
                ++subs;
        uint16_t &a = pen.attrs;
        // The underline: off, or on in a shape (single and double are straight).
        auto underline = [&pen](uint16_t kind, UnderlineShape shape) {
            pen.attrs = uint16_t((pen.attrs & ~(kUnderline | kDoubleUnderline)) | kind);
            pen.fg = (pen.fg & ~look::kShapeMask) | (uint32_t(shape) << look::kShapeShift);
        };
        uint32_t colour = color::kDefault;
        switch (v) {
        case 0: pen = Pen{color::kDefault, color::kDefault, uint16_t(pen.attrs & kProtected)}; break; // DECSCA stays
        case 1: a |= kBold; break;
        case 2: pen.fg |= look::kFaint; break;
        case 3: a |= kItalic; break;
        case 4: {
            switch (subs > 0 ? p.get(i + 1, 1) : 1) {
            case 0: underline(0, UnderlineShape::Straight); break;
            case 2: underline(kUnderline | kDoubleUnderline, UnderlineShape::Straight); break;
            case 3: underline(kUnderline, UnderlineShape::Curly); break;
            case 4: underline(kUnderline, UnderlineShape::Dotted); break;
            case 5: underline(kUnderline, UnderlineShape::Dashed); break;
            default: underline(kUnderline, UnderlineShape::Straight); break;
            }
            i += subs;
            break;
        }
        case 5:
        case 6: a |= kBlink; break;
        case 7: a |= kReverse; break;
        case 8: pen.fg |= look::kConceal; break;
        case 9: a |= kStrike; break;
        case 21: underline(kUnderline | kDoubleUnderline, UnderlineShape::Straight); break;
        case 22: // neither bold nor faint
            a &= uint16_t(~kBold);
            pen.fg &= ~look::kFaint;
            break;
        case 23: a &= uint16_t(~kItalic); break;
        case 24: underline(0, UnderlineShape::Straight); break;
        case 25: a &= uint16_t(~kBlink); break;
        case 27: a &= uint16_t(~kReverse); break;
        case 28: pen.fg &= ~look::kConceal; break;
        case 29: a &= uint16_t(~kStrike); break;
        case 38:
            colour = pen.fg & color::kMask; // unchanged by a colour that cannot be read
            i = extendedColor(p, i, subs, colour);
            pen.fg = color::withColour(pen.fg, colour);
            break;
        case 39: pen.fg = color::withColour(pen.fg, color::kDefault); break;
        case 48:
            colour = pen.bg & color::kMask;
            i = extendedColor(p, i, subs, colour);
            pen.bg = color::withColour(pen.bg, colour);
            break;
        case 49: pen.bg = color::withColour(pen.bg, color::kDefault); break;
        case 58: // the underline's colour
            colour = underlineColourOf(pen.bg);
            i = extendedColor(p, i, subs, colour);
            pen.bg = (pen.bg & ~look::kSlotMask) | (underlineSlot(colour) << look::kSlotShift);
            break;
        case 59: pen.bg &= ~look::kSlotMask; break;
        default:
            if (v >= 30 && v <= 37)
                pen.fg = color::withColour(pen.fg, color::indexed(uint8_t(v - 30)));
            else if (v >= 40 && v <= 47)
                pen.bg = color::withColour(pen.bg, color::indexed(uint8_t(v - 40)));
            else if (v >= 90 && v <= 97)
                pen.fg = color::withColour(pen.fg, color::indexed(uint8_t(v - 90 + 8)));
            else if (v >= 100 && v <= 107)
                pen.bg = color::withColour(pen.bg, color::indexed(uint8_t(v - 100 + 8)));
            else
                i += subs;
            break;
        }
    }
    m_pen = pen;
}

// ------------------------------------------------------- cursor and resets

void TermScreen::saveCursor() {
    SavedCursor &s = m_saved[m_alt ? 1 : 0];
    s.row = m_row;
    s.col = m_col;
    s.pendingWrap = m_pendingWrap;
    s.pen = m_pen;
    s.originMode = m_originMode;
    s.saved = true;
    std::copy(std::begin(m_charsets), std::end(m_charsets), std::begin(s.charsets));
    s.gl = m_gl;
}

void TermScreen::restoreCursor() {
    const SavedCursor &s = m_saved[m_alt ? 1 : 0];
    m_row = std::clamp(s.row, 0, m_rows - 1);
    m_col = std::clamp(s.col, 0, m_cols - 1);
    m_pendingWrap = s.pendingWrap && m_col == m_cols - 1;
    m_pen = s.pen;
    m_originMode = s.originMode;
    std::copy(std::begin(s.charsets), std::end(s.charsets), std::begin(m_charsets));
    m_gl = s.gl;
}

void TermScreen::switchScreen(bool alt) {
    if (alt == m_alt)
        return;
    // The saved cursor of 1049 lives with the primary screen; DECSC in the
    // alternate screen has its own.
    if (alt)
        m_saved[1] = m_saved[0];
    m_alt = alt;
    m_grid = alt ? &m_alternate : &m_primary;
    m_viewOffset = 0;
    m_pendingWrap = false;
    markAllDirty();
}

void TermScreen::softReset() {
    m_cursorVisible = true;
    m_originMode = false;
    m_autoWrap = true;
    m_insertMode = false;
    m_modes.cursorKeysApp = false;
    m_modes.keypadApp = false;
    m_top = 0;
    m_bottom = m_rows - 1;
    m_left = 0;
    m_right = m_cols - 1;
    m_leftRightMarginMode = false;
    m_pen = Pen{};
    std::fill(std::begin(m_charsets), std::end(m_charsets), 'B');
    m_gl = 0;
    m_singleShift = -1;
    m_saved[m_alt ? 1 : 0] = SavedCursor{};
    m_pendingWrap = false;
}

void TermScreen::fullReset() {
    if (m_alt)
        switchScreen(false);
    if (m_wideMode)
        setDecMode(3, false);
    softReset();
    m_saved[0] = m_saved[1] = SavedCursor{};
    m_modes = TermModes{};
    m_reverse = false;
    m_cursorShape = CursorShape::Block;
    m_cursorBlink = true;
    m_lastGraphic = 0;
    m_protection = Protection::None;
    if (m_colours != m_configuredColours) {
        m_colours = m_configuredColours;
        ++m_coloursVersion; // every row is dirty below
    }
    resetTabs();
    eraseRows(0, m_rows);
    moveTo(0, 0);
    markAllDirty();
}

} // namespace qlt
