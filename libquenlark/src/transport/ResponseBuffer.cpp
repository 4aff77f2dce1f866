#include "transport/ResponseBuffer.h"

#include <algorithm>
#include <cstdint>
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

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// A mapping of `bytes` (a multiple of the page size); from one huge page up it
// starts on a huge-page boundary, so its whole huge pages can be advised.
char *mapRoom(size_t bytes) {
    constexpr size_t huge = ResponseBuffer::hugePageBytes;
    const bool aligned = bytes >= huge;
    // Mapped a huge page longer than asked, then trimmed to the boundary.
    const size_t asked = aligned ? bytes + huge : bytes;
    void *mapped = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char *start = static_cast<char *>(mapped);
    if (!aligned)
        return start;
    const uintptr_t address = reinterpret_cast<uintptr_t>(start);
    char *room = start + (roundUp(address, huge) - address);
    if (room != start)
        ::munmap(start, static_cast<size_t>(room - start));
    if (const size_t after = static_cast<size_t>(start + asked - (room + bytes)); after != 0)
        ::munmap(room + bytes, after);
    // Advice only: where huge pages are off, the memory works the same in small pages.
    ::madvise(room, bytes / huge * huge, MADV_HUGEPAGE);
    return room;
}

} // namespace

ResponseBuffer::ResponseBuffer(ResponseBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

ResponseBuffer &ResponseBuffer::operator=(ResponseBuffer &&other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

ResponseBuffer::~ResponseBuffer() { release(); }

void ResponseBuffer::release() {
    if (m_data)
        ::munmap(m_data, m_capacity);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void ResponseBuffer::reserve(size_t bytes) {
    if (bytes <= m_capacity)
        return;
    if (bytes > SIZE_MAX / 2)
        throw std::bad_alloc();
    const size_t length = roundUp(bytes, pageBytes());
    char *room = mapRoom(length);
    if (m_size != 0)
        std::memcpy(room, m_data, m_size);
    const size_t held = m_size;
    release();
    m_data = room;
    m_size = held;
    m_capacity = length;
}

void ResponseBuffer::resize(size_t bytes) {
    if (bytes > m_capacity)
        reserve(std::max(bytes, m_capacity * 2));
    m_size = bytes;
}

void ResponseBuffer::erase(size_t position, size_t count) {
    position = std::min(position, m_size);
    count = std::min(count, m_size - position);
    if (count == 0)
        return;
    std::memmove(m_data + position, m_data + position + count, m_size - position - count);
    m_size -= count;
}

} // namespace quenlark::transport
