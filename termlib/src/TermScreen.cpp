#include "TermScreen.h"

#include "CharWidth.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qlt {

namespace {

// More combining marks than this on one cell are dropped (a child could
// otherwise grow a line without bound).
constexpr int kMaxMarksPerCell = 8;

void eraseMarks(Line &line, int from, int to) {
    if (line.marks.empty())
        return;
    std::erase_if(line.marks, [from, to](const CombiningMark &m) { return m.col >= from && m.col < to; });
}

// A wide character that straddles the boundary before `col` is blanked (an
// operation on one side would leave half of it).
void splitWideAt(Line &line, int col) {
    if (col <= 0 || col >= int(line.size()) || line[size_t(col)].width != 0)
        return;
    eraseMarks(line, col - 1, col);
    line[size_t(col - 1)] = Cell{};
    line[size_t(col)] = Cell{};
}

bool blankForReflow(const Cell &c) { return c.isBlank() && c.width == 1 && !(c.attrs & kHasMarks); }

} // namespace

TermScreen::TermScreen(int rows, int cols, size_t scrollbackLimit, Listener &listener)
    : m_listener(listener), m_rows(std::max(rows, kMinRows)), m_cols(std::max(cols, kMinCols)), m_hostCols(m_cols),
      m_scrollback(scrollbackLimit) {
    for (Grid *g : {&m_primary, &m_alternate}) {
        g->rows.resize(size_t(m_rows));
        for (Row &r : g->rows) {
            r.line.assign(size_t(m_cols), Cell{});
            r.id = m_nextId++;
        }
    }
    m_bottom = m_rows - 1;
    m_right = m_cols - 1;
    resetTabs();
    m_dirty.assign(size_t(m_rows), 1);
}

TermScreen::~TermScreen() = default;

void TermScreen::write(std::string_view bytes) { m_parser.feed(bytes, *this); }

// ------------------------------------------------------------------- text

void TermScreen::startText() {
    if (m_pendingWrap)
        wrapToNextLine();
    if (const int right = rightEdge(); m_col > right) {
        // The cursor moved onto a double-width row beyond its half.
        if (m_autoWrap)
            wrapToNextLine();
        else
            m_col = right;
    }
}

int TermScreen::leftEdge() const { return m_leftRightMarginMode && m_col >= m_left ? m_left : 0; }

Cell TermScreen::blank() const {
    Cell c;
    c.bg = m_pen.bg & color::kMask; // erased cells take the current background (xterm's BCE), no more of the pen
    return c;
}

// A row of blank cells under the current pen, kept ready: lines are cleared
// by copying it, which runs at memory speed even into lines that left the
// cache long ago (the scrollback's oldest, reused for the next row).
const Line &TermScreen::blankRow() {
    const Cell b = blank();
    if (m_blankRow.size() != size_t(m_cols) || m_blankRow[0] != b)
        m_blankRow.assign(size_t(m_cols), b);
    return m_blankRow;
}

void TermScreen::blankLine(Line &line, size_t written) {
    const Line &blanks = blankRow();
    if (line.size() == size_t(m_cols)) {
        // Cells from `written` on are `Cell{}` already, which is the blank
        // unless the pen has a background.
        const size_t n = blanks[0] == Cell{} ? std::min(written, blanks.size()) : blanks.size();
        std::copy(blanks.begin(), blanks.begin() + ptrdiff_t(n), line.begin());
    } else
        line.assign(blanks.begin(), blanks.end()); // new storage is written once
    line.marks.clear();
    line.wrapped = 0;
    line.lineSize = Line::kSingleSize;
}

// Before cells [from, to) of `line` are overwritten: a wide character cut in
// half at either end is blanked, and marks of the overwritten cells go.
void TermScreen::prepareWrite(Line &line, int from, int to) {
    if (from > 0 && line[size_t(from)].width == 0) {
        line[size_t(from - 1)] = blank();
        eraseMarks(line, from - 1, from);
    }
    if (to < m_cols && line[size_t(to)].width == 0)
        line[size_t(to)] = blank();
    eraseMarks(line, from, to);
}

void TermScreen::wrapToNextLine(uint8_t how) {
    rowAt(m_row).line.wrapped = how;
    m_pendingWrap = false;
    m_col = leftEdge();
    lineFeed();
}

