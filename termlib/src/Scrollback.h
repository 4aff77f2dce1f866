// Scrollback: lines that scrolled off the top of the primary screen, oldest
// first, capped to a number of lines. Lines are numbered absolutely: the first
// line ever pushed is 0, so a line keeps its number while newer ones arrive
// and older ones are dropped. Main thread only.
#pragma once

#include "Cell.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace qlt {

class Scrollback {
public:
    explicit Scrollback(size_t limit) : m_limit(limit) {}

    // Stores a line (trailing blanks are trimmed) with its content id; drops
    // the oldest at the cap.
    void push(Line line, uint64_t id);
    // Takes the newest line back (the screen grew); false when empty.
    bool popNewest(Line &out);
    void clear();

    size_t size() const { return m_lines.size(); }
    size_t limit() const { return m_limit; }
    // Absolute number of the oldest line still kept.
    int64_t firstAbsolute() const { return m_dropped; }
    // Line by index from the oldest (0 .. size()-1).
    const Line &at(size_t index) const { return m_lines[index].cells; }
    uint64_t idAt(size_t index) const { return m_lines[index].id; }

private:
    struct Entry {
        Line cells;
        uint64_t id;
    };
    size_t m_limit;
    int64_t m_dropped = 0;
    std::deque<Entry> m_lines;
};

} // namespace qlt
