#include "TermScreen.h"

#include "Utf8.h"

#include <vterm.h>

#include <algorithm>

namespace qlt {

namespace {

uint32_t toColor(const VTermColor &c, bool isFg) {
    if (isFg && VTERM_COLOR_IS_DEFAULT_FG(&c))
        return color::kDefault;
    if (!isFg && VTERM_COLOR_IS_DEFAULT_BG(&c))
        return color::kDefault;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return color::indexed(c.indexed.idx);
    return color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

Cell toCell(const VTermScreenCell &v) {
    Cell c;
    // libvterm marks the cell covered by a wide character with (uint32_t)-1.
    if (v.chars[0] == uint32_t(-1)) {
        c.width = 0;
    } else {
        c.ch = v.chars[0];
        c.width = v.width == 2 ? 2 : 1;
    }
    c.fg = toColor(v.fg, true);
    c.bg = toColor(v.bg, false);
    uint16_t a = 0;
    if (v.attrs.bold)
        a |= kBold;
    if (v.attrs.italic)
        a |= kItalic;
    if (v.attrs.underline == VTERM_UNDERLINE_DOUBLE)
        a |= kUnderline | kDoubleUnderline;
    else if (v.attrs.underline)
        a |= kUnderline;
    if (v.attrs.reverse)
        a |= kReverse;
    if (v.attrs.strike)
        a |= kStrike;
    if (v.attrs.blink)
        a |= kBlink;
    c.attrs = a;
    return c;
}

// libvterm keeps no pen on the cell a wide character covers; give it the
// character's, so both halves draw alike.
void fixWideTails(Line &line) {
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i].width != 0)
            continue;
        line[i].fg = line[i - 1].fg;
        line[i].bg = line[i - 1].bg;
        line[i].attrs = line[i - 1].attrs;
    }
}

void fromCell(const Cell &c, VTermScreenCell &v) {
    v = VTermScreenCell{};
    if (c.width == 0) {
        v.chars[0] = uint32_t(-1);
        v.width = 1;
    } else {
        v.chars[0] = c.ch;
        v.width = char(c.width);
    }
    auto color = [](uint32_t col, bool isFg, VTermColor &out) {
        if (color::isIndexed(col))
            vterm_color_indexed(&out, uint8_t(col));
        else if (color::isRgb(col))
            vterm_color_rgb(&out, uint8_t(col >> 16), uint8_t(col >> 8), uint8_t(col));
        else {
            vterm_color_indexed(&out, 0);
            out.type |= isFg ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG;
        }
    };
    color(c.fg, true, v.fg);
    color(c.bg, false, v.bg);
    v.attrs.bold = (c.attrs & kBold) != 0;
    v.attrs.italic = (c.attrs & kItalic) != 0;
    v.attrs.underline = (c.attrs & kDoubleUnderline) ? VTERM_UNDERLINE_DOUBLE : (c.attrs & kUnderline) ? 1 : 0;
    v.attrs.reverse = (c.attrs & kReverse) != 0;
    v.attrs.strike = (c.attrs & kStrike) != 0;
    v.attrs.blink = (c.attrs & kBlink) != 0;
}

} // namespace

// The libvterm screen callbacks, with access to TermScreen's state.
struct TermScreenCallbacks {
    static TermScreen &self(void *user) { return *static_cast<TermScreen *>(user); }

