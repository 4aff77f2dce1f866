/*
 * Manages one growable block that comes from malloc or mmap, with m_mapped recording which, so
 * that release() gives it back the right way. All growth goes through reserve(), which obtains and
 * fills the new room before it lets the old go; a failed allocation therefore leaves the buffer as
 * it was. Moving empties the source, so each block has one owner.
 */
#include "transport/ResponseBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace quenlark::transport {

namespace {

size_t pageBytes() {
    static const size_t bytes = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

// With 4096-byte pages, 5000 becomes 8192.
size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

} // namespace

ResponseBuffer::ResponseBuffer(ResponseBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_mapped(std::exchange(other.m_mapped, false)) {}

ResponseBuffer &ResponseBuffer::operator=(ResponseBuffer &&other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

ResponseBuffer::~ResponseBuffer() { release(); }

void ResponseBuffer::release() {
    if (m_mapped)
        ::munmap(m_data, m_capacity);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
    m_mapped = false;
}

void ResponseBuffer::reserve(size_t bytes) {
    if (bytes <= m_capacity)
        return;
    // Keeps the addition in roundUp() from wrapping.
    if (bytes > SIZE_MAX / 2)
        throw std::bad_alloc();
    const size_t length = roundUp(bytes, pageBytes());
    // Decided on the rounded length: with 4096-byte pages, 260000 bytes round up to 262144 and are
    // mapped.
    const bool mapped = length >= mapFromBytes;
    char *room = nullptr;
    if (mapped) {
        void *mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw std::bad_alloc();
        room = static_cast<char *>(mapping);
    } else {
        room = static_cast<char *>(std::malloc(length));
        if (!room)
            throw std::bad_alloc();
    }
    if (m_size != 0)
        std::memcpy(room, m_data, m_size);
    // Saved because release() sets m_size to 0.
    const size_t held = m_size;
    release();
    m_data = room;
    m_size = held;
    m_capacity = length;
    m_mapped = mapped;
}

void ResponseBuffer::resize(size_t bytes) {
    // With a capacity of 8192, asking for 8193 reserves 16384.
    if (bytes > m_capacity)
        reserve(std::max(bytes, m_capacity * 2));
    m_size = bytes;
}

void ResponseBuffer::fit(size_t bytes) {
    // Never below what is held, so the copy always fits. For example, 1 MiB of mapped room fitted
    // to 100000 bytes moves to 102400 bytes of heap with 4096-byte pages.
    bytes = std::max(bytes, m_size);
    if (!m_mapped || m_capacity / 2 <= bytes)
        return;
    ResponseBuffer smaller;
    smaller.reserve(bytes);
    if (m_size != 0)
        std::memcpy(smaller.m_data, m_data, m_size);
    smaller.m_size = m_size;
    *this = std::move(smaller);
}

void ResponseBuffer::erase(size_t position, size_t count) {
    position = std::min(position, m_size);
    // Clamped to the tail: with 10 bytes held, erasing 5 at position 8 removes 2.
    count = std::min(count, m_size - position);
    if (count == 0)
        return;
    // The ranges may overlap, which memcpy does not allow.
    std::memmove(m_data + position, m_data + position + count, m_size - position - count);
    m_size -= count;
}

} // namespace quenlark::transport
