// Memory for one HTTP response as it is read from the socket. From 256 KiB
// up it is an anonymous mapping of its own instead of the reading thread's
// heap: unmapping gives the pages back to the system at once, where a freed
// heap block would stay in the network thread's malloc arena (out of reach of
// the cache, which grows on the session's tick thread). Smaller room (a
// response's head, a live answer) comes from the heap, which costs no system
// call to get or give back.
//
// Moves only, used by one thread at a time. The bytes past size() are
// unspecified (growing does not clear them).
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlark::transport {

class ResponseBuffer {
public:
    // Room from this size up is mapped, smaller room comes from the heap.
    static constexpr size_t mapFromBytes = 256 * 1024;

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
    bool mapped() const { return m_mapped; }
    std::string_view view() const { return {m_data, m_size}; }

    // Room for at least `bytes` (new room, the bytes held copied into it);
    // throws std::bad_alloc when the system has no room.
    void reserve(size_t bytes);
    // Grows as reserve (at least doubling, so appending costs linear time) or shrinks.
    void resize(size_t bytes);
    // When the room is mapped and more than twice `bytes`, moves what it
    // holds to room for `bytes` and gives the larger room back (a small
    // response read into the memory of a large one holds no more than it needs).
    void fit(size_t bytes);
    // Removes `count` bytes at `position`, moving the rest down.
    void erase(size_t position, size_t count);
    void clear() { m_size = 0; }

private:
    void release();

    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_mapped = false; // else from the heap
};

} // namespace quenlark::transport
