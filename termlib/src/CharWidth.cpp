#include "CharWidth.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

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

// Every code point by two lookups: pages of 256 code points, most of them
// of one width throughout (Latin, CJK ideographs, unassigned planes), which
// the page index says itself; the others have a page of widths of their own.
// Built from the tables' ranges, not by searching them for each code point.
struct Widths {
    static constexpr size_t kPages = 0x110000 / 256;
    static constexpr uint16_t kUniform = 0x8000; // | width: the whole page
    uint16_t page[kPages];
    std::vector<std::array<uint8_t, 256>> pages;

    Widths() {
        std::fill(std::begin(page), std::end(page), uint16_t(kUniform | 1));
        auto set = [this](const CharRange &r, uint8_t width) {
            for (uint32_t p = r.first >> 8; p <= r.last >> 8; ++p) {
                const uint32_t from = std::max(r.first, p << 8), to = std::min(r.last, (p << 8) | 0xff);
                if (from == p << 8 && to == ((p << 8) | 0xff) && (page[p] & kUniform)) {
                    page[p] = uint16_t(kUniform | width);
                    continue;
                }
                if (page[p] & kUniform) {
                    std::array<uint8_t, 256> widths;
                    widths.fill(uint8_t(page[p] & 3));
                    page[p] = uint16_t(pages.size());
                    pages.push_back(widths);
                }
                for (uint32_t c = from; c <= to; ++c)
                    pages[page[p]][c & 0xff] = width;
            }
        };
        for (const CharRange &r : kDoubleWidth)
            set(r, 2);
        for (const CharRange &r : kZeroWidth)
            set(r, 0);
    }

    int of(char32_t c) const {
        const uint16_t p = page[c >> 8];
        return (p & kUniform) ? p & 3 : pages[p][c & 0xff];
    }
};

} // namespace

int charWidth(char32_t c) {
    static const Widths widths;
    return c < 0x110000 ? widths.of(c) : widthFromTables(c);
}

} // namespace qlt
