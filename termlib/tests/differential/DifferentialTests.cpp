// Differential tests: the same byte streams go to our screen model and to
// libvterm, and the cells (characters, widths, colours, attributes) and the
// cursor are compared. The streams are real program output (corpus/, captured
// by capture.py) and random escape sequences with resizes.
//
// Where libvterm 0.1.4 is wrong, the comparison knows it by name (see
// Divergence below); everything else must match exactly.
#include "TermScreen.h"

#include "CharWidth.h"

#include "../core/TermTestUtil.h"

#include <gtest/gtest.h>

#include <vterm.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

using namespace qlt;

namespace {

// Known places where libvterm 0.1.4 departs from xterm; the model follows xterm.
//  - EraseKeepsNoPen: libvterm gives erased and scrolled-in cells the pen's
//    attributes; xterm gives them only the background colour.
//  - Reflow: libvterm does not rewrap lines on a resize (compared only in the
//    alternate screen, where neither rewraps).
//  - Rep: libvterm's REP crashes or never returns in several states; the
//    random streams leave it out (the model's REP has its own tests).
//  - LineEditColumn: after IL and DL xterm puts the cursor at the left
//    margin; libvterm leaves its column (the random tokens add a CR).
//  - EditOutsideRegion: ICH, DCH and insert mode act on the cursor's line
//    wherever it is (xterm; only left and right margins limit them);
//    libvterm ignores them outside the top and bottom margins. The random
//    streams reset the margins before ICH and DCH and leave insert mode out.
//  - WideAtEdgeNoWrap: with autowrap off, libvterm still wraps (and
//    scrolls) for a wide character at the right edge; the random streams
//    keep autowrap on.
//  - HalfErasedWide: erasing one half of a wide character erases all of it;
//    libvterm leaves an empty two-column cell, compared as two blanks.
//  - CursorStopsAtMargins: CUU and CUD stop at the top and bottom margins
//    when they start inside them (DEC's manuals); libvterm goes on to the
//    screen's edge, so the random streams move the cursor by CUP and VPA.
//  - ResizeFillsWithPen: libvterm gives the cells a resize adds the pen's
//    background; they are blank here.
//  - NarrowOverWide: a narrow character written over the first half of a
//    wide one blanks the other half; libvterm keeps the cell two columns
//    wide, compared as the character and a blank.
//  - EraseKeepsPendingWrap: ED, EL, ECH, LF, IND and RI end a pending wrap (xterm);
//    libvterm keeps it, so the random tokens follow them with a CR.
//  - SavedOriginMode: DECSC and DECRC save and restore origin mode (DEC's
//    manuals, xterm); libvterm leaves it out, so the random streams do not
//    set origin mode.
//  - FauxMarks: libvterm keeps a combining mark that arrives with nothing
//    before it on the line as a cell of its own; the model drops it.

struct Oracle {
    VTerm *vt;
    VTermScreen *screen;
    Oracle(int rows, int cols) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        vterm_output_set_callback(
            vt, [](const char *, size_t, void *) {}, nullptr);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Oracle() { vterm_free(vt); }
    void write(std::string_view b) { vterm_input_write(vt, b.data(), b.size()); }
};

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

// The first difference between the two screens, or "" when they agree.
std::string compare(const TermScreen &ours, Oracle &oracle) {
    std::ostringstream diff;
    Line line;
    std::u32string marks;
    for (int r = 0; r < ours.rows(); ++r) {
        ours.screenRow(r, line);
        bool blankWide = false; // HalfErasedWide: the oracle's previous cell
        for (int c = 0; c < ours.cols(); ++c) {
            const Cell &cell = line[size_t(c)];
            VTermScreenCell v;
            vterm_screen_get_cell(oracle.screen, VTermPos{r, c}, &v);
            if (blankWide && v.chars[0] == uint32_t(-1)) {
                blankWide = false;
                if (cell.ch == 0 && cell.width == 1)
                    continue; // the other half of a wide cell the oracle kept (see below)
            }
            // NarrowOverWide: a narrow character in a cell the oracle keeps two wide.
            blankWide = v.width == 2 && (v.chars[0] == 0 || (v.chars[0] != uint32_t(-1) && charWidth(v.chars[0]) == 1));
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
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && v.chars[i]; ++i)
                theirs.push_back(v.chars[i]);
            std::u32string mine;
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
            if (cell.bg != oracleColor(v.bg, false)) {
                where() << "bg " << std::hex << cell.bg << " vs " << oracleColor(v.bg, false);
                return diff.str();
            }
            if (empty)
                continue;
            if (cell.fg != oracleColor(v.fg, true)) {
                where() << "fg " << std::hex << cell.fg << " vs " << oracleColor(v.fg, true);
                return diff.str();
            }
            if ((cell.attrs & ~kHasMarks) != oracleAttrs(v)) {
                where() << "attrs " << std::hex << cell.attrs << " vs " << oracleAttrs(v);
                return diff.str();
            }
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(oracle.vt), &pos);
    if (pos.row != ours.cursorRow() || std::min(pos.col, ours.cols() - 1) != ours.cursorCol())
        diff << "cursor " << ours.cursorRow() << "," << ours.cursorCol() << " vs " << pos.row << "," << pos.col;
    return diff.str();
}

// Both screens side by side, for failure messages.
std::string dump(const TermScreen &ours, Oracle &oracle) {
    std::string out;
    Line line;
    for (int r = 0; r < ours.rows(); ++r) {
        ours.screenRow(r, line);
        out += "|";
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

std::string readCorpus(const std::string &name) {
    std::ifstream in(std::string(QLT_CORPUS_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Differential, RealProgramOutput) {
    for (const char *name : {"ls-color", "git-log-graph", "vim", "top"}) {
        const std::string bytes = readCorpus(name);
        ASSERT_FALSE(bytes.empty()) << name;
        test::CaptureListener l;
        TermScreen ours(24, 80, 1000, l);
        Oracle oracle(24, 80);
        // Compared after every chunk of a pty-sized read, split where reads split.
        for (size_t at = 0; at < bytes.size(); at += 512) {
            const std::string_view chunk = std::string_view(bytes).substr(at, 512);
            ours.write(chunk);
            oracle.write(chunk);
            const std::string diff = compare(ours, oracle);
            ASSERT_EQ(diff, "") << name << " after byte " << at + chunk.size();
        }
    }
}

TEST(Differential, RandomSequencesWithResizes) {
    // Whole sequences in random order, in the alternate screen (Reflow), with
    // random resizes; no REP (Rep) and no wide characters (the three wide
    // character divergences above leave too little to compare; the corpus
    // holds wide characters as programs write them).
    const std::vector<std::string> tokens = {
        "\x1b[5;10r",
        "\x1b[2;3r",
        "\x1b[r",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\n\r",
        "\r",
        "\x08",
        "\x1b[50C",
        "\x1b[50D",
        "\x1b"
        "M\r",
        "\x1b"
        "D\r",
        "\x1b"
        "E",
        "\x1b[3L\r",
        "\x1b[3M\r",
        "\x1b[r\x1b[3@",
        "\x1b[r\x1b[3P",
        "\x1b[3S",
        "\x1b[3T",
        "\x1b[2X\r",
        "x",
        "hello ",
        "\x1b[20;40H",
        "\x1b[J\r",
        "\x1b[1J\r",
        "\x1b[K\r",
        "\x1b[1K\r",
        "\x1b[2K\r",
        "\x1b[4l",
        "\x1b[1;31m",
        "\x1b[0m",
        "\x1b[44m",
        "\x1b[38;5;200m",
        "\x1b[48;2;1;2;3m",
        "\x1b[1;4;7m",
        "\x1b[22;24;27m",
        "\x1b[3G",
        "\x1b[7d",
        "\x1b(0lqk\x1b(B",
        "\xc3\xa9",
        "\x1b[H",
        "\x1b[?25l",
        "\x1b[?25h",
    };
    std::mt19937 rng(23);
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1), len(1, 12), action(0, 99);
    for (int stream = 0; stream < 40; ++stream) {
        test::CaptureListener l;
        int rows = 12, cols = 40;
        TermScreen ours(rows, cols, 100, l);
        Oracle oracle(rows, cols);
        const std::string start = "\x1b[?1049h";
        ours.write(start);
        oracle.write(start);
        std::string history;
        for (int round = 0; round < 150; ++round) {
            // Compared after every token, so a failure names the token that diverged.
            for (size_t i = 0, n = len(rng); i < n; ++i) {
                const std::string &token = tokens[pick(rng)];
                history += token;
                ours.write(token);
                oracle.write(token);
                const std::string diff = compare(ours, oracle);
                if (!diff.empty())
                    if (const char *path = std::getenv("QLT_DIFF_HISTORY")) // to replay a failure by hand
                        std::ofstream(path, std::ios::binary) << history;
                ASSERT_EQ(diff, "") << "stream " << stream << " round " << round << "\n"
                                    << dump(ours, oracle) << history;
            }
            if (action(rng) < 8) {
                // Margins, pen and saved cursor back to a state every model
                // agrees on before the size changes (ResizeFillsWithPen).
                const std::string prelude = "\x1b[0m\x1b[r\x1b[H\x1b"
                                            "7";
                ours.write(prelude);
                oracle.write(prelude);
                rows = 10 + int(action(rng) % 13); // room for the margins the tokens set
                cols = 3 + int(action(rng) % 60);
                ours.resize(rows, cols);
                vterm_set_size(oracle.vt, rows, cols);
                history += "<resize " + std::to_string(rows) + "x" + std::to_string(cols) + ">";
            }
            const std::string diff = compare(ours, oracle);
            ASSERT_EQ(diff, "") << "stream " << stream << " round " << round << "\n" << history;
        }
    }
}
