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

// The two-level table of every code point (Latin, CJK ideographs and the
// unassigned planes are pages of one width), built from the tables' ranges,
// not by searching them for each code point.
struct Widths {
    static constexpr size_t kPages = 0x110000 / 256;
    static constexpr uint16_t kUniform = detail::WidthTable::kUniform;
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
};

} // namespace

const detail::WidthTable &detail::buildWidthTable() {
    static const Widths widths;
    static const WidthTable table{widths.page, widths.pages.data()};
    return table;
}

} // namespace qlt
