/*
 * Turns an anchor and a moving end, both in absolute rows, into an ordered inclusive range and
 * reads the text under it. Starting, extending or selecting all records the raw ends, then
 * `update` rounds them to words or whole lines; the queries use only that rounded range. It is
 * worked out again only when an end is set, so it does not follow text that is rewritten later.
 * The screen is not stored: the caller passes it to each step that reads cells.
 */
#include "Selection.h"

#include "KeyEncoder.h"
#include "TermScreen.h"

#include <algorithm>
#include <string_view>

namespace qlt {

namespace {

bool isWordChar(char32_t c) {
    if (c == 0 || c == U' ' || c == U'\t')
        return false;
    // Characters not listed here belong to words, so a path such as a/b.c is taken whole.
    static constexpr std::u32string_view kDelimiters = U"'\"`()[]{}<>|;,";
    return kDelimiters.find(c) == std::u32string_view::npos;
}

char32_t charAt(const Line &line, int col) {
    // Columns outside the line read as 0, which counts as blank, so a short line behaves as if
    // padded.
    if (col < 0 || col >= int(line.size()))
        return 0;
    const Cell &c = line[size_t(col)];
    if (c.width == 0 && col > 0)
        return line[size_t(col - 1)].ch; // covered half of a wide character
    return c.ch;
}

// Expands `p` to the word it is in: [start, end] columns.
std::pair<int, int> wordAround(const TermScreen &screen, SelPos p) {
    Line line;
    screen.lineAt(p.row, line);
    const bool word = isWordChar(charAt(line, p.col));
    // Grows over neighbours of the same kind as the clicked cell. In `ls foo(bar)` column 4 gives
    // {3, 5}: the blank and the bracket stop it. A click on a blank takes the whole run of blanks
    // and delimiters.
    auto same = [&](int col) {
        const char32_t c = charAt(line, col);
        return word ? isWordChar(c) : (!isWordChar(c) && col < screen.cols());
    };
    int s = p.col, e = p.col;
    while (s > 0 && same(s - 1))
        --s;
    while (e + 1 < screen.cols() && same(e + 1))
        ++e;
    return {s, e};
}

// Appends the cells [from, to] of `line` as UTF-8, blanks as spaces.
void appendCells(const Line &line, int from, int to, std::u32string &marks, std::string &out) {
    for (int col = from; col <= to && col < int(line.size()); ++col) {
        const Cell &c = line[size_t(col)];
        if (c.width == 0)
            continue;
        appendUtf8(out, c.ch ? c.ch : U' ');
        if (c.attrs & kHasMarks) {
            marks.clear();
            line.marksOf(col, marks);
            for (const char32_t m : marks)
                appendUtf8(out, m);
        }
    }
}

} // namespace

void Selection::start(SelPos at, Mode mode, const TermScreen &screen) {
    m_mode = mode;
    m_anchor = m_head = at;
    m_started = true;
    m_moved = false;
    update(screen);
}

void Selection::extend(SelPos to, const TermScreen &screen) {
    if (!m_started)
        return;
    // Stays set once the pointer has moved, so dragging back to the first cell leaves that one
    // cell selected.
    if (to != m_head)
        m_moved = true;
    m_head = to;
    update(screen);
}

void Selection::selectAll(const TermScreen &screen) {
    m_mode = Mode::Line;
    m_anchor = {screen.firstAbsolute(), 0};
    m_head = {screen.lastAbsolute(), screen.cols() - 1};
    m_started = true;
    m_moved = true;
    update(screen);
}

void Selection::update(const TermScreen &screen) {
    // The raw ends stay as they are, so a word drag that turns back past its anchor still covers
    // the anchor's whole word. Positions compare by row, then column.
    SelPos a = std::min(m_anchor, m_head);
    SelPos b = std::max(m_anchor, m_head);
    switch (m_mode) {
    case Mode::Cell: break;
    case Mode::Word:
        a.col = wordAround(screen, a).first;
        b.col = wordAround(screen, b).second;
        break;
    case Mode::Line:
        a.col = 0;
        b.col = screen.cols() - 1;
        break;
    }
    m_first = a;
    m_last = b;
}

bool Selection::contains(int64_t row, int col) const {
    if (!active())
        return false;
    const SelPos p{row, col};
    return p >= m_first && p <= m_last;
}

std::string Selection::text(const TermScreen &screen) const {
    std::string out;
    if (!active())
        return out;
    Line line;
    std::u32string marks;
    bool continued = false; // the previous row wrapped into this one
    // Rows already dropped from the scrollback are skipped; the oldest row left is then read from
    // column 0.
    const int64_t firstRow = std::max(m_first.row, screen.firstAbsolute());
    for (int64_t row = firstRow; row <= m_last.row; ++row) {
        if (row > screen.lastAbsolute())
            break;
        screen.lineAt(row, line);
        const int from = row == m_first.row ? m_first.col : 0;
        const int to = row == m_last.row ? m_last.col : screen.cols() - 1;
        std::string piece;
        appendCells(line, from, to, marks, piece);
        // A wrapped row's text goes on in the next row: no line break there.
        const bool wraps = line.wrapped && row != m_last.row;
        // Blanks at the end of a wrapped row stay, because they may separate words across the
        // wrap.
        if (!wraps)
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
        if (row != firstRow && !continued)
            out.push_back('\n');
        out += piece;
        continued = wraps;
    }
    return out;
}

std::string Selection::lineText(const TermScreen &screen, int64_t row) const {
    std::string out;
    if (!active() || row < m_first.row || row > m_last.row || row < screen.firstAbsolute() ||
        row > screen.lastAbsolute())
        return out;
    Line line;
    std::u32string marks;
    screen.lineAt(row, line);
    appendCells(line, row == m_first.row ? m_first.col : 0, row == m_last.row ? m_last.col : screen.cols() - 1, marks,
                out);
    // Trims wrapped rows too, unlike `text`; callers get each row on its own.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace qlt
