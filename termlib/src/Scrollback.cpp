#include "Scrollback.h"

#include <algorithm>
#include <utility>

namespace qlt {

Line Scrollback::push(Line &&line, uint64_t id) {
    if (m_limit == 0) {
        ++m_dropped;
        Line back = std::move(line);
        back.marks.clear();
        back.wrapped = false;
        return back;
    }
    if (m_size < m_limit) {
        if (m_size < m_ring.size()) {
            // Free slots exist only after lines were taken back or cleared.
            Entry &e = m_ring[slot(m_size)];
            Line spare = std::move(e.cells);
            e.cells = std::move(line);
            e.id = id;
            ++m_size;
            spare.marks.clear();
            spare.wrapped = false;
            return spare;
        }
        if (m_head != 0) {
            // Unwrap before growing so slots stay in order.
            std::vector<Entry> ordered;
            ordered.reserve(m_ring.size() + 1);
            for (size_t i = 0; i < m_size; ++i)
                ordered.push_back(std::move(m_ring[slot(i)]));
            m_ring = std::move(ordered);
            m_head = 0;
        }
        if (m_ring.capacity() < m_limit && m_ring.size() == m_ring.capacity())
            m_ring.reserve(std::min(m_limit, std::max<size_t>(1024, 4 * m_ring.capacity())));
        m_ring.push_back(Entry{std::move(line), id});
        ++m_size;
        return Line{};
    }
    Entry &oldest = m_ring[m_head];
    Line spare = std::move(oldest.cells);
    oldest.cells = std::move(line);
    oldest.id = id;
    m_head = m_head + 1 == m_ring.size() ? 0 : m_head + 1;
    ++m_dropped;
    spare.marks.clear();
    spare.wrapped = false;
    return spare;
}

bool Scrollback::popNewest(Line &out, uint64_t *id) {
    if (m_size == 0)
        return false;
    Entry &e = m_ring[slot(m_size - 1)];
    out = std::move(e.cells);
    e.cells = Line{};
    if (id)
        *id = e.id;
    --m_size;
    return true;
}

void Scrollback::clear() {
    m_dropped += static_cast<int64_t>(m_size);
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_head = 0;
    m_size = 0;
}

} // namespace qlt
