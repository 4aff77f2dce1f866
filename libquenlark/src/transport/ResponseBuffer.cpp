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

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Room below this comes from the heap, larger room from a mapping of its own.
constexpr size_t mapFromBytes = 256 * 1024;

// A mapping with room for `bytes` (a multiple of the page size) at `room`;
// from one huge page up the room starts on a huge-page boundary, so its whole
// huge pages can be advised. The mapping is a huge page longer than the room
// for that, and is kept whole: the bytes around the room are never touched
// (nothing resident), and trimming them would cost two more unmaps, each a
// TLB flush on every processor running a thread of this process.
struct Mapping {
    char *start = nullptr;
    size_t length = 0;
    char *room = nullptr;
};

Mapping mapRoom(size_t bytes) {
    constexpr size_t huge = ResponseBuffer::hugePageBytes;
    const bool aligned = bytes >= huge;
    Mapping m;
    m.length = aligned ? bytes + huge : bytes;
    void *mapped = ::mmap(nullptr, m.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    m.start = static_cast<char *>(mapped);
    m.room = m.start;
    if (aligned) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(m.start);
        m.room = m.start + (roundUp(address, huge) - address);
        // Advice only: where huge pages are off, the memory works the same in small pages.
        ::madvise(m.room, bytes / huge * huge, MADV_HUGEPAGE);
    }
    return m;
}

} // namespace

ResponseBuffer::ResponseBuffer(ResponseBuffer &&other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr)), m_mappingLength(std::exchange(other.m_mappingLength, 0)),
      m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

ResponseBuffer &ResponseBuffer::operator=(ResponseBuffer &&other) noexcept {
    if (this != &other) {
        release();
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingLength = std::exchange(other.m_mappingLength, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

ResponseBuffer::~ResponseBuffer() { release(); }

void ResponseBuffer::release() {
    if (m_mapping && m_mappingLength == 0)
        std::free(m_mapping);
    else if (m_mapping)
        ::munmap(m_mapping, m_mappingLength);
    m_mapping = m_data = nullptr;
    m_mappingLength = m_size = m_capacity = 0;
}

void ResponseBuffer::reserve(size_t bytes) {
    if (bytes <= m_capacity)
        return;
    if (bytes > SIZE_MAX / 2)
        throw std::bad_alloc();
    const size_t length = roundUp(bytes, pageBytes());
    Mapping mapping;
    if (length < mapFromBytes) {
        // A small response (a head, a live answer) comes from the heap: no
        // system call to get it, none to give it back.
        mapping.start = mapping.room = static_cast<char *>(std::malloc(length));
        if (!mapping.room)
            throw std::bad_alloc();
    } else {
        mapping = mapRoom(length);
    }
    if (m_size != 0)
        std::memcpy(mapping.room, m_data, m_size);
    const size_t held = m_size;
    release();
    m_mapping = mapping.start;
    m_mappingLength = mapping.length;
    m_data = mapping.room;
    m_size = held;
    m_capacity = length;
}

void ResponseBuffer::resize(size_t bytes) {
    if (bytes > m_capacity)
        reserve(std::max(bytes, m_capacity * 2));
    m_size = bytes;
}

void ResponseBuffer::fit(size_t bytes) {
    bytes = std::max(bytes, m_size);
    if (m_mappingLength == 0 || m_capacity / 2 <= bytes)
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
    count = std::min(count, m_size - position);
    if (count == 0)
        return;
    std::memmove(m_data + position, m_data + position + count, m_size - position - count);
    m_size -= count;
}

} // namespace quenlark::transport