// One character between two sequences (coloured output), written straight
// into its cell when there is no run to split, no wrap or margin to mind and
// no wide character or marks to clear. Returns false when it takes the
// general path.
inline bool TermScreen::writeLoneAscii(char byte) {
    if (m_pendingWrap || m_insertMode || m_col >= rightEdge())
        return false;
    Row &row = rowAt(m_row);
    Line &line = row.line;
    Cell &cell = line[size_t(m_col)];
    if (cell.width != 1 || (cell.attrs & kHasMarks) || line[size_t(m_col + 1)].width == 0)
        return false;
    Cell::fillAscii(&cell, m_pen.fg, m_pen.bg, m_pen.attrs, &byte, 1);
    m_lastGraphic = char32_t(uint8_t(byte));
    row.id = m_nextId++;
    markViewRowDirty(m_row);
    ++m_col;
    return true;
}

void TermScreen::printLoneAscii(char byte) {
    if (m_charsets[m_gl] != 'B' || m_singleShift >= 0 || !writeLoneAscii(byte))
        printAscii(&byte, 1);
}

void TermScreen::printAscii(const char *bytes, size_t n) {
    if (m_charsets[m_gl] != 'B' || m_singleShift >= 0) {
        // A national or graphics charset: translate one by one.
        char32_t buf[64];
        while (n) {
            const size_t k = std::min(n, std::size(buf));
            for (size_t i = 0; i < k; ++i)
                buf[i] = char32_t(uint8_t(bytes[i]));
            printCodepoints(buf, k);
            bytes += k;
            n -= k;
        }
        return;
    }
    if (n == 1 && writeLoneAscii(bytes[0]))
        return;
    while (n) {
        startText();
        const int right = rightEdge();
        const size_t room = size_t(right - m_col + 1);
        size_t take = std::min(n, room);
        Line &line = rowAt(m_row).line;
        if (m_insertMode)
            insertCells(int(take));
        prepareWrite(line, m_col, m_col + int(take));
        Cell *out = line.data() + m_col;
        Cell::fillAscii(out, m_pen.fg, m_pen.bg, m_pen.attrs, bytes, take);
        if (!m_autoWrap && n > take) {
            // Without autowrap the rest overwrites the last column.
            out[take - 1].ch = char32_t(uint8_t(bytes[n - 1]));
            take = n;
        }
        m_lastGraphic = char32_t(uint8_t(bytes[take - 1]));
        touchRow(m_row);
        m_col += int(std::min(take, room));
        bytes += take;
        n -= take;
        if (m_col > right) {
            m_col = right;
            m_pendingWrap = m_autoWrap;
        }
    }
}

char32_t TermScreen::translate(char32_t c) {
    if (c >= 0x80)
        return c;
    const int set = m_singleShift >= 0 ? m_singleShift : m_gl;
    m_singleShift = -1;
    switch (m_charsets[set]) {
    case '0': { // DEC Special Graphics
        static constexpr char16_t kGraphics[] = u"\u00a0\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b"
                                                u"\u2518\u2510\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd\u251c"
                                                u"\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7";
        if (c >= 0x5f && c <= 0x7e)
            return c == 0x5f ? U' ' : char32_t(kGraphics[c - 0x5f]);
        return c;
    }
    case 'A': return c == '#' ? U'\u00a3' : c; // United Kingdom
    default: return c;
    }
}

void TermScreen::printCodepoints(const char32_t *cps, size_t n) {
    // Runs need the characters as they came (the ASCII set in GL, no single
    // shift) and a cursor that wraps and does not insert; a lone character
    // goes to printChar, which is what a run must match.
    const bool runs = n > 1 && m_charsets[m_gl] == 'B' && m_singleShift < 0 && m_autoWrap && !m_insertMode;
    for (size_t i = 0; i < n; ++i) {
        if (runs) {
            i += printRun(cps + i, n - i);
            if (i == n)
                break;
        }
        const char32_t c = translate(cps[i]);
        const int width = c < 0x300 ? 1 : charWidth(c);
        if (width == 0)
            combine(c);
        else
            printChar(c, width);
    }
}

