// Scrollback: lines that scrolled off the top of the primary screen, oldest
// first, capped to a number of lines. A ring of rows: a scrolled-off row is
// moved in whole (no copy), and once the cap is reached the oldest row's
// storage goes back to the screen for reuse, so steady scrolling allocates
// nothing. Lines are numbered absolutely: the first line ever pushed is 0, so
// a line keeps its number while newer ones arrive and older ones are dropped.
// Main thread only.
#pragma once

#include "Cell.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qlt {

class Scrollback {
public:
    explicit Scrollback(size_t limit) : m_limit(limit) {}

    // Takes `line` with its content id; gives back storage for the screen's
    // next row (the dropped oldest line's at the cap, else an empty line).
    Line push(Line &&line, uint64_t id);
    // Takes the newest line back (the screen grew); false when empty.
    bool popNewest(Line &out, uint64_t *id = nullptr);
    void clear();

    size_t size() const { return m_size; }
    size_t limit() const { return m_limit; }
    // Absolute number of the oldest line still kept.
    int64_t firstAbsolute() const { return m_dropped; }
    // Line by index from the oldest (0 .. size()-1).
    const Line &at(size_t index) const { return m_ring[slot(index)].cells; }
    uint64_t idAt(size_t index) const { return m_ring[slot(index)].id; }

private:
    struct Entry {
        Line cells;
        uint64_t id = 0;
    };
    size_t slot(size_t index) const {
        const size_t s = m_head + index;
        return s >= m_ring.size() ? s - m_ring.size() : s;
    }

    size_t m_limit;
    int64_t m_dropped = 0;
    std::vector<Entry> m_ring; // grows up to the limit
    size_t m_head = 0;         // slot of the oldest line
    size_t m_size = 0;
};

} // namespace qlt
