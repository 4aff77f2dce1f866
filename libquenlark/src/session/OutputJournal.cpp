#include "OutputJournal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quenlark::session {

namespace {

// The file: a header of one cache line, then the ring.
struct Header {
    char magic[8];          // "QLKJRNL1"
    std::uint64_t capacity; // bytes of the ring
    std::uint64_t written;  // bytes ever appended; stored (release) after the bytes it covers
};
constexpr std::size_t kHeaderSize = 64;
static_assert(sizeof(Header) <= kHeaderSize);
constexpr char kMagic[8] = {'Q', 'L', 'K', 'J', 'R', 'N', 'L', '1'};

Header *headerOf(void *map) { return static_cast<Header *>(map); }
char *ringOf(void *map) { return static_cast<char *>(map) + kHeaderSize; }

} // namespace

Result<OutputJournal> OutputJournal::create(std::size_t capacity) {
    capacity = std::max<std::size_t>(capacity, 1);
    const int fd = memfd_create("quenlark-output-journal", MFD_CLOEXEC);
    if (fd < 0)
        return failErrno(errno);
    OutputJournal journal;
    journal.m_fd = fd;
    journal.m_capacity = capacity;
    journal.m_mapSize = kHeaderSize + capacity;
    // The file's pages are taken only as the client writes them.
    if (ftruncate(fd, static_cast<off_t>(journal.m_mapSize)) != 0)
        return failErrno(errno);
    void *map = mmap(nullptr, journal.m_mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return failErrno(errno);
    journal.m_map = map;
    Header *header = headerOf(map);
    std::memcpy(header->magic, kMagic, sizeof kMagic);
    header->capacity = capacity;
    std::atomic_ref<std::uint64_t>(header->written).store(0, std::memory_order_release);
    return journal;
}

Result<OutputJournal> OutputJournal::open(int fd) {
    OutputJournal journal;
    journal.m_fd = fd; // closed with the journal, mapped or not
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return failErrno(errno);
    if (st.st_size <= static_cast<off_t>(kHeaderSize))
        return fail(Error::InvalidArgument);
    const auto size = static_cast<std::size_t>(st.st_size);
    void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return failErrno(errno);
    journal.m_map = map;
    journal.m_mapSize = size;
    const Header *header = headerOf(map);
    if (std::memcmp(header->magic, kMagic, sizeof kMagic) != 0 || header->capacity != size - kHeaderSize)
        return fail(Error::InvalidArgument);
    journal.m_capacity = size - kHeaderSize;
    ::close(std::exchange(journal.m_fd, -1)); // the mapping is all the client needs
    return journal;
}

OutputJournal::OutputJournal(OutputJournal &&other) noexcept
    : m_map(std::exchange(other.m_map, nullptr)), m_mapSize(std::exchange(other.m_mapSize, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_fd(std::exchange(other.m_fd, -1)) {}

OutputJournal &OutputJournal::operator=(OutputJournal &&other) noexcept {
    if (this != &other) {
        reset();
        m_map = std::exchange(other.m_map, nullptr);
        m_mapSize = std::exchange(other.m_mapSize, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

OutputJournal::~OutputJournal() { reset(); }

void OutputJournal::reset() {
    if (m_map)
        munmap(m_map, m_mapSize);
    if (m_fd >= 0)
        ::close(m_fd);
    m_map = nullptr;
    m_fd = -1;
    m_mapSize = m_capacity = 0;
}

std::uint64_t OutputJournal::written() const {
    return std::atomic_ref<std::uint64_t>(headerOf(m_map)->written).load(std::memory_order_acquire);
}

void OutputJournal::append(std::string_view bytes) {
    const iovec span{const_cast<char *>(bytes.data()), bytes.size()};
    append(&span, 1, bytes.size());
}

void OutputJournal::append(const iovec *spans, int count, std::size_t total) {
    if (!m_map || total == 0)
        return;
    // Only the writer stores the count, so its own last store is the current one.
    const std::uint64_t before = written();
    char *ring = ringOf(m_map);
    // Of more than the ring holds, only the last `capacity` bytes are copied.
    std::size_t skip = total > m_capacity ? total - m_capacity : 0;
    std::uint64_t at = before + skip;
    std::size_t remaining = total; // bytes of the spans still to look at
    for (int i = 0; i < count && remaining > 0; ++i) {
        const char *from = static_cast<const char *>(spans[i].iov_base);
        std::size_t length = std::min(spans[i].iov_len, remaining);
        remaining -= length;
        const std::size_t skipped = std::min(skip, length);
        from += skipped;
        length -= skipped;
        skip -= skipped;
        while (length > 0) {
            const std::size_t pos = static_cast<std::size_t>(at % m_capacity);
            const std::size_t piece = std::min(length, m_capacity - pos);
            std::memcpy(ring + pos, from, piece);
            from += piece;
            length -= piece;
            at += piece;
        }
    }
    std::atomic_ref<std::uint64_t>(headerOf(m_map)->written).store(before + total, std::memory_order_release);
}

std::string OutputJournal::contents() const {
    if (!m_map)
        return {};
    const std::uint64_t end = written();
    const std::uint64_t held = std::min<std::uint64_t>(end, m_capacity);
    std::string out(static_cast<std::size_t>(held), '\0');
    const char *ring = ringOf(m_map);
    std::uint64_t at = end - held;
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t pos = static_cast<std::size_t>(at % m_capacity);
        const std::size_t piece = std::min(out.size() - done, m_capacity - pos);
        std::memcpy(out.data() + done, ring + pos, piece);
        done += piece;
        at += piece;
    }
    // What the writer stored meanwhile overwrote the oldest bytes of the copy: drop them. A
    // count that went backwards is not a writer we understand; keep nothing of it.
    const std::uint64_t after = written();
    if (after < end)
        return {};
    const std::uint64_t firstIntact = after > m_capacity ? after - m_capacity : 0;
    const std::uint64_t firstCopied = end - held;
    if (firstIntact > firstCopied)
        out.erase(0, static_cast<std::size_t>(std::min<std::uint64_t>(firstIntact - firstCopied, out.size())));
    return out;
}

} // namespace quenlark::session
