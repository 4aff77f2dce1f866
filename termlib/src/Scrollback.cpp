#include "Scrollback.h"

namespace qlt {

void Scrollback::push(Line line, uint64_t id) {
    if (m_limit == 0) {
        ++m_dropped;
        return;
    }
    while (!line.empty() && line.back().isBlank() && line.back().width == 1)
        line.pop_back();
    m_lines.push_back(Entry{std::move(line), id});
    while (m_lines.size() > m_limit) {
        m_lines.pop_front();
        ++m_dropped;
    }
}

bool Scrollback::popNewest(Line &out) {
    if (m_lines.empty())
        return false;
    out = std::move(m_lines.back().cells);
    m_lines.pop_back();
    return true;
}

void Scrollback::clear() {
    m_dropped += static_cast<int64_t>(m_lines.size());
    m_lines.clear();
}

} // namespace qlt