    static int damage(VTermRect rect, void *user) {
        self(user).markScreenRowsDirty(rect.start_row, rect.end_row);
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect src, void *user) {
        auto &s = self(user);
        if (dest.start_col == 0 && dest.end_col == s.m_cols && src.start_col == 0 && src.end_col == s.m_cols) {
            // Whole lines moved (a scroll): their ids go with them.
            std::vector<uint64_t> moved(s.m_rowIds.begin() + src.start_row, s.m_rowIds.begin() + src.end_row);
            std::copy(moved.begin(), moved.end(), s.m_rowIds.begin() + dest.start_row);
            s.markScreenRowsDirty(dest.start_row, dest.end_row, true);
        } else {
            s.markScreenRowsDirty(dest.start_row, dest.end_row);
        }
        // Rows the content left are damaged by libvterm separately.
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user) {
        auto &s = self(user);
        s.markScreenRowsDirty(oldpos.row, oldpos.row + 1);
        s.markScreenRowsDirty(pos.row, pos.row + 1);
        s.m_cursorRow = pos.row;
        s.m_cursorCol = pos.col;
        (void)visible;
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue *val, void *user) {
        auto &s = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            s.m_cursorVisible = val->boolean;
            s.markScreenRowsDirty(s.m_cursorRow, s.m_cursorRow + 1);
            break;
        case VTERM_PROP_ALTSCREEN:
            s.m_altScreen = val->boolean;
            s.m_viewOffset = 0;
            s.markAllDirty();
            break;
        case VTERM_PROP_CURSORBLINK: s.m_cursorBlink = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE:
            s.m_cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
                              : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                               : CursorShape::Block;
            s.markScreenRowsDirty(s.m_cursorRow, s.m_cursorRow + 1);
            break;
        case VTERM_PROP_MOUSE: s.m_mouseMode = val->number; break;
        case VTERM_PROP_REVERSE:
            s.m_reverse = val->boolean;
            s.markAllDirty();
            break;
        default: break; // titles arrive through our own OSC scanner
        }
        return 1;
    }
    static int bell(void *user) {
        self(user).m_listener.onBell();
        return 1;
    }
    static int pushLine(int cols, const VTermScreenCell *cells, void *user) {
        auto &s = self(user);
        // Trailing blanks are not kept: convert only up to the last cell that shows something.
        int used = cols;
        while (used > 0 && toCell(cells[used - 1]).isBlank() && cells[used - 1].chars[0] != uint32_t(-1))
            --used;
        Line line;
        line.reserve(size_t(used));
        for (int i = 0; i < used; ++i)
            line.push_back(toCell(cells[i]));
        fixWideTails(line);
        s.m_scrollback.push(std::move(line), s.m_nextId++);
        if (s.m_viewOffset > 0) {
            // Keep the lines the user is reading still while output goes on.
            s.m_viewOffset = std::min<int>(s.m_viewOffset + 1, int(s.m_scrollback.size()));
            s.markViewMoved();
        }
        return 1;
    }
    static int popLine(int cols, VTermScreenCell *cells, void *user) {
        auto &s = self(user);
        Line line;
        if (!s.m_scrollback.popNewest(line))
            return 0;
        // The line may come back narrower than it left: a wide character cut in
        // half by the new width must not reach libvterm (it faults on it).
        const Cell blank;
        for (int i = 0; i < cols; ++i) {
            const Cell &c = i < int(line.size()) ? line[size_t(i)] : blank;
            const bool cutWide = c.width == 2 && i == cols - 1;
            const bool strayTail = c.width == 0 && (i == 0 || line[size_t(i - 1)].width != 2);
            fromCell(cutWide || strayTail ? blank : c, cells[i]);
        }
        s.m_viewOffset = std::min<int>(s.m_viewOffset, int(s.m_scrollback.size()));
        return 1;
    }
    static void output(const char *bytes, size_t len, void *user) {
        auto &s = self(user);
        if (s.m_probing)
            s.m_probeOutput.append(bytes, len);
        else
            s.m_listener.onTerminalOutput(std::string_view(bytes, len));
    }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    TermScreenCallbacks::damage,      TermScreenCallbacks::moveRect, TermScreenCallbacks::moveCursor,
    TermScreenCallbacks::setTermProp, TermScreenCallbacks::bell,     nullptr,
    TermScreenCallbacks::pushLine,    TermScreenCallbacks::popLine,
};
} // namespace