size_t TermScreen::printRun(const char32_t *cps, size_t n) {
    size_t i = 0;
    while (i < n) {
        const int firstWidth = cps[i] < 0x300 ? 1 : charWidth(cps[i]);
        if (firstWidth == 0)
            return i;
        startText();
        const int right = rightEdge();
        if (firstWidth == 2 && m_col == right)
            return i;
        // What fits before the right edge, then the cells it covers prepared
        // once and written (as printChar would write them one by one).
        uint8_t widths[128];
        const size_t most = std::min(n - i, std::size(widths));
        size_t k = 0;
        int end = m_col;
        for (; k < most; ++k) {
            const char32_t c = cps[i + k];
            const int width = c < 0x300 ? 1 : charWidth(c);
            if (width == 0 || end + width - 1 > right)
                break;
            widths[k] = uint8_t(width);
            end += width;
        }
        Line &line = rowAt(m_row).line;
        prepareWrite(line, m_col, end);
        Cell *out = line.data() + m_col;
        for (size_t q = 0; q < k; ++q) {
            *out++ = Cell{cps[i + q], m_pen.fg, m_pen.bg, m_pen.attrs, widths[q]};
            if (widths[q] == 2)
                *out++ = Cell{0, m_pen.fg, m_pen.bg, m_pen.attrs, 0};
        }
        m_lastGraphic = cps[i + k - 1];
        touchRow(m_row);
        m_col = end;
        if (m_col > right) {
            m_col = right;
            m_pendingWrap = true;
        }
        i += k;
    }
    return i;
}

void TermScreen::printChar(char32_t c, int width) {
    startText();
    int right = rightEdge();
    if (width == 2 && m_col == right) {
        if (right == leftEdge())
            return; // a one-column margin holds no wide character
        if (!m_autoWrap)
            return;
        wrapToNextLine(right == m_cols - 1 ? Line::kWrappedAfterPad : 1);
        right = rightEdge();
    }
    Line &line = rowAt(m_row).line;
    if (m_insertMode)
        insertCells(width);
    prepareWrite(line, m_col, m_col + width);
    line[size_t(m_col)] = Cell{c, m_pen.fg, m_pen.bg, m_pen.attrs, uint8_t(width)};
    if (width == 2)
        line[size_t(m_col + 1)] = Cell{0, m_pen.fg, m_pen.bg, m_pen.attrs, 0};
    m_lastGraphic = c;
    touchRow(m_row);
    m_col += width;
    if (m_col > right) {
        m_col = right;
        m_pendingWrap = m_autoWrap;
    }
}

void TermScreen::combine(char32_t mark) {
    const char32_t last = std::exchange(m_lastGraphic, 0);
    int col = m_pendingWrap ? m_col : m_col - 1;
    if (col < 0)
        return; // nothing before it on this line
    Line &line = rowAt(m_row).line;
    if (line[size_t(col)].width == 0 && col > 0)
        --col;
    Cell &base = line[size_t(col)];
    if (base.ch == 0 || base.width == 0)
        return;
    const auto count =
        std::count_if(line.marks.begin(), line.marks.end(), [col](const CombiningMark &m) { return m.col == col; });
    if (count >= kMaxMarksPerCell) {
        m_lastGraphic = last; // REP repeats what the cell holds
        return;
    }
    line.marks.push_back(CombiningMark{uint16_t(col), mark});
    base.attrs |= kHasMarks;
    touchRow(m_row);
    // A mark right after a graphic character (or its marks): REP repeats
    // the character with them.
    if (last != 0) {
        if (last != kLastWithMarks) {
            m_lastBase = last;
            m_lastMarks.clear();
        }
        m_lastMarks.push_back(mark);
        m_lastGraphic = kLastWithMarks;
    }
}

void TermScreen::repeatLast(char32_t c, int count) {
    // ECMA-48 REP: the preceding graphic character again, with its marks.
    // Repeats past a screenful only scroll the same character through, so
    // they are capped.
    if (c == 0 || count <= 0)
        return;
    std::u32string marks;
    if (c == kLastWithMarks) {
        c = m_lastBase;
        marks = m_lastMarks; // combine() below starts them anew
    }
    count = std::min(count, m_rows * m_cols);
    const int width = c < 0x300 ? 1 : charWidth(c);
    if (width == 0)
        return;
    const int saveShift = m_singleShift;
    m_singleShift = -1;
    for (int i = 0; i < count; ++i) {
        printChar(c, width);
        for (const char32_t mark : marks)
            combine(mark);
    }
    m_singleShift = saveShift;
    m_lastGraphic = 0; // a second REP repeats nothing
}

// --------------------------------------------------------- cursor, scroll

bool TermScreen::inMargins() const {
    return m_row >= m_top && m_row <= m_bottom && (!m_leftRightMarginMode || (m_col >= m_left && m_col <= m_right));
}

void TermScreen::lineFeed() {
    m_pendingWrap = false;
    if (m_row == m_bottom) {
        if (!m_leftRightMarginMode || (m_col >= m_left && m_col <= m_right))
            scrollUp(m_top, m_bottom, 1);
    } else if (m_row < m_rows - 1) {
        ++m_row;
    }
}

