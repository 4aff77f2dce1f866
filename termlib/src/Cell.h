// One terminal cell as the library keeps it in the screen model and the
// scrollback, and the line of cells that holds it.
#pragma once

#include "CellPool.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qlt {

// A colour is either the default of its role, an index into the 256-colour
// palette or a 24-bit RGB value; the kind sits in bits 24 and 25. A cell's
// colour words carry more of its look above them (see `look`).
namespace color {
inline constexpr uint32_t kDefault = 0;
inline constexpr uint32_t kIndexedTag = 1u << 24;
inline constexpr uint32_t kRgbTag = 2u << 24;
inline constexpr uint32_t kMask = (1u << 26) - 1; // the colour in a cell's colour word
inline constexpr uint32_t indexed(uint8_t i) { return kIndexedTag | i; }
inline constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return kRgbTag | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
inline constexpr bool isDefault(uint32_t c) { return ((c >> 24) & 3) == 0; }
inline constexpr bool isIndexed(uint32_t c) { return ((c >> 24) & 3) == 1; }
inline constexpr bool isRgb(uint32_t c) { return ((c >> 24) & 3) == 2; }
// `word` with its colour replaced by `c`, the rest of the look kept.
inline constexpr uint32_t withColour(uint32_t word, uint32_t c) { return (word & ~kMask) | (c & kMask); }
} // namespace color

// The rest of a cell's look, in the six bits above the colour of each colour
// word (the attribute bits of the first word are all taken): faint,
// concealed and the underline's shape with the foreground; the underline's
// colour with the background, as a slot of the screen's underline colours
// (0: the text's colour). They travel with the pen's colours into every cell
// it writes, at no cost to the writes; erased cells take the background's
// colour alone.
namespace look {
inline constexpr uint32_t kFaint = 1u << 26;   // in fg: drawn at reduced intensity (SGR 2)
inline constexpr uint32_t kConceal = 1u << 27; // in fg: drawn as a blank, kept as text (SGR 8)
inline constexpr int kShapeShift = 28;         // in fg: an UnderlineShape
inline constexpr uint32_t kShapeMask = 3u << kShapeShift;
inline constexpr int kSlotShift = 26; // in bg: the underline colour's slot
inline constexpr uint32_t kSlotMask = 63u << kSlotShift;
inline constexpr int kSlots = 63;
} // namespace look

// How an underline (kUnderline) is drawn; straight ones are single or
// double (kDoubleUnderline).
enum class UnderlineShape : uint8_t { Straight, Curly, Dotted, Dashed };

enum CellAttr : uint16_t {
    kBold = 1 << 0,
    kItalic = 1 << 1,
    kUnderline = 1 << 2,
    kReverse = 1 << 3,
    kStrike = 1 << 4,
    kBlink = 1 << 5,
    kDoubleUnderline = 1 << 6,
    kHasMarks = 1 << 7,  // combining marks for this cell are in its line's `marks`
    kProtected = 1 << 8, // written under DECSCA or SPA: selective erasures spare it
};

// Twelve bytes: the code point, width and attributes share one word, so a
// 160-column row takes 1,920 bytes.
struct Cell {
    char32_t ch : 21 = 0;   // 0 is an empty cell
    uint32_t width : 2 = 1; // 2 for a wide character, 0 for the cell it covers
    uint32_t attrs : 9 = 0; // CellAttr flags
    uint32_t fg = color::kDefault;
    uint32_t bg = color::kDefault;

    static constexpr uint32_t kChMask = (1u << 21) - 1; // `ch` in the first word
    static constexpr int kWidthShift = 21;              // `width` in the first word
    static constexpr int kAttrsShift = 23;              // `attrs` in the first word

    constexpr Cell() = default;
    constexpr Cell(char32_t c, uint32_t fgColour, uint32_t bgColour, uint16_t attributes, uint8_t cellWidth)
        : ch(c), width(cellWidth), attrs(attributes), fg(fgColour), bg(bgColour) {}

    // Cells of width 1 in the given colours and attributes with each of `n`
    // ASCII bytes as the character, written a word at a time (bit-field
    // stores would read back every cell, and a pen cell built field by field
    // would be read back before its stores have landed).
    static void fillAscii(Cell *out, uint32_t fg, uint32_t bg, uint16_t attributes, const char *bytes, size_t n) {
        // The first two words as one: the character's word, then `fg`.
        const uint64_t head = uint64_t(fg) << 32 | (1u << kWidthShift) | uint32_t(uint32_t(attributes) << kAttrsShift);
        auto *to = reinterpret_cast<unsigned char *>(out);
        for (size_t i = 0; i < n; ++i, to += sizeof(Cell)) {
            const uint64_t word = head | uint8_t(bytes[i]);
            std::memcpy(to, &word, sizeof word);
            std::memcpy(to + sizeof word, &bg, sizeof bg);
        }
    }

    bool faint() const { return fg & look::kFaint; }
    bool concealed() const { return fg & look::kConceal; }
    UnderlineShape underlineShape() const { return UnderlineShape((fg & look::kShapeMask) >> look::kShapeShift); }
    int underlineSlot() const { return int((bg & look::kSlotMask) >> look::kSlotShift); }

    bool isBlank() const {
        return (ch == 0 || ch == U' ') && color::isDefault(bg) && !(attrs & (kReverse | kUnderline | kStrike));
    }
    bool operator==(const Cell &) const = default;
};
static_assert(sizeof(Cell) == 12);
// fillAscii writes the character, width and attributes in the first word. Clang
// cannot yet bit_cast bit-fields in a constant expression, so GCC checks it.
#if !defined(__clang__)
static_assert(std::bit_cast<std::array<uint32_t, 3>>(Cell(Cell::kChMask, 0, 0, 0, 0))[0] == Cell::kChMask);
static_assert(std::bit_cast<std::array<uint32_t, 3>>(Cell(0, 0, 0, 0x1FF, 1))[0] ==
              ((1u << Cell::kWidthShift) | (0x1FFu << Cell::kAttrsShift)));
#endif

// Combining marks are rare, so a line keeps them aside, in the order they
// arrived, by the column of the cell they belong to.
struct CombiningMark {
    uint16_t col;
    char32_t ch;
    bool operator==(const CombiningMark &) const = default;
};

// A row of cells. `wrapped`: the text goes on in the next row (the cursor
// wrapped at the right edge), so a resize may join and re-split the rows;
// kWrappedAfterPad when the last cell was left blank because a wide
// character did not fit (that cell is no part of the text).
// `lineSize`: a double-width row (DECDWL) or a half of a double-height row
// (DECDHL) holds its text in the first half of the columns, each character
// drawn twice as wide (and twice as tall, its top or bottom half shown).
struct Line : std::vector<Cell, CellAllocator<Cell>> {
    static constexpr uint8_t kWrappedAfterPad = 2;
    enum LineSize : uint8_t { kSingleSize, kDoubleWidth, kDoubleTop, kDoubleBottom };
    using std::vector<Cell, CellAllocator<Cell>>::vector;
    std::vector<CombiningMark> marks;
    uint8_t wrapped = 0;
    uint8_t lineSize = kSingleSize;

    // Appends the combining marks of column `col` to `out`.
    template <class Out> void marksOf(int col, Out &out) const {
        for (const CombiningMark &m : marks)
            if (m.col == col)
                out.push_back(m.ch);
    }
};

} // namespace qlt
