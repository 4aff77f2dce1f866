// Memory for one HTTP response as it is read from the socket. From 256 KiB
// up it is an anonymous mapping of its own instead of the reading thread's
// heap: unmapping gives the pages back to the system at once, where a freed
// heap block would stay in the network thread's malloc arena (out of reach of
// the cache, which grows on the session's tick thread). Each whole 2 MiB of
// it is advised as a transparent huge page, so reading a large body into
// fresh memory costs one fault per 2 MiB instead of 512; the part past the
// last 2 MiB boundary stays in small pages, so the resident size stays what
// the bytes need. Smaller room (a response's head, a live answer) comes from
// the heap, which costs no system call to get or give back.
//
// Moves only, used by one thread at a time. The bytes past size() are
// unspecified (growing does not clear them).
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlark::transport {

class ResponseBuffer {
public:
    // Whole multiples of this at the start of a mapping are advised as huge pages.
    static constexpr size_t hugePageBytes = size_t(2) << 20;

    ResponseBuffer() = default;
    ResponseBuffer(ResponseBuffer &&other) noexcept;
    ResponseBuffer &operator=(ResponseBuffer &&other) noexcept;
    ResponseBuffer(const ResponseBuffer &) = delete;
    ResponseBuffer &operator=(const ResponseBuffer &) = delete;
    ~ResponseBuffer();

    char *data() { return m_data; }
    const char *data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {m_data, m_size}; }

    // Room for at least `bytes` (a new mapping, the bytes held copied into
    // it); throws std::bad_alloc when the system has no room.
    void reserve(size_t bytes);
    // Grows as reserve (at least doubling, so appending costs linear time) or shrinks.
    void resize(size_t bytes);
    // When the room is more than twice `bytes` and mapped, moves what it
    // holds to room for `bytes` and gives the larger room back (a small
    // response read into the memory of a large one holds no more than it needs).
    void fit(size_t bytes);
    // Removes `count` bytes at `position`, moving the rest down.
    void erase(size_t position, size_t count);
    void clear() { m_size = 0; }

private:
    void release();

    char *m_mapping = nullptr;  // the whole mapping (or heap block), m_data within it
    size_t m_mappingLength = 0; // 0 for a heap block
    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0; // from m_data
};

} // namespace quenlark::transport