TermScreen::TermScreen(int rows, int cols, size_t scrollbackLimit, Listener &listener)
    : m_listener(listener), m_rows(std::max(rows, kMinRows)), m_cols(std::max(cols, kMinCols)),
      m_scrollback(scrollbackLimit) {
    m_dirty.assign(size_t(m_rows), 1); // libvterm reports damage from the first reset on
    m_rowIds.assign(size_t(m_rows), 0);
    renewIds();
    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, TermScreenCallbacks::output, this);
    m_screen = vterm_obtain_screen(m_vt);
    vterm_screen_set_callbacks(m_screen, &kScreenCallbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
}

TermScreen::~TermScreen() {
    vterm_free(m_vt);
    if (m_widthProbe)
        vterm_free(m_widthProbe);
}

void TermScreen::write(std::string_view bytes) {
    if (bytes.empty())
        return;
    m_guard.feed(bytes, *this);
    vterm_screen_flush_damage(m_screen);
}

int TermScreen::widthOf(char32_t c) {
    // libvterm's own width tables are private; ask a scratch terminal how far
    // the character moves the cursor after a base character it may combine with.
    if (!m_widthProbe) {
        m_widthProbe = vterm_new(2, 8);
        vterm_set_utf8(m_widthProbe, 1);
        vterm_screen_reset(vterm_obtain_screen(m_widthProbe), 1);
    }
    std::string probe = "\x1b[Ha";
    appendUtf8(probe, c);
    vterm_input_write(m_widthProbe, probe.data(), probe.size());
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(m_widthProbe), &pos);
    return pos.row == 0 ? std::max(pos.col - 1, 0) : 1;
}

void TermScreen::pass(std::string_view bytes) { vterm_input_write(m_vt, bytes.data(), bytes.size()); }

void TermScreen::repeat(uint32_t count, char32_t last) {
    // libvterm's own REP crashes or never returns in several states (a wide
    // character at the last column, after leaving the alternate screen, nothing
    // or a zero-width character to repeat, huge counts), so the character is
    // printed again as text: REP means exactly that. Repeats beyond the cell
    // count only scroll the same character through and are capped.
    if (last < 0x20 || (last >= 0x7f && last < 0xa0) || widthOf(last) == 0)
        return;
    count = std::min<uint32_t>(count, uint32_t(m_rows) * uint32_t(m_cols));
    std::string text;
    text.reserve(count * 4);
    for (uint32_t i = 0; i < count; ++i)
        appendUtf8(text, last);
    vterm_input_write(m_vt, text.data(), text.size());
}

void TermScreen::resize(int rows, int cols) {
    rows = std::max(rows, kMinRows);
    cols = std::max(cols, kMinCols);
    if (rows == m_rows && cols == m_cols)
        return;
    const bool shrinking = rows < m_rows || cols < m_cols;
    m_rows = rows;
    m_cols = cols;
    // Size the dirty flags first: libvterm reports damage while it resizes.
    m_dirty.assign(size_t(m_rows), 1);
    m_rowIds.assign(size_t(m_rows), 0);
    m_anyDirty = true;
    m_viewOffset = 0;
    resizeVterm(rows, cols, shrinking);
    vterm_screen_flush_damage(m_screen);
    // libvterm clamps the cursor into the new size without reporting a move.
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &cursor);
    m_cursorRow = cursor.row;
    m_cursorCol = cursor.col;
    m_viewOffset = 0;
    markAllDirty();
}

