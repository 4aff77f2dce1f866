// The newest output bytes of one session: a fixed-capacity ring of raw bytes.
//
// Bytes go in and come out unchanged; the oldest are dropped one by one when the ring is full,
// so the history may begin inside a line or an escape sequence. Not thread-safe: the owning
// session calls it under its own lock. Append never allocates.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quenlark::session {

class ScrollbackBuffer {
public:
    // A capacity of 0 is raised to 1. Throws std::bad_alloc when the storage cannot be had.
    explicit ScrollbackBuffer(std::size_t capacity);

    void append(std::string_view bytes);
    // The whole history, oldest byte first.
    std::string snapshot() const;
    // The last `lines` lines (only LF separates lines; a final LF does not start an empty line).
    std::string captureLastLines(std::size_t lines) const;
    // The same rule over any history.
    static std::string lastLines(std::string_view history, std::size_t lines);

    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_len; }
    std::size_t start() const { return m_start; }

private:
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_data;
    std::size_t m_start = 0;
    std::size_t m_len = 0;
};

} // namespace quenlark::session
