#include "CellPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace cellpooltests {

using namespace qlt;

// Arrays of many sizes (heap-sized and slab-sized, several per slab and slabs
// emptied and refilled) come and go in random order; every live array keeps
// the bytes written into it and no two overlap.
TEST(CellPool, ArraysKeepTheirBytesWhileOthersComeAndGo) {
    struct Live {
        uint8_t *p;
        size_t bytes;
        uint8_t tag;
    };
    const size_t sizes[] = {160, 1024, 1280, 2560, 2600, 65536, 262144, 300000};
    std::mt19937 rng(7);
    std::vector<Live> live;
    auto intact = [](const Live &a) { return std::all_of(a.p, a.p + a.bytes, [&a](uint8_t b) { return b == a.tag; }); };
    for (int op = 0; op < 8000; ++op) {
        const bool allocate = live.empty() || rng() % 100 < (op < 4000 ? 60u : 35u);
        if (allocate) {
            const size_t bytes = sizes[rng() % std::size(sizes)];
            auto *p = static_cast<uint8_t *>(allocateCellStorage(bytes));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
            const auto tag = uint8_t(1 + op % 255);
            std::memset(p, tag, bytes);
            live.push_back(Live{p, bytes, tag});
        } else {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i])) << "array of " << live[i].bytes << " bytes changed";
            releaseCellStorage(live[i].p, live[i].bytes);
            live[i] = live.back();
            live.pop_back();
        }
    }
    std::sort(live.begin(), live.end(), [](const Live &a, const Live &b) { return a.p < b.p; });
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_TRUE(intact(live[i])) << "array of " << live[i].bytes << " bytes changed";
        if (i + 1 < live.size()) {
            EXPECT_LE(live[i].p + live[i].bytes, live[i + 1].p) << "arrays overlap";
        }
    }
    for (const Live &a : live)
        releaseCellStorage(a.p, a.bytes);
}

} // namespace cellpooltests