// libvterm 0.1.4 moves the saved cursor with the content on resize but does
// not clamp it, nor the margins: a later restore (DECRC, leaving the
// alternate screen) puts the cursor outside the screen, and scrolling within
// stale margins moves memory past libvterm's line table, so child output
// could corrupt our heap. Growing is safe; when the screen shrinks we resize
// with the real cursor (libvterm keeps its line in view), reset the margins
// (as xterm does on resize), and save a clamped copy of the saved cursor with
// its pen, then put the current cursor and pen back. Under origin mode the
// current position cannot be set exactly; then the cursor goes home and is
// saved there.
void TermScreen::resizeVterm(int rows, int cols, bool shrinking) {
    if (!shrinking) {
        vterm_set_size(m_vt, rows, cols);
        return;
    }
    auto write = [this](const std::string &bytes) { vterm_input_write(m_vt, bytes.data(), bytes.size()); };
    auto cursor = [this] {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &p);
        return p;
    };
    auto cup = [](int row, int col) { return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"; };
    // CAN ends any sequence the child left unfinished, so ours run as written.
    write("\x18");
    m_guard.reset();
    // Left and right margins (DECLRMM, where CSI s sets them) must go before
    // the resize, which faults on margins the new width cuts off; top and
    // bottom ones after it.
    const bool leftRightMargins = probeMode(69);
    if (probeMode(6)) { // DECOM
        if (leftRightMargins)
            write("\x1b[s");
        vterm_set_size(m_vt, rows, cols);
        write("\x1b[r\x1b"
              "7");
        return;
    }
    const VTermPos current = cursor();
    const std::string currentLook = currentPenAndCursorSequence();
    write("\x1b"
          "8"); // DECRC: read the saved cursor while it still fits
    const VTermPos saved = cursor();
    const std::string savedLook = currentPenAndCursorSequence();
    if (leftRightMargins)
        write("\x1b[s");
    write(currentLook + cup(current.row, current.col));

    vterm_set_size(m_vt, rows, cols);
    const VTermPos moved = cursor();
    const int delta = moved.row - current.row; // how far the content moved

    write("\x1b[r");
    write(savedLook + cup(std::clamp(saved.row + delta, 0, rows - 1), std::min(saved.col, cols - 1)) +
          "\x1b"
          "7");
    write(currentLook + cup(moved.row, moved.col));
}

bool TermScreen::probeMode(int decMode) {
    // DECRQM; libvterm answers CSI ? mode ; 1 $ y when the mode is set.
    m_probing = true;
    m_probeOutput.clear();
    const std::string query = "\x1b[?" + std::to_string(decMode) + "$p";
    vterm_input_write(m_vt, query.data(), query.size());
    m_probing = false;
    return m_probeOutput.find(";1$y") != std::string::npos;
}

std::string TermScreen::currentPenAndCursorSequence() const {
    const VTermState *state = vterm_obtain_state(m_vt);
    auto get = [state](VTermAttr attr) {
        VTermValue v{};
        vterm_state_get_penattr(state, attr, &v);
        return v;
    };
    std::string sgr = "0";
    if (get(VTERM_ATTR_BOLD).boolean)
        sgr += ";1";
    switch (get(VTERM_ATTR_UNDERLINE).number) {
    case VTERM_UNDERLINE_SINGLE: sgr += ";4"; break;
    case VTERM_UNDERLINE_DOUBLE: sgr += ";21"; break;
    case VTERM_UNDERLINE_CURLY: sgr += ";4:3"; break;
    default: break;
    }
    if (get(VTERM_ATTR_ITALIC).boolean)
        sgr += ";3";
    if (get(VTERM_ATTR_BLINK).boolean)
        sgr += ";5";
    if (get(VTERM_ATTR_REVERSE).boolean)
        sgr += ";7";
    if (get(VTERM_ATTR_STRIKE).boolean)
        sgr += ";9";
    if (const int font = get(VTERM_ATTR_FONT).number; font > 0 && font < 10) {
        sgr += ';';
        sgr += std::to_string(10 + font);
    }
    auto color = [&sgr](VTermColor c, bool fg) {
        if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
            return;
        sgr += fg ? ";38" : ";48";
        if (VTERM_COLOR_IS_INDEXED(&c)) {
            sgr += ";5;";
            sgr += std::to_string(c.indexed.idx);
        } else {
            for (const int part : {2, int(c.rgb.red), int(c.rgb.green), int(c.rgb.blue)}) {
                sgr += ';';
                sgr += std::to_string(part);
            }
        }
    };
    color(get(VTERM_ATTR_FOREGROUND).color, true);
    color(get(VTERM_ATTR_BACKGROUND).color, false);
    // DECSCUSR: 1/2 block, 3/4 underline, 5/6 bar; odd numbers blink.
    const int shape = m_cursorShape == CursorShape::Underline ? 3 : m_cursorShape == CursorShape::Bar ? 5 : 1;
    return "\x1b[" + sgr + "m\x1b[" + std::to_string(shape + (m_cursorBlink ? 0 : 1)) + " q\x1b[?12" +
           (m_cursorBlink ? "h" : "l") + "\x1b[?25" + (m_cursorVisible ? "h" : "l");
}