void TermScreen::reverseIndex() {
    m_pendingWrap = false;
    if (m_row == m_top) {
        if (!m_leftRightMarginMode || (m_col >= m_left && m_col <= m_right))
            scrollDown(m_top, m_bottom, 1);
    } else if (m_row > 0) {
        --m_row;
    }
}

void TermScreen::carriageReturn() {
    m_pendingWrap = false;
    m_col = m_leftRightMarginMode && m_col >= m_left ? m_left : 0;
}

void TermScreen::moveTo(int row, int col) {
    m_pendingWrap = false;
    m_row = std::clamp(row, 0, m_rows - 1);
    m_col = std::clamp(col, 0, m_cols - 1);
}

void TermScreen::moveToOrigin(int row, int col) {
    if (!m_originMode)
        return moveTo(row, col);
    const int left = m_leftRightMarginMode ? m_left : 0;
    const int right = m_leftRightMarginMode ? m_right : m_cols - 1;
    m_pendingWrap = false;
    m_row = std::clamp(row + m_top, m_top, m_bottom);
    m_col = std::clamp(col + left, left, right);
}

// Called for each line the primary screen hands to the scrollback.
void TermScreen::lineScrolledIntoHistory() {
    if (m_viewOffset > 0) {
        // Keep the lines the user is reading still while output goes on.
        m_viewOffset = std::min<int>(m_viewOffset + 1, int(m_scrollback.size()));
    }
}

void TermScreen::scrollUp(int top, int bottom, int n, bool history) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0)
        return;
    const bool fullWidth = !m_leftRightMarginMode || (m_left == 0 && m_right == m_cols - 1);
    if (!fullWidth) {
        for (int r = top; r <= bottom; ++r) {
            splitWideAt(rowAt(r).line, m_left);
            splitWideAt(rowAt(r).line, m_right + 1);
        }
        for (int r = top; r <= bottom; ++r) {
            Line &dst = rowAt(r).line;
            if (r + n <= bottom) {
                const Line &src = rowAt(r + n).line;
                std::copy(src.begin() + m_left, src.begin() + m_right + 1, dst.begin() + m_left);
                eraseMarks(dst, m_left, m_right + 1);
                for (const CombiningMark &m : src.marks)
                    if (m.col >= m_left && m.col <= m_right)
                        dst.marks.push_back(m);
                touchRow(r);
            } else {
                eraseCells(r, m_left, m_right + 1);
            }
        }
        return;
    }
    const bool toHistory = history && !m_alt && top == 0;
    if (top == 0 && bottom == m_rows - 1) {
        // The whole screen: the ring's head moves, the rows that left come
        // back blank (the scrollback copied the cells it keeps).
        for (int i = 0; i < n; ++i) {
            Row &row = rowAt(i);
            size_t written = row.line.size();
            if (toHistory) {
                written = m_scrollback.push(row.line, row.id);
                lineScrolledIntoHistory();
            }
            blankLine(row.line, written);
            row.id = m_nextId++;
        }
        m_grid->head = (m_grid->head + n) % m_rows;
    } else {
        if (toHistory) {
            for (int i = 0; i < n; ++i) {
                m_scrollback.push(rowAt(top + i).line, rowAt(top + i).id);
                lineScrolledIntoHistory();
            }
        }
        for (int r = top; r + n <= bottom; ++r)
            std::swap(rowAt(r), rowAt(r + n));
        for (int r = bottom - n + 1; r <= bottom; ++r) {
            Row &row = rowAt(r);
            blankLine(row.line);
            row.id = m_nextId++;
        }
    }
    if (toHistory && m_viewOffset > 0)
        markViewMoved();
    else
        touchRows(top, bottom + 1, true);
}

void TermScreen::scrollDown(int top, int bottom, int n) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0)
        return;
    const bool fullWidth = !m_leftRightMarginMode || (m_left == 0 && m_right == m_cols - 1);
    if (!fullWidth) {
        for (int r = top; r <= bottom; ++r) {
            splitWideAt(rowAt(r).line, m_left);
            splitWideAt(rowAt(r).line, m_right + 1);
        }
        for (int r = bottom; r >= top; --r) {
            Line &dst = rowAt(r).line;
            if (r - n >= top) {
                const Line &src = rowAt(r - n).line;
                std::copy(src.begin() + m_left, src.begin() + m_right + 1, dst.begin() + m_left);
                eraseMarks(dst, m_left, m_right + 1);
                for (const CombiningMark &m : src.marks)
                    if (m.col >= m_left && m.col <= m_right)
                        dst.marks.push_back(m);
                touchRow(r);
            } else {
                eraseCells(r, m_left, m_right + 1);
            }
        }
        return;
    }
    if (top == 0 && bottom == m_rows - 1) {
        m_grid->head = (m_grid->head - n % m_rows + m_rows) % m_rows;
    } else {
        for (int r = bottom; r - n >= top; --r)
            std::swap(rowAt(r), rowAt(r - n));
    }
    for (int r = top; r < top + n; ++r) {
        Row &row = rowAt(r);
        blankLine(row.line);
        row.id = m_nextId++;
    }
    touchRows(top, bottom + 1, true);
}

