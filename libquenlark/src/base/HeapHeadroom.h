// Room made ahead in the calling thread's malloc heap.
#pragma once

#include <cstddef>

namespace quenlark::core {

// Makes the calling thread's malloc heap writable for about `bytes` more
// before a run of small allocations needs them. A thread other than the
// process's first allocates from a heap of its own that glibc grows one
// mprotect(2) per growth, page by page as allocations reach its top (about
// 560 calls per 2,000 rows stored in the cache, each holding the process's
// memory-map lock against the other threads' mappings). Grown in one step of
// large blocks, freed again below one kept block (see HeapHeadroom.cpp), the
// heap holds that much free room for the allocations to come, without
// touching more than one page per block. Elsewhere (the main heap, another
// allocator) it costs a few allocations and changes nothing.
void growThreadHeap(size_t bytes);

} // namespace quenlark::core