bool TermScreen::bracketedPaste() {
    // libvterm keeps the mode private; starting a paste emits the bracket only
    // when the mode is on, so probe it with the output captured.
    m_probing = true;
    m_probeOutput.clear();
    vterm_keyboard_start_paste(m_vt);
    m_probing = false;
    return !m_probeOutput.empty();
}

void TermScreen::screenRow(int row, Line &out) const {
    out.resize(size_t(m_cols));
    VTermScreenCell cell;
    for (int col = 0; col < m_cols; ++col) {
        if (vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell))
            out[size_t(col)] = toCell(cell);
        else
            out[size_t(col)] = Cell{};
    }
    fixWideTails(out);
}

bool TermScreen::lineAt(int64_t absolute, Line &out) const {
    const int64_t top = screenTopAbsolute();
    if (absolute >= top) {
        if (absolute - top >= m_rows) {
            out.clear();
            return false;
        }
        screenRow(int(absolute - top), out);
        return true;
    }
    if (absolute < firstAbsolute()) {
        out.clear();
        return false;
    }
    out = m_scrollback.at(size_t(absolute - firstAbsolute()));
    return true;
}

void TermScreen::clearScrollback() {
    m_scrollback.clear();
    m_viewOffset = 0;
    markAllDirty();
}

void TermScreen::scrollViewport(int lines) {
    if (m_altScreen)
        return;
    const int next = std::clamp(m_viewOffset + lines, 0, int(m_scrollback.size()));
    if (next == m_viewOffset)
        return;
    m_viewOffset = next;
    markViewMoved();
}

void TermScreen::scrollToBottom() {
    if (m_viewOffset == 0)
        return;
    m_viewOffset = 0;
    markViewMoved();
}

void TermScreen::markViewMoved() {
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    m_anyDirty = true;
}

void TermScreen::renewIds() {
    for (auto &id : m_rowIds)
        id = m_nextId++;
}

void TermScreen::markAllDirty() {
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    renewIds();
    m_anyDirty = true;
}

void TermScreen::markScreenRowsDirty(int first, int endExclusive, bool moved) {
    if (!moved)
        for (int r = std::max(first, 0); r < std::min(endExclusive, m_rows); ++r)
            m_rowIds[size_t(r)] = m_nextId++;
    first = std::max(first + m_viewOffset, 0);
    endExclusive = std::min(endExclusive + m_viewOffset, m_rows);
    for (int r = first; r < endExclusive; ++r)
        m_dirty[size_t(r)] = 1;
    if (first < endExclusive)
        m_anyDirty = true;
}

uint64_t TermScreen::viewRowId(int row) const {
    const int64_t absolute = viewRowAbsolute(row);
    const int64_t top = screenTopAbsolute();
    if (absolute >= top)
        return absolute - top < m_rows ? m_rowIds[size_t(absolute - top)] : 0;
    if (absolute < firstAbsolute())
        return 0;
    return m_scrollback.idAt(size_t(absolute - firstAbsolute()));
}

void TermScreen::markAbsoluteDirty(int64_t first, int64_t last) {
    const int64_t viewTop = viewRowAbsolute(0);
    const int64_t from = std::max<int64_t>(first - viewTop, 0);
    const int64_t to = std::min<int64_t>(last - viewTop, m_rows - 1);
    for (int64_t r = from; r <= to; ++r)
        m_dirty[size_t(r)] = 1;
    if (from <= to)
        m_anyDirty = true;
}

void TermScreen::takeDirty(std::vector<uint8_t> &rows) {
    rows = m_dirty;
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_anyDirty = false;
}

} // namespace qlt
