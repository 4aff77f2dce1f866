// Scrollback: lines that scrolled off the top of the primary screen, oldest
// first, capped to a number of lines. A line is kept compact: its cells up to
// the last one that is not a default blank (`Cell{}`), copied into large
// blocks that fill in order and are recycled as the oldest lines drop, so a
// half-empty row costs half the memory, the screen keeps its own rows, and
// steady scrolling allocates nothing. Lines are numbered absolutely: the
// first line ever pushed is 0, so a line keeps its number while newer ones
// arrive and older ones are dropped. Main thread only.
#pragma once

#include "Cell.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qlt {

class Scrollback {
public:
    explicit Scrollback(size_t limit) : m_limit(limit) {}
    ~Scrollback();
    Scrollback(const Scrollback &) = delete;
    Scrollback &operator=(const Scrollback &) = delete;

    // Copies `line` with its content id (the oldest line drops at the cap)
    // and takes its combining marks; the line keeps its cells. Returns how
    // many of its cells were copied: every cell after them is `Cell{}`.
    size_t push(Line &line, uint64_t id);
    // Takes the newest line back (the screen grew); false when empty.
    bool popNewest(Line &out, uint64_t *id = nullptr);
    void clear();

    size_t size() const { return m_size; }
    size_t limit() const { return m_limit; }
    // Absolute number of the oldest line still kept.
    int64_t firstAbsolute() const { return m_dropped; }
    // Line by index from the oldest (0 .. size()-1), at the width it had.
    void lineAt(size_t index, Line &out) const;
    uint8_t lineSizeAt(size_t index) const { return m_ring[slot(index)].lineSize; }
    uint64_t idAt(size_t index) const { return m_ring[slot(index)].id; }

private:
    struct Entry {
        Cell *cells = nullptr; // `kept` cells in a block; null when none
        uint64_t id = 0;
        std::vector<CombiningMark> marks;
        uint32_t kept = 0;
        uint32_t width = 0;
        uint8_t wrapped = 0;
        uint8_t lineSize = Line::kSingleSize;
    };
    // Cells of lines in the order they came; `live` lines still use it.
    struct Block {
        Cell *cells = nullptr;
        size_t capacity = 0;
        size_t used = 0;
        size_t live = 0;
    };

    size_t slot(size_t index) const {
        const size_t s = m_head + index;
        return s >= m_ring.size() ? s - m_ring.size() : s;
    }
    Cell *store(const Cell *cells, size_t n);
    void dropOldestCells();
    void releaseBlock(Block &block);

    size_t m_limit;
    int64_t m_dropped = 0;
    std::vector<Entry> m_ring; // grows up to the limit
    size_t m_head = 0;         // slot of the oldest line
    size_t m_size = 0;
    std::vector<Block> m_blocks; // oldest first; the last one takes new lines
    Block m_spare;               // an emptied block kept for the next lines
};

} // namespace qlt
