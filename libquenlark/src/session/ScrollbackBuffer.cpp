/*
 * Keeps the bytes in a circular array described by a start index and a length: append moves both,
 * and snapshot joins the one or two stretches into a string from which captureLastLines cuts its
 * tail.
 */
#include "ScrollbackBuffer.h"

#include <algorithm>
#include <cstring>

namespace quenlark::session {

// At least 1, so the modulo in append never divides by zero.
ScrollbackBuffer::ScrollbackBuffer(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_data(new char[m_capacity]) {}

void ScrollbackBuffer::append(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n == 0)
        return;
    // Past this branch n is below the capacity, so dropped cannot exceed m_len and the copy wraps
    // at most once.
    if (n >= m_capacity) {
        std::memcpy(m_data.get(), bytes.data() + (n - m_capacity), m_capacity);
        m_start = 0;
        m_len = m_capacity;
        return;
    }
    if (m_len + n > m_capacity) {
        // Capacity 8, start 0, length 7, n 3: dropped 2, start 2, length 5, pos 7; one byte lands
        // at index 7, two at 0 and 1.
        std::size_t dropped = m_len + n - m_capacity;
        m_start = (m_start + dropped) % m_capacity;
        m_len -= dropped;
    }
    std::size_t pos = (m_start + m_len) % m_capacity;
    std::size_t first = std::min(n, m_capacity - pos);
    std::memcpy(m_data.get() + pos, bytes.data(), first);
    if (first < n)
        std::memcpy(m_data.get(), bytes.data() + first, n - first);
    m_len += n;
}

std::string ScrollbackBuffer::snapshot() const {
    std::string out(m_len, '\0');
    std::size_t first = std::min(m_len, m_capacity - m_start);
    std::memcpy(out.data(), m_data.get() + m_start, first);
    if (first < m_len)
        std::memcpy(out.data() + first, m_data.get(), m_len - first);
    return out;
}

std::string ScrollbackBuffer::captureLastLines(std::size_t lines) const {
    if (lines == 0 || m_len == 0)
        return {};
    return lastLines(snapshot(), lines);
}

std::string ScrollbackBuffer::lastLines(std::string_view all, std::size_t lines) {
    if (lines == 0 || all.empty())
        return {};
    std::size_t end = all.size();
    if (all[end - 1] == '\n')
        --end;
    // Stays 0 when there are fewer lines than asked, which returns everything.
    std::size_t start = 0;
    std::size_t count = 0;
    for (std::size_t i = end; i-- > 0;) {
        if (all[i] == '\n' && ++count == lines) {
            start = i + 1;
            break;
        }
    }
    return std::string(all.substr(start));
}

} // namespace quenlark::session
