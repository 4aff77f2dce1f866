// CellPool: storage for the cell arrays of lines and the scrollback's blocks.
// Terminals hold many arrays of a few sizes (rows of cells, blocks of the
// scrollback); taking each from its own heap allocation costs a page fault per
// page as they fill. Arrays of one size are carved instead from 2 MiB slabs
// that the kernel may back with huge pages, one slab per size, and a slab goes
// back to the system once all its arrays are free (one empty slab per size is
// kept for the next line). Small and very large arrays use the heap.
// Thread-safe (the drawing thread copies lines too).
#pragma once

#include <cstddef>

namespace qlt {

void *allocateCellStorage(size_t bytes);
void releaseCellStorage(void *p, size_t bytes);

// Allocator of std::vector over CellPool.
template <class T> struct CellAllocator {
    using value_type = T;
    CellAllocator() = default;
    template <class U> CellAllocator(const CellAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(allocateCellStorage(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { releaseCellStorage(p, n * sizeof(T)); }
    template <class U> bool operator==(const CellAllocator<U> &) const { return true; }
};

} // namespace qlt
