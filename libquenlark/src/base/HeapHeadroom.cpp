#include "base/HeapHeadroom.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace quenlark::core {

namespace {

// The last block of the last growth, kept allocated above the others: freed
// blocks that reached the heap's top would be given back at once (glibc
// trims a large free top with MADV_DONTNEED, a TLB flush on every processor
// running a thread of this process), so each growth leaves its last block in
// place until the next one frees it.
struct Fence {
    void *block = nullptr;
    ~Fence() { std::free(block); }
};
thread_local Fence fence;

} // namespace

void growThreadHeap(size_t bytes) {
    // Below the smallest mmap threshold glibc uses, so each block comes from
    // the heap instead of a mapping of its own.
    constexpr size_t block = 120 * 1024;
    constexpr size_t maxBlocks = 512; // 60 MiB, about one whole thread heap
    std::array<void *, maxBlocks> blocks{};
    std::free(std::exchange(fence.block, nullptr));
    const size_t count = std::min(maxBlocks, bytes / block + 2);
    for (size_t i = 0; i < count; ++i)
        blocks[i] = std::malloc(block); // a failure leaves a null, which free ignores
    fence.block = blocks[count - 1];
    // The others merge into one free run below the fence, for the rows to come.
    for (size_t i = 0; i + 1 < count; ++i)
        std::free(blocks[i]);
}

} // namespace quenlark::core