void TermScreen::resetTabs() {
    m_tabStops.assign(size_t(m_cols), 0);
    for (int c = 8; c < m_cols; c += 8)
        m_tabStops[size_t(c)] = 1;
}

// HT and CHT. A pending wrap stays when there is no stop left to move to
// (xterm): the next character starts the next line instead of overwriting
// the last column.
void TermScreen::tab(int count) {
    const int right = rightEdge();
    while (count-- > 0 && m_col < right) {
        m_pendingWrap = false;
        ++m_col;
        while (m_col < right && !m_tabStops[size_t(m_col)])
            ++m_col;
    }
}

void TermScreen::backTab(int count) {
    m_pendingWrap = false;
    const int left = leftEdge();
    while (count-- > 0 && m_col > left) {
        --m_col;
        while (m_col > left && !m_tabStops[size_t(m_col)])
            --m_col;
    }
}

// ---------------------------------------------------------------- editing

void TermScreen::eraseCells(int row, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, m_cols);
    if (from >= to)
        return;
    Line &line = rowAt(row).line;
    prepareWrite(line, from, to);
    const Line &blanks = blankRow();
    std::copy(blanks.begin() + from, blanks.begin() + to, line.begin() + from);
    if (to == m_cols)
        line.wrapped = false;
    touchRow(row);
}

void TermScreen::eraseRows(int from, int to) {
    for (int r = std::max(from, 0); r < std::min(to, m_rows); ++r) {
        blankLine(rowAt(r).line);
        touchRow(r);
    }
}

void TermScreen::eraseCells(int row, int from, int to, bool spare) {
    if (!spare)
        return eraseCells(row, from, to);
    from = std::max(from, 0);
    to = std::min(to, m_cols);
    const Line &line = rowAt(row).line;
    // The runs of unprotected cells; a protected wide character's halves are both protected.
    for (int c = from; c < to;) {
        while (c < to && (line[size_t(c)].attrs & kProtected))
            ++c;
        int end = c;
        while (end < to && !(line[size_t(end)].attrs & kProtected))
            ++end;
        if (end > c)
            eraseCells(row, c, end);
        c = end;
    }
}

void TermScreen::eraseRows(int from, int to, bool spare) {
    if (!spare)
        return eraseRows(from, to);
    for (int r = std::max(from, 0); r < std::min(to, m_rows); ++r) {
        const Line &line = rowAt(r).line;
        if (std::any_of(line.begin(), line.end(), [](const Cell &c) { return c.attrs & kProtected; }))
            eraseCells(r, 0, m_cols, true);
        else
            eraseRows(r, r + 1);
    }
}

// ECMA-48 ICH within the right margin; also the insert mode's room for text.
void TermScreen::insertCells(int n) {
    const int right = rightEdge();
    if (m_col > right)
        return;
    n = std::min(n, right - m_col + 1);
    Line &line = rowAt(m_row).line;
    splitWideAt(line, m_col);
    splitWideAt(line, right + 1);
    eraseMarks(line, right + 1 - n, right + 1); // the cells pushed out
    std::move_backward(line.begin() + m_col, line.begin() + right + 1 - n, line.begin() + right + 1);
    for (CombiningMark &m : line.marks)
        if (m.col >= m_col && m.col <= right)
            m.col = uint16_t(m.col + n);
    std::fill(line.begin() + m_col, line.begin() + m_col + n, blank());
    if (line[size_t(right)].width == 2) { // its other half was pushed out
        eraseMarks(line, right, right + 1);
        line[size_t(right)] = blank();
    }
    touchRow(m_row);
}

