#include "Scrollback.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace qlt {

namespace {

// A little under 64 KiB, so that 32 blocks fill one of the cell pool's slabs.
constexpr size_t kBlockCells = 65472 / sizeof(Cell);

const Cell kBlanks[16] = {};

// Cells of `line` up to its last one that is not `Cell{}`; the blank tail is
// compared sixteen cells at a time.
size_t keptCells(const Line &line) {
    const Cell *c = line.data();
    size_t n = line.size();
    while (n >= std::size(kBlanks) && std::memcmp(c + n - std::size(kBlanks), kBlanks, sizeof kBlanks) == 0)
        n -= std::size(kBlanks);
    while (n > 0 && std::memcmp(c + n - 1, kBlanks, sizeof(Cell)) == 0)
        --n;
    return n;
}

} // namespace

Scrollback::~Scrollback() { clear(); }

size_t Scrollback::push(Line &line, uint64_t id) {
    const size_t kept = keptCells(line);
    if (m_limit == 0) {
        ++m_dropped;
        line.marks.clear();
        return kept;
    }
    Entry *e;
    if (m_size == m_limit) {
        // The oldest line drops and its slot takes the new one.
        dropOldestCells();
        e = &m_ring[m_head];
        m_head = m_head + 1 == m_ring.size() ? 0 : m_head + 1;
        ++m_dropped;
    } else {
        if (m_size == m_ring.size()) {
            if (m_head != 0) {
                // Unwrap before growing so slots stay in order (free slots
                // exist only after lines were taken back).
                std::vector<Entry> ordered;
                ordered.reserve(m_ring.size() + 1);
                for (size_t i = 0; i < m_size; ++i)
                    ordered.push_back(std::move(m_ring[slot(i)]));
                m_ring = std::move(ordered);
                m_head = 0;
            }
            if (m_ring.capacity() < m_limit && m_ring.size() == m_ring.capacity())
                m_ring.reserve(std::min(m_limit, std::max<size_t>(1024, 4 * m_ring.capacity())));
            m_ring.emplace_back();
        }
        e = &m_ring[slot(m_size)];
        ++m_size;
    }
    e->cells = kept ? store(line.data(), kept) : nullptr;
    e->id = id;
    e->marks = std::move(line.marks);
    line.marks.clear();
    e->kept = uint32_t(kept);
    e->width = uint32_t(line.size());
    e->wrapped = line.wrapped;
    e->lineSize = line.lineSize;
    return kept;
}

Cell *Scrollback::store(const Cell *cells, size_t n) {
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < n) {
        Block b;
        if (m_spare.cells && m_spare.capacity >= n) {
            b = std::exchange(m_spare, Block{});
        } else {
            b.capacity = std::max(kBlockCells, n);
            b.cells = static_cast<Cell *>(allocateCellStorage(b.capacity * sizeof(Cell)));
        }
        m_blocks.push_back(b);
    }
    Block &b = m_blocks.back();
    Cell *p = b.cells + b.used;
    std::memcpy(static_cast<void *>(p), cells, n * sizeof(Cell));
    b.used += n;
    ++b.live;
    return p;
}

// The oldest line's cells are in the oldest block: lines and blocks both go
// in the order they came.
void Scrollback::dropOldestCells() {
    Entry &e = m_ring[m_head];
    if (!e.cells)
        return;
    e.cells = nullptr;
    Block &front = m_blocks.front();
    if (--front.live > 0)
        return;
    if (m_blocks.size() == 1) {
        front.used = 0;
        return;
    }
    releaseBlock(front);
    m_blocks.erase(m_blocks.begin());
}

void Scrollback::releaseBlock(Block &block) {
    if (!m_spare.cells && block.capacity == kBlockCells) {
        m_spare = block;
        m_spare.used = m_spare.live = 0;
    } else {
        releaseCellStorage(block.cells, block.capacity * sizeof(Cell));
    }
    block = Block{};
}

void Scrollback::lineAt(size_t index, Line &out) const {
    const Entry &e = m_ring[slot(index)];
    out.assign(e.cells, e.cells + e.kept);
    out.resize(e.width);
    out.marks = e.marks;
    out.wrapped = e.wrapped;
    out.lineSize = e.lineSize;
}

bool Scrollback::popNewest(Line &out, uint64_t *id) {
    if (m_size == 0)
        return false;
    lineAt(m_size - 1, out);
    Entry &e = m_ring[slot(m_size - 1)];
    if (id)
        *id = e.id;
    if (e.cells) {
        // The newest cells are the last ones stored.
        Block &tail = m_blocks.back();
        tail.used = size_t(e.cells - tail.cells);
        if (--tail.live == 0 && m_blocks.size() > 1) {
            releaseBlock(tail);
            m_blocks.pop_back();
        }
    }
    e = Entry{};
    --m_size;
    return true;
}

void Scrollback::clear() {
    m_dropped += static_cast<int64_t>(m_size);
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_head = 0;
    m_size = 0;
    for (Block &b : m_blocks)
        releaseCellStorage(b.cells, b.capacity * sizeof(Cell));
    m_blocks.clear();
    if (m_spare.cells)
        releaseCellStorage(m_spare.cells, m_spare.capacity * sizeof(Cell));
    m_spare = Block{};
}

} // namespace qlt
