#include "base/HeapHeadroom.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quenlark::core {

void growThreadHeap(size_t bytes) {
    // Below the smallest mmap threshold glibc uses, so each block comes from
    // the heap's top instead of a mapping of its own.
    constexpr size_t block = 120 * 1024;
    constexpr size_t maxBlocks = 512; // 60 MiB, about one whole thread heap
    std::array<void *, maxBlocks> blocks{};
    const size_t count = std::min(maxBlocks, bytes / block + 1);
    for (size_t i = 0; i < count; ++i)
        blocks[i] = std::malloc(block); // a failure leaves a null, which free ignores
    // Freed newest first, so each one merges into the heap's top at once.
    for (size_t i = count; i-- > 0;)
        std::free(blocks[i]);
}

} // namespace quenlark::core