// ECMA-48 DCH within the right margin.
void TermScreen::deleteCells(int n) {
    const int right = rightEdge();
    if (m_col > right)
        return;
    n = std::min(n, right - m_col + 1);
    Line &line = rowAt(m_row).line;
    splitWideAt(line, right + 1);
    prepareWrite(line, m_col, m_col + n);
    std::move(line.begin() + m_col + n, line.begin() + right + 1, line.begin() + m_col);
    for (CombiningMark &m : line.marks)
        if (m.col > m_col && m.col <= right)
            m.col = uint16_t(m.col - n);
    std::fill(line.begin() + right + 1 - n, line.begin() + right + 1, blank());
    if (line[size_t(m_col)].width == 0)
        line[size_t(m_col)] = blank();
    touchRow(m_row);
}

// ED and DECSED (`selective`): DECSED spares protected cells, ED only under
// ISO protection (SPA).
void TermScreen::eraseDisplay(int mode, bool selective) {
    m_pendingWrap = false;
    const bool spare = selective || m_protection == Protection::Iso;
    switch (mode) {
    case 0:
        eraseCells(m_row, m_col, m_cols, spare);
        eraseRows(m_row + 1, m_rows, spare);
        break;
    case 1:
        eraseRows(0, m_row, spare);
        eraseCells(m_row, 0, m_col + 1, spare);
        break;
    case 2: eraseRows(0, m_rows, spare); break;
    case 3: clearScrollback(); break; // xterm: the saved lines
    default: break;
    }
}

void TermScreen::eraseLine(int mode, bool selective) {
    m_pendingWrap = false;
    const bool spare = selective || m_protection == Protection::Iso;
    switch (mode) {
    case 0: eraseCells(m_row, m_col, m_cols, spare); break;
    case 1: eraseCells(m_row, 0, m_col + 1, spare); break;
    case 2: eraseCells(m_row, 0, m_cols, spare); break;
    default: break;
    }
}

// ---------------------------------------------------------------- resizing

void TermScreen::resize(int rows, int cols) {
    rows = std::max(rows, kMinRows);
    m_hostCols = std::max(cols, kMinCols);
    cols = m_wideMode ? kWideModeCols : m_hostCols;
    if (rows == m_rows && cols == m_cols)
        return;
    m_parser.reset(); // a sequence cut by the resize would act on the new size
    applySize(rows, cols);
}

void TermScreen::applySize(int rows, int cols) {
    const int oldRows = m_rows;
    // The primary screen reflows around its cursor: the live one, or the one
    // saved on entering the alternate screen.
    int cr = m_alt ? m_saved[0].row : m_row, cc = m_alt ? m_saved[0].col : m_col;
    int sr = m_saved[0].row, sc = m_saved[0].col;
    reflowPrimary(rows, cols, cr, cc, sr, sc);
    if (m_alt) {
        m_saved[0].row = cr;
        m_saved[0].col = cc;
    } else {
        m_row = cr;
        m_col = cc;
        m_saved[0].row = sr;
        m_saved[0].col = sc;
    }
    // The alternate screen keeps its top rows, cut or padded.
    resizeGrid(m_alternate, rows, cols);
    m_rows = rows;
    m_cols = cols;
    if (m_alt) {
        m_row = std::min(m_row, rows - 1);
        m_col = std::min(m_col, cols - 1);
    }
    m_saved[1].row = std::min(m_saved[1].row, rows - 1);
    m_saved[1].col = std::min(m_saved[1].col, cols - 1);
    m_pendingWrap = false;
    (void)oldRows;
    // Margins go back to the whole screen, as xterm does on a resize.
    m_top = 0;
    m_bottom = rows - 1;
    m_left = 0;
    m_right = cols - 1;
    const std::vector<uint8_t> oldTabs = m_tabStops;
    resetTabs();
    for (size_t c = 0; c < std::min(oldTabs.size(), m_tabStops.size()); ++c)
        m_tabStops[c] = oldTabs[c];
    m_viewOffset = 0;
    m_dirty.assign(size_t(rows), 1);
    markAllDirty();
}

void TermScreen::resizeGrid(Grid &grid, int rows, int cols) {
    std::vector<Row> next(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        Row &dst = next[size_t(r)];
        if (r < m_rows) {
            int i = grid.head + r;
            if (i >= m_rows)
                i -= m_rows;
            dst.line = std::move(grid.rows[size_t(i)].line);
        }
        Line &line = dst.line;
        line.resize(size_t(cols), Cell{});
        if (line[size_t(cols - 1)].width == 2)
            line[size_t(cols - 1)] = Cell{}; // its other half was cut off
        if (line[0].width == 0)
            line[0] = Cell{};
        eraseMarks(line, cols, 0x10000);
        line.wrapped = false;
        dst.id = m_nextId++;
    }
    grid.rows = std::move(next);
    grid.head = 0;
}

