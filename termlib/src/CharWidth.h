// How many cells a code point takes on the terminal grid: 0 for combining
// marks and format characters (they join the cell before them), 2 for East
// Asian wide and fullwidth characters and emoji, 1 otherwise.
#pragma once

#include <array>
#include <cstdint>

namespace qlt {

namespace detail {

// Every code point by two lookups (built in CharWidth.cpp on first use):
// pages of 256 code points, most of them of one width throughout, which the
// page index says itself; the others have a page of widths of their own.
struct WidthTable {
    static constexpr uint16_t kUniform = 0x8000; // | width: the whole page
    const uint16_t *page;
    const std::array<uint8_t, 256> *pages;
};
const WidthTable &buildWidthTable();
inline const WidthTable &widthTable() {
    static const WidthTable &table = buildWidthTable();
    return table;
}

} // namespace detail

// In line: the parser asks for every character outside ASCII.
inline int charWidth(char32_t c) {
    if (c >= 0x110000)
        return 1; // beyond Unicode: no range holds it
    const detail::WidthTable &t = detail::widthTable();
    const uint16_t p = t.page[c >> 8];
    return (p & detail::WidthTable::kUniform) ? p & 3 : t.pages[p][c & 0xff];
}

} // namespace qlt
