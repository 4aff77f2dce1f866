#include "CharWidth.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace qlt {

namespace {

struct CharRange {
    uint32_t first, last;
};

#include "CharWidthTable.inc"

template <size_t N> bool inTable(const CharRange (&table)[N], char32_t c) {
    if (c < table[0].first || c > table[N - 1].last)
        return false;
    const auto *it = std::upper_bound(std::begin(table), std::end(table), uint32_t(c),
                                      [](uint32_t v, const CharRange &r) { return v < r.first; });
    return it != std::begin(table) && c <= std::prev(it)->last;
}

} // namespace

int charWidth(char32_t c) {
    if (c < 0x300)
        return 1;
    if (inTable(kZeroWidth, c))
        return 0;
    return inTable(kDoubleWidth, c) ? 2 : 1;
}

} // namespace qlt