// Joins the primary screen's wrapped rows (scrollback included) into logical
// lines and splits them again at the new width. The cursor and the saved
// cursor keep their place in the text; the bottom of the text stays at the
// bottom of the screen.
void TermScreen::reflowPrimary(int rows, int cols, int &cursorRow, int &cursorCol, int &savedRow, int &savedCol) {
    struct Logical {
        Line cells;
        int cursorAt = -1, savedAt = -1;
    };
    std::vector<Line> out; // the new rows, oldest first
    int newCursorRow = -1, newCursorCol = 0;
    int newSavedRow = -1, newSavedCol = 0;

    Logical logical;
    bool open = false;
    auto split = [&](Logical &l) {
        Line &src = l.cells;
        size_t used = src.size();
        while (used > 0 && blankForReflow(src[used - 1]))
            --used;
        const size_t first = out.size();
        Line row;
        row.reserve(size_t(cols));
        for (size_t i = 0; i < used; ++i) {
            const Cell &c = src[i];
            if (c.width == 0)
                continue; // comes with its wide character
            const int w = c.width;
            if (int(row.size()) + w > cols) {
                row.wrapped = int(row.size()) < cols ? Line::kWrappedAfterPad : 1;
                row.resize(size_t(cols), Cell{});
                out.push_back(std::move(row));
                row = Line{};
                row.reserve(size_t(cols));
            }
            if (c.attrs & kHasMarks)
                for (const CombiningMark &m : src.marks)
                    if (m.col == int(i))
                        row.marks.push_back(CombiningMark{uint16_t(row.size()), m.ch});
            row.push_back(c);
            if (w == 2) {
                Cell tail = c;
                tail.ch = 0;
                tail.width = 0;
                tail.attrs &= uint16_t(~kHasMarks);
                row.push_back(tail);
            }
        }
        row.resize(size_t(cols), Cell{});
        out.push_back(std::move(row));
        const int made = int(out.size() - first);
        auto place = [&](int offset, int &r, int &c) {
            // Offsets count cells of the old rows; wide characters keep them in step.
            const int rowIn = std::min(offset / cols, made - 1);
            r = int(first) + rowIn;
            c = std::min(offset - rowIn * cols, cols - 1);
        };
        if (l.cursorAt >= 0)
            place(l.cursorAt, newCursorRow, newCursorCol);
        if (l.savedAt >= 0)
            place(l.savedAt, newSavedRow, newSavedCol);
        l = Logical{};
    };
    auto add = [&](const Line &line, int screenRow) {
        if (!open) {
            logical = Logical{};
            open = true;
        }
        const int base = int(logical.cells.size());
        if (screenRow >= 0 && screenRow == cursorRow)
            logical.cursorAt = base + cursorCol;
        if (screenRow >= 0 && screenRow == savedRow)
            logical.savedAt = base + savedCol;
        for (const CombiningMark &m : line.marks)
            logical.cells.marks.push_back(CombiningMark{uint16_t(std::min(base + m.col, 0xffff)), m.ch});
        const bool padded = line.wrapped == Line::kWrappedAfterPad && !line.empty();
        logical.cells.insert(logical.cells.end(), line.begin(), padded ? line.end() - 1 : line.end());
        if (!line.wrapped) {
            split(logical);
            open = false;
        }
    };

    Line kept;
    for (size_t i = 0; i < m_scrollback.size(); ++i) {
        m_scrollback.lineAt(i, kept);
        add(kept, -1);
    }
    int lastRow = std::max(cursorRow, 0);
    for (int r = m_rows - 1; r > lastRow; --r) {
        const Line &line = rowAt(r).line;
        if (!std::all_of(line.begin(), line.end(), blankForReflow)) {
            lastRow = r;
            break;
        }
    }
    for (int r = 0; r <= lastRow; ++r) {
        Row &row = rowAt(r);
        if (r == lastRow)
            row.line.wrapped = false;
        add(row.line, r);
    }
    if (open)
        split(logical);
    if (newCursorRow < 0) {
        newCursorRow = int(out.size()) - 1;
        newCursorCol = 0;
    }

    int top = std::max(0, int(out.size()) - rows);
    top = std::min(top, newCursorRow);
    // The scrollback is rebuilt in place, so absolute numbers keep counting up.
    m_scrollback.clear();
    for (int i = 0; i < top; ++i)
        m_scrollback.push(out[size_t(i)], m_nextId++);

    std::vector<Row> screen(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const size_t src = size_t(top + r);
        if (src < out.size())
            screen[size_t(r)].line = std::move(out[src]);
        else
            screen[size_t(r)].line.assign(size_t(cols), Cell{});
        screen[size_t(r)].id = m_nextId++;
    }
    m_primary.rows = std::move(screen);
    m_primary.head = 0;
    cursorRow = std::clamp(newCursorRow - top, 0, rows - 1);
    cursorCol = std::clamp(newCursorCol, 0, cols - 1);
    if (newSavedRow >= 0) {
        savedRow = std::clamp(newSavedRow - top, 0, rows - 1);
        savedCol = std::clamp(newSavedCol, 0, cols - 1);
    } else {
        // Saved below the text: it moves up with the content.
        savedRow = std::clamp(savedRow - (lastRow + 1) + (int(out.size()) - top), 0, rows - 1);
        savedCol = std::clamp(savedCol, 0, cols - 1);
    }
}

