// Selection: the user's selection in absolute line numbers (see Scrollback),
// so it stays on its text while output scrolls. A plain click selects nothing
// until the pointer moves; a double click selects words, a triple click lines.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qlt {

class TermScreen;

struct SelPos {
    int64_t row = 0;
    int col = 0;
    auto operator<=>(const SelPos &) const = default;
};

class Selection {
public:
    enum class Mode { Cell, Word, Line };

    void start(SelPos at, Mode mode, const TermScreen &screen);
    void extend(SelPos to, const TermScreen &screen);
    void selectAll(const TermScreen &screen);
    void clear() {
        m_mode = Mode::Cell;
        m_anchor = m_head = {};
        m_started = false;
        m_moved = false;
    }

    bool active() const { return m_started && (m_moved || m_mode != Mode::Cell); }
    bool contains(int64_t row, int col) const;
    // Inclusive start and end of the selection, in reading order.
    SelPos first() const { return m_first; }
    SelPos last() const { return m_last; }
    std::string text(const TermScreen &screen) const;
    // The selected cells of one line as UTF-8, without trailing blanks
    // (empty for a line outside the selection).
    std::string lineText(const TermScreen &screen, int64_t row) const;

private:
    void update(const TermScreen &screen);

    Mode m_mode = Mode::Cell;
    SelPos m_anchor, m_head, m_first, m_last;
    bool m_started = false;
    bool m_moved = false;
};

} // namespace qlt
