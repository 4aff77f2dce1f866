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

int widthFromTables(char32_t c) {
    if (inTable(kZeroWidth, c))
        return 0;
    return inTable(kDoubleWidth, c) ? 2 : 1;
}

// The Basic Multilingual Plane, where nearly all text lives, by direct
// lookup (64 KiB); the tables are searched above it.
struct BmpWidths {
    uint8_t width[0x10000];
    BmpWidths() {
        for (char32_t c = 0; c < 0x10000; ++c)
            width[c] = uint8_t(c < 0x300 ? 1 : widthFromTables(c));
    }
};

} // namespace

int charWidth(char32_t c) {
    if (c < 0x10000) {
        static const BmpWidths bmp;
        return bmp.width[c];
    }
    return widthFromTables(c);
}

} // namespace qlt
