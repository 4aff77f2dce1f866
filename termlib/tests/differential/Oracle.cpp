/*
 * Checks a TermScreen against a libvterm screen that has been fed the same bytes, and prints the
 * two side by side. The comparison goes row by row and column by column and returns at the first
 * mismatch, so a later difference stays hidden until the earlier one is gone; the cursor comes
 * last. libvterm's colours and attributes are first translated into the model's own words and
 * bits. Some of the divergences named in the header are absorbed on the way, by adjusting or
 * skipping cells.
 */
#include "Oracle.h"

#include "CharWidth.h"
#include "Utf8.h"

#include <algorithm>
#include <sstream>

namespace qlt::test {

namespace {

// The default test has to come first: a default colour in libvterm also carries a concrete value,
// which the later branches would return instead.
uint32_t oracleColor(const VTermColor &c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return color::kDefault;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return color::indexed(c.indexed.idx);
    return color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

uint16_t oracleAttrs(const VTermScreenCell &v) {
    uint16_t a = 0;
    if (v.attrs.bold)
        a |= kBold;
    if (v.attrs.italic)
        a |= kItalic;
    // A double underline sets both bits. Other shapes, such as curly, count as a plain underline.
    if (v.attrs.underline == VTERM_UNDERLINE_DOUBLE)
        a |= kUnderline | kDoubleUnderline;
    else if (v.attrs.underline)
        a |= kUnderline;
    if (v.attrs.reverse)
        a |= kReverse;
    if (v.attrs.strike)
        a |= kStrike;
    if (v.attrs.blink)
        a |= kBlink;
    return a;
}

} // namespace

std::string compare(const TermScreen &ours, Oracle &oracle, bool ignoreReverse) {
    std::ostringstream diff;
    Line line;
    std::u32string marks;
    // The loops run over our size and read the oracle at the same positions, so both screens must
    // have the same dimensions.
    for (int r = 0; r < ours.rows(); ++r) {
        ours.screenRow(r, line);
        VTermScreenCell first;
        vterm_screen_get_cell(oracle.screen, VTermPos{r, 0}, &first);
        // The size belongs to the whole row, so column 0 speaks for it. dhl is 0 for no double
        // height, 1 for the top half and 2 for the bottom.
        const int theirSize = !first.attrs.dwl       ? Line::kSingleSize
                              : first.attrs.dhl == 0 ? Line::kDoubleWidth
                              : first.attrs.dhl == 1 ? Line::kDoubleTop
                                                     : Line::kDoubleBottom;
        if (line.lineSize != theirSize) {
            diff << "row " << r << ": size " << int(line.lineSize) << " vs " << theirSize;
            return diff.str();
        }
        bool blankWide = false; // HalfErasedWide: the oracle's previous cell
        for (int c = 0; c < ours.cols(); ++c) {
            const Cell &cell = line[size_t(c)];
            VTermScreenCell v;
            vterm_screen_get_cell(oracle.screen, VTermPos{r, c}, &v);
            // libvterm marks the second column of a wide cell with -1. If ours is not blank here,
            // the cell falls through and the tail check below reports it.
            if (blankWide && v.chars[0] == uint32_t(-1)) {
                blankWide = false;
                if (cell.ch == 0 && cell.width == 1)
                    continue; // the other half of a wide cell the oracle kept (see below)
            }
            // NarrowOverWide: a narrow character in a cell the oracle keeps two wide.
            blankWide = v.width == 2 && (v.chars[0] == 0 || (v.chars[0] != uint32_t(-1) && charWidth(v.chars[0]) == 1));
            // For example, "a" over the first half of a wide character in columns 4 and 5: the
            // oracle has "a" two wide, ours has "a" and a blank. Column 4 is compared as one wide,
            // and the test above skips column 5.
            if (blankWide)
                v.width = 1;
            // HalfErasedWide, the other way: the oracle kept a wide character
            // whose second half was erased.
            if (v.width == 2 && v.chars[0] != uint32_t(-1) && cell.ch == 0 && cell.width == 1 && c + 1 < ours.cols() &&
                line[size_t(c + 1)].ch == 0 && line[size_t(c + 1)].width == 1) {
                blankWide = true;
                continue;
            }
            const bool oracleTail = v.chars[0] == uint32_t(-1);
            // Writes the position only when a check has failed, so diff stays empty while the
            // screens agree.
            auto where = [&]() -> std::ostringstream & {
                diff << "row " << r << " col " << c << ": ";
                return diff;
            };
            if ((cell.width == 0) != oracleTail) {
                where() << "wide tail " << (cell.width == 0) << " vs " << oracleTail;
                return diff.str();
            }
            if (oracleTail)
                continue;
            marks.clear();
            line.marksOf(c, marks);
            std::u32string theirs;
            // The list ends at a zero or, when every slot is used, at the array's limit.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && v.chars[i]; ++i)
                theirs.push_back(v.chars[i]);
            std::u32string mine;
            // An erased cell gives an empty string and a written space gives one code point, so
            // the two do not match.
            if (cell.ch)
                mine = cell.ch + marks;
            if (mine != theirs) {
                where() << "text U+" << std::hex << (mine.empty() ? 0 : uint32_t(mine[0])) << " vs U+"
                        << (theirs.empty() ? 0 : uint32_t(theirs[0])) << std::dec << " (" << mine.size() << " vs "
                        << theirs.size() << " code points)";
                return diff.str();
            }
            if (cell.width != v.width) {
                where() << "width " << int(cell.width) << " vs " << int(v.width);
                return diff.str();
            }
            // EraseKeepsNoPen: an empty cell is compared by its background only.
            const bool empty = cell.ch == 0;
            // The colour words carry more of the look than the colour (faint,
            // concealed, the underline's shape and colour), which the oracle
            // does not keep.
            if ((cell.bg & color::kMask) != oracleColor(v.bg, false)) {
                where() << "bg " << std::hex << cell.bg << " vs " << oracleColor(v.bg, false);
                return diff.str();
            }
            if (empty)
                continue;
            if ((cell.fg & color::kMask) != oracleColor(v.fg, true)) {
                where() << "fg " << std::hex << cell.fg << " vs " << oracleColor(v.fg, true);
                return diff.str();
            }
            // kHasMarks has no counterpart in oracleAttrs, and the marks themselves were already
            // compared as text.
            const uint16_t mask = uint16_t(~kHasMarks & (ignoreReverse ? ~kReverse : 0xffff));
            if ((cell.attrs & mask) != (oracleAttrs(v) & mask)) {
                where() << "attrs " << std::hex << cell.attrs << " vs " << oracleAttrs(v);
                return diff.str();
            }
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(oracle.vt), &pos);
    // A column past the edge counts as the last one: with 80 columns, 80 is compared as 79.
    if (pos.row != ours.cursorRow() || std::min(pos.col, ours.cols() - 1) != ours.cursorCol())
        diff << "cursor " << ours.cursorRow() << "," << ours.cursorCol() << " vs " << pos.row << "," << pos.col;
    return diff.str();
}

std::string dump(const TermScreen &ours, Oracle &oracle) {
    std::string out;
    Line line;
    for (int r = 0; r < ours.rows(); ++r) {
        ours.screenRow(r, line);
        out += "|";
        // Each cell gives one code point, with ~ for the second half of a wide character;
        // combining marks are left out.
        for (const Cell &c : line)
            appendUtf8(out, c.width == 0 ? U'~' : c.ch ? c.ch : U' ');
        out += "|  |";
        for (int c = 0; c < ours.cols(); ++c) {
            VTermScreenCell v;
            vterm_screen_get_cell(oracle.screen, VTermPos{r, c}, &v);
            appendUtf8(out, v.chars[0] == uint32_t(-1) ? U'~' : v.chars[0] ? char32_t(v.chars[0]) : U' ');
        }
        out += "|\n";
    }
    return out;
}

} // namespace qlt::test
