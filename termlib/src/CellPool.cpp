#include "CellPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace qlt {

namespace {

constexpr size_t kSlabBytes = size_t(2) << 20;
constexpr size_t kHeaderBytes = 64;
constexpr size_t kBlockAlign = 64;
// Arrays from a row of 64 cells up to a slab's eighth come from slabs.
constexpr size_t kPooledMin = 1024;
constexpr size_t kPooledMax = kSlabBytes / 8;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) // clang's spelling
#define QLT_CELL_POOL_OFF
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QLT_CELL_POOL_OFF)
constexpr bool kPoolEnabled = false; // the address sanitizer sees every array on its own
#else
constexpr bool kPoolEnabled = true;
#endif

struct FreeBlock {
    FreeBlock *next;
};

// Lives in the first bytes of its slab.
struct Slab {
    Slab *prev = nullptr, *next = nullptr; // in its size's list of slabs with room
    size_t blockBytes = 0;
    uint32_t capacity = 0;
    uint32_t carved = 0; // blocks handed out at least once
    uint32_t used = 0;
    bool listed = false;
    FreeBlock *freeBlocks = nullptr;
};
static_assert(sizeof(Slab) <= kHeaderBytes);

struct SizeClass {
    size_t blockBytes = 0;
    Slab *withRoom = nullptr;
};

class Pool {
public:
    void *allocate(size_t blockBytes) {
        std::lock_guard lock(m_mutex);
        SizeClass &cls = sizeClass(blockBytes);
        Slab *slab = cls.withRoom;
        if (!slab) {
            slab = newSlab(blockBytes);
            if (!slab)
                throw std::bad_alloc();
            link(cls, slab);
        }
        if (slab == m_spare)
            m_spare = nullptr;
        void *p;
        if (slab->freeBlocks) {
            p = slab->freeBlocks;
            slab->freeBlocks = slab->freeBlocks->next;
        } else {
            p = reinterpret_cast<char *>(slab) + kHeaderBytes + size_t(slab->carved++) * blockBytes;
        }
        if (++slab->used == slab->capacity)
            unlink(cls, slab);
        return p;
    }

    void release(void *p, size_t blockBytes) {
        std::lock_guard lock(m_mutex);
        auto *slab = reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(p) & ~(kSlabBytes - 1));
        SizeClass &cls = sizeClass(blockBytes);
        auto *block = static_cast<FreeBlock *>(p);
        block->next = slab->freeBlocks;
        slab->freeBlocks = block;
        if (!slab->listed)
            link(cls, slab);
        if (--slab->used > 0)
            return;
        // One empty slab is kept for the next lines, the newest one; a window
        // dragged through many widths leaves no trail of them.
        if (m_spare) {
            unlink(sizeClass(m_spare->blockBytes), m_spare);
            ::munmap(m_spare, kSlabBytes);
        }
        m_spare = slab;
    }

private:
    SizeClass &sizeClass(size_t blockBytes) {
        for (SizeClass &c : m_classes)
            if (c.blockBytes == blockBytes)
                return c;
        m_classes.push_back(SizeClass{blockBytes});
        return m_classes.back();
    }

    static Slab *newSlab(size_t blockBytes) {
        // Twice the size, trimmed to an aligned slab: a block finds its slab
        // by masking its address.
        void *raw = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
        if (aligned > start)
            ::munmap(raw, aligned - start);
        if (const uintptr_t end = start + 2 * kSlabBytes; end > aligned + kSlabBytes)
            ::munmap(reinterpret_cast<void *>(aligned + kSlabBytes), end - aligned - kSlabBytes);
        void *slabMemory = reinterpret_cast<void *>(aligned);
        ::madvise(slabMemory, kSlabBytes, MADV_HUGEPAGE);
        auto *slab = new (slabMemory) Slab;
        slab->blockBytes = blockBytes;
        slab->capacity = uint32_t((kSlabBytes - kHeaderBytes) / blockBytes);
        return slab;
    }

    static void link(SizeClass &cls, Slab *slab) {
        slab->prev = nullptr;
        slab->next = cls.withRoom;
        if (cls.withRoom)
            cls.withRoom->prev = slab;
        cls.withRoom = slab;
        slab->listed = true;
    }

    static void unlink(SizeClass &cls, Slab *slab) {
        if (slab->prev)
            slab->prev->next = slab->next;
        else
            cls.withRoom = slab->next;
        if (slab->next)
            slab->next->prev = slab->prev;
        slab->prev = slab->next = nullptr;
        slab->listed = false;
    }

    std::mutex m_mutex; // guards everything below and the slabs' headers
    std::vector<SizeClass> m_classes;
    Slab *m_spare = nullptr; // an empty slab kept
};

Pool &pool() {
    static Pool *p = new Pool; // never destroyed: lines may be freed during exit
    return *p;
}

bool pooled(size_t bytes) { return kPoolEnabled && bytes >= kPooledMin && bytes <= kPooledMax; }

size_t blockSize(size_t bytes) { return (bytes + kBlockAlign - 1) & ~(kBlockAlign - 1); }

} // namespace

void *allocateCellStorage(size_t bytes) {
    if (!pooled(bytes))
        return ::operator new(bytes);
    return pool().allocate(blockSize(bytes));
}

void releaseCellStorage(void *p, size_t bytes) {
    if (!p)
        return;
    if (!pooled(bytes))
        return ::operator delete(p, bytes);
    pool().release(p, blockSize(bytes));
}

} // namespace qlt