// --------------------------------------------------------- lines, viewport

uint8_t TermScreen::lineSizeAt(int64_t absolute) const {
    const int64_t top = screenTopAbsolute();
    if (absolute >= top)
        return absolute - top < m_rows ? rowAt(int(absolute - top)).line.lineSize : uint8_t(Line::kSingleSize);
    if (absolute < firstAbsolute())
        return Line::kSingleSize;
    return m_scrollback.lineSizeAt(size_t(absolute - firstAbsolute()));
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
    m_scrollback.lineAt(size_t(absolute - firstAbsolute()), out);
    return true;
}

void TermScreen::clearScrollback() {
    m_scrollback.clear();
    m_viewOffset = 0;
    markAllDirty();
}

void TermScreen::scrollViewport(int lines) {
    if (m_alt)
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

uint64_t TermScreen::viewRowId(int row) const {
    const int64_t absolute = viewRowAbsolute(row);
    const int64_t top = screenTopAbsolute();
    if (absolute >= top)
        return absolute - top < m_rows ? rowAt(int(absolute - top)).id : 0;
    if (absolute < firstAbsolute())
        return 0;
    return m_scrollback.idAt(size_t(absolute - firstAbsolute()));
}

// ------------------------------------------------------------ dirty rows

void TermScreen::touchRow(int r) {
    rowAt(r).id = m_nextId++;
    markViewRowDirty(r);
}

void TermScreen::touchRows(int from, int to, bool moved) {
    if (moved && from == 0 && to >= m_rows && m_viewOffset == 0) {
        // The whole view scrolled (a line feed at the bottom): one flag, not a
        // mark per row, for every line of a flood.
        m_allDirty = true;
        m_anyDirty = true;
        return;
    }
    for (int r = from; r < to; ++r) {
        if (!moved)
            rowAt(r).id = m_nextId++;
        const int v = r + m_viewOffset;
        if (v < m_rows)
            m_dirty[size_t(v)] = 1;
    }
    if (from < to && from + m_viewOffset < m_rows)
        m_anyDirty = true;
}

void TermScreen::markViewMoved() {
    m_allDirty = true;
    m_anyDirty = true;
}

void TermScreen::renewIds() {
    for (Row &r : m_grid->rows)
        r.id = m_nextId++;
}

void TermScreen::markAllDirty() {
    renewIds();
    markViewMoved();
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

uint64_t TermScreen::cursorKey() const {
    const uint64_t viewRow = uint64_t(m_row + m_viewOffset);
    return (viewRow << 32) | (uint64_t(m_col) << 8) | (m_cursorVisible ? 4u : 0u) | uint64_t(m_cursorShape);
}

void TermScreen::takeDirty(std::vector<uint8_t> &rows) {
    const uint64_t key = cursorKey();
    if (key != m_drawnCursor) {
        // The cursor is drawn in its row: the row it left and the one it is on.
        const uint64_t oldRow = m_drawnCursor >> 32;
        if (m_drawnCursor != ~uint64_t(0) && oldRow < uint64_t(m_rows))
            m_dirty[size_t(oldRow)] = 1;
        if (uint64_t(key >> 32) < uint64_t(m_rows))
            m_dirty[size_t(key >> 32)] = 1;
        m_drawnCursor = key;
    }
    if (m_allDirty)
        rows.assign(m_dirty.size(), 1);
    else
        rows = m_dirty;
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_anyDirty = false;
    m_allDirty = false;
}

} // namespace qlt
