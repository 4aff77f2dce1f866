#include "TermScreen.h"

#include "OscCommand.h"
#include "OscScanner.h"

#include "TermTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace termscreentests {

using namespace qlt;
using qlt::test::CaptureListener;
using qlt::test::lineText;
using qlt::test::screenText;

namespace {

// Row 0's cells up to the last one that shows something: each character
// (a blank for an empty cell), then in brackets, as SGR would give them, its
// bold, faint, underline (4:1 to 4:5), concealed and underline colour (58).
std::string rowLooks(const TermScreen &s) {
    Line line;
    s.screenRow(0, line);
    std::string out, shown;
    for (size_t i = 0; i < line.size(); ++i) {
        const Cell &c = line[i];
        if (c.width == 0)
            continue;
        std::string look;
        auto add = [&look](const std::string &v) { look += (look.empty() ? "" : ";") + v; };
        if (c.attrs & kBold)
            add("1");
        if (c.faint())
            add("2");
        if (c.attrs & kUnderline)
            add((c.attrs & kDoubleUnderline)                     ? "4:2"
                : c.underlineShape() == UnderlineShape::Straight ? "4:1"
                                                                 : "4:" + std::to_string(2 + int(c.underlineShape())));
        if (c.concealed())
            add("8");
        if (const int slot = c.underlineSlot()) {
            const uint32_t u = s.underlineColours().at(size_t(slot - 1));
            add(color::isIndexed(u) ? "58:5:" + std::to_string(u & 0xff)
                                    : "58:2:" + std::to_string((u >> 16) & 0xff) + ":" +
                                          std::to_string((u >> 8) & 0xff) + ":" + std::to_string(u & 0xff));
        }
        appendUtf8(out, c.ch ? c.ch : U' ');
        if (!look.empty())
            out += "[" + look + "]";
        if (c.ch || !look.empty())
            shown = out;
    }
    return shown;
}

} // namespace

TEST(TermScreen, TextColoursAndAttributes) {
    CaptureListener l;
    TermScreen s(4, 20, 100, l);
    s.write("ab\x1b[1;31mR\x1b[0;38;2;1;2;3mT\x1b[38;5;200;48;5;17mI\x1b[0;4;7;9;3mU\x1b[0m");
    Line line;
    s.screenRow(0, line);
    EXPECT_EQ(lineText(line), "abRTIU");
    EXPECT_EQ(line[0].fg, color::kDefault);
    EXPECT_EQ(line[0].bg, color::kDefault);
    EXPECT_EQ(line[2].fg, color::indexed(1));
    EXPECT_EQ(line[2].attrs & kBold, kBold);
    EXPECT_EQ(line[3].fg, color::rgb(1, 2, 3));
    EXPECT_EQ(line[4].fg, color::indexed(200));
    EXPECT_EQ(line[4].bg, color::indexed(17));
    EXPECT_EQ(line[5].attrs & (kUnderline | kReverse | kStrike | kItalic), kUnderline | kReverse | kStrike | kItalic);
}

// Coloured output (every form of extended colour, values out of range,
// other attributes, runs and lone characters, line ends) leaves the same
// cells whether it comes in one write or a byte at a time.
TEST(TermScreen, ColouredOutputLandsTheSameInAnyPieces) {
    std::mt19937 rng(11);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto colour = [&] {
        const std::string sel = pick(2) ? "38" : "48";
        auto value = [&] { return std::to_string(pick(10) ? pick(256) : pick(1200)); };
        if (pick(2))
            return sel + ";5;" + value();
        return sel + ";2;" + value() + ";" + value() + ";" + value();
    };
    std::string stream;
    while (stream.size() < 20000) {
        switch (pick(8)) {
        case 0: stream += "\x1b[0m"; break;
        case 1: stream += "\x1b[1;" + colour() + "m"; break;
        case 2: stream += "\r\n"; break;
        default: stream += "\x1b[" + colour() + (pick(2) ? ";" + colour() : "") + "m"; break;
        }
        stream += pick(4) ? std::string(1, char(0x21 + pick(0x5e))) : "run of text";
    }
    CaptureListener l1, l2;
    TermScreen whole(6, 40, 100, l1), bytes(6, 40, 100, l2);
    whole.write(stream);
    for (const char ch : stream)
        bytes.write(std::string_view(&ch, 1));
    for (int64_t a = whole.firstAbsolute(); a <= whole.lastAbsolute(); ++a) {
        Line x, y;
        ASSERT_TRUE(whole.lineAt(a, x));
        ASSERT_TRUE(bytes.lineAt(a, y));
        ASSERT_EQ(x, y) << "line " << a << ": " << lineText(x);
    }
    EXPECT_EQ(whole.cursorCol(), bytes.cursorCol());
}

// Text outside ASCII (wide CJK and emoji, accented letters, marks, invalid
// and truncated UTF-8, C1 controls in UTF-8) among cursor moves that split
// wide characters, right edges, margins, insert mode, autowrap off and
// double-width rows leaves the same cells whether it comes in one write (rows
// written a run at a time, sequences decoded whole) or a byte at a time
// (each character decoded and written on its own, by printChar).
TEST(TermScreen, WideAndAccentedTextLandsTheSameInAnyPieces) {
    std::mt19937 rng(23);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const std::vector<std::string> pieces = {
        "\xe4\xb8\xad",     // 中
        "\xe6\x96\x87",     // 文
        "\xf0\x9f\x98\x80", // 😀
        "\xc3\xa9",         // é
        "\xc5\xbf",         // ſ
        "\xcc\x81",         // a combining acute
        "\xe2\x80\x8b",     // zero width space
        "\xef\xbc\xa1",     // fullwidth A
        "x",
        "\xe4\xb8",         // truncated
        "\xed\xa0\x80",     // a surrogate
        "\xc0\xaf",         // overlong
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "\xc2\x85",         // NEL, a C1 control
        "\x80",             // a stray continuation byte
    };
    std::string stream;
    while (stream.size() < 30000) {
        switch (pick(24)) {
        case 0: stream += "\r\n"; break;
        case 1: stream += "\x1b[" + std::to_string(1 + pick(6)) + ";" + std::to_string(1 + pick(14)) + "H"; break;
        case 2: stream += pick(2) ? "\x1b[4h" : "\x1b[4l"; break;              // insert mode
        case 3: stream += pick(3) ? "\x1b[?7h" : "\x1b[?7l"; break;            // autowrap
        case 4: stream += pick(2) ? "\x1b[?69h\x1b[3;9s" : "\x1b[?69l"; break; // left and right margins
        case 5: stream += pick(2) ? "\x1b#6" : "\x1b#5"; break;                // double-width row
        case 6: stream += "\x1b[3" + std::to_string(pick(8)) + "m"; break;
        case 7: stream += pick(2) ? "\x1b(0" : "\x1b(B"; break; // DEC graphics in G0
        default: stream += pieces[size_t(pick(int(pieces.size())))]; break;
        }
    }
    CaptureListener l1, l2;
    TermScreen whole(6, 13, 100, l1), bytes(6, 13, 100, l2);
    whole.write(stream);
    for (const char ch : stream)
        bytes.write(std::string_view(&ch, 1));
    for (int64_t a = whole.firstAbsolute(); a <= whole.lastAbsolute(); ++a) {
        Line x, y;
        ASSERT_TRUE(whole.lineAt(a, x));
        ASSERT_TRUE(bytes.lineAt(a, y));
        ASSERT_EQ(x, y) << "line " << a << ": " << lineText(x);
    }
    EXPECT_EQ(whole.cursorRow(), bytes.cursorRow());
    EXPECT_EQ(whole.cursorCol(), bytes.cursorCol());
}

TEST(TermScreen, WideCharactersTakeTwoCells) {
    CaptureListener l;
    TermScreen s(2, 10, 100, l);
    s.write("a\x1b[44m\xe4\xb8\xad\x1b[0m"
            "b"); // a 中 b, the wide one on blue
    Line line;
    s.screenRow(0, line);
    EXPECT_EQ(line[1].ch, U'中');
    EXPECT_EQ(line[1].width, 2);
    EXPECT_EQ(line[2].width, 0);
    EXPECT_EQ(line[2].bg, color::indexed(4)); // the covered half carries the character's colours
    EXPECT_EQ(line[3].ch, U'b');
    EXPECT_EQ(s.cursorCol(), 4);
}

TEST(TermScreen, DoubleSizeRowsUseHalfTheColumns) {
    struct Case {
        const char *name;
        std::string input;
        std::string text;  // the screen's text afterwards
        std::string sizes; // each row's size
        int row, col;      // the cursor
    };
    const Case cases[] = {
        {"text wraps at the half", "\x1b#6abcdefg", "abcde\nfg", "100", 1, 2},
        {"movements stop at the half", "\x1b#6\x1b[20Cx\x1b[2;9Hy", "    x\n        y", "100", 1, 9},
        {"the size set with the cursor beyond the half", "\x1b[1;8H\x1b#3", "", "200", 0, 4},
        {"moving onto a double row beyond its half wraps the text", "\x1b[2;1H\x1b#4\x1b[1;8Hab\nc", "       ab\n\nc",
         "030", 2, 1},
        {"without autowrap it stays at the half", "\x1b#6\x1b[?7l\n\x1b[A\x1b[9Cxyz", "    z", "100", 0, 4},
        {"sizes scroll with their rows", "\x1b#6a\r\n\x1b#3b\r\n\x1b#4b\r\nc", "b\nb\nc", "230", 2, 1},
        {"erasing whole rows ends their sizes", "\x1b#6\n\x1b#6\n\x1b#6\x1b[2;1H\x1b[J", "", "110", 1, 0},
        {"erasing the display", "\x1b#6\n\x1b#6\x1b[2J", "", "000", 1, 0},
        {"single width again", "\x1b#6\x1b#5\x1b[20Cx", "         x", "000", 0, 9},
        {"no sizes under left and right margins", "\x1b[?69h\x1b#6", "", "000", 0, 0},
        {"alignment pattern", "\x1b#6\x1b#8", "EEEEEEEEEE\nEEEEEEEEEE\nEEEEEEEEEE", "000", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureListener l;
        TermScreen s(3, 10, 100, l);
        s.write(c.input);
        std::string sizes;
        Line line;
        for (int r = 0; r < s.rows(); ++r) {
            s.screenRow(r, line);
            sizes.push_back(char('0' + line.lineSize));
        }
        EXPECT_EQ(screenText(s), c.text);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(s.cursorRow(), c.row);
        EXPECT_EQ(s.cursorCol(), c.col);
    }
}

TEST(TermScreen, ColumnModeSwitchesBetween132AndTheHostsWidth) {
    struct Listener : CaptureListener {
        int switches = 0;
        void onColumnsChanged() override { ++switches; }
    } l;
    TermScreen s(5, 80, 100, l);
    s.write("text\x1b[3;5r\x1b[4;7H\x1b[?3h");
    EXPECT_EQ(s.cols(), 132);
    EXPECT_EQ(l.switches, 1);
    EXPECT_EQ(screenText(s), ""); // cleared, margins reset, cursor home
    EXPECT_EQ(s.cursorRow(), 0);
    EXPECT_EQ(s.cursorCol(), 0);
    s.write("\x1b[200C");
    EXPECT_EQ(s.cursorCol(), 131);
    s.write("\x1b[?3$p");
    EXPECT_EQ(l.output, "\x1b[?3;1$y");
    // The host's resizes change the rows and keep the 132 columns until the mode ends.
    s.resize(6, 100);
    EXPECT_EQ(s.rows(), 6);
    EXPECT_EQ(s.cols(), 132);
    s.write("\x1b[?3h"); // set again: cleared, no switch
    EXPECT_EQ(l.switches, 1);
    s.write("x\x1b[?3l");
    EXPECT_EQ(s.cols(), 100);
    EXPECT_EQ(screenText(s), "");
    EXPECT_EQ(l.switches, 2);
    s.write("\x1b[?3l"); // reset again at the host's width
    EXPECT_EQ(l.switches, 2);
    s.write("\x1b[?3h\x1b"
            "c"); // a full reset ends the mode
    EXPECT_EQ(s.cols(), 100);
    EXPECT_EQ(l.switches, 4);
}

TEST(TermScreen, TinyScreensKeepTwoColumns) {
    // A wide character needs two columns.
    CaptureListener l;
    TermScreen s(5, 1, 100, l);
    EXPECT_EQ(s.cols(), 2);
    s.write("\xe4\xb8\xad\xe4\xb8\xad");
    s.resize(1, 1);
    EXPECT_EQ(s.rows(), 2);
    EXPECT_EQ(s.cols(), 2);
    s.write("\xe4\xb8\xad");
    Line line;
    s.screenRow(s.cursorRow(), line);
    EXPECT_EQ(line[0].ch, U'中');
}

TEST(TermScreen, ScrollbackIsCappedAndNumbered) {
    CaptureListener l;
    TermScreen s(3, 10, 5, l);
    for (int i = 1; i <= 20; ++i)
        s.write(std::to_string(i) + (i < 20 ? "\r\n" : ""));
    // 20 lines on a 3-row screen: 17 scrolled off, the newest 5 of them kept.
    EXPECT_EQ(screenText(s), "18\n19\n20");
    EXPECT_EQ(s.scrollback().size(), 5u);
    EXPECT_EQ(s.firstAbsolute(), 12);
    Line line;
    ASSERT_TRUE(s.lineAt(12, line));
    EXPECT_EQ(lineText(line), "13");
    ASSERT_TRUE(s.lineAt(s.screenTopAbsolute(), line));
    EXPECT_EQ(lineText(line), "18");
    EXPECT_FALSE(s.lineAt(11, line));
}

// Rows leave the screen with everything that is content (coloured blanks,
// marks, the wrap flag), and the row that comes back at the bottom is blank
// under the pen of the moment, whatever the row held before.
TEST(TermScreen, ScrolledRowsKeepTheirContentAndComeBackBlank) {
    struct Case {
        const char *penAtScroll;
        uint32_t blankBg;
    };
    for (const Case &c : {Case{"\x1b[0m", color::kDefault}, Case{"\x1b[42m", color::indexed(2)}}) {
        SCOPED_TRACE(c.penAtScroll);
        CaptureListener l;
        TermScreen s(2, 12, 100, l);
        // Row 0: text, a mark and a red tail; row 1: long text that wraps.
        s.write("ab\xcc\x81\x1b[41m\x1b[K\x1b[0m\r\n0123456789abcd");
        s.write(c.penAtScroll);
        s.write("\r\n\r\n");
        Line line;
        ASSERT_TRUE(s.lineAt(0, line));
        EXPECT_EQ(lineText(line), "ab\xcc\x81");
        ASSERT_EQ(line.size(), 12u);
        EXPECT_EQ(line[1].ch, U'b');
        EXPECT_EQ(line.marks.size(), 1u);
        EXPECT_EQ(line[2].bg, color::indexed(1));
        EXPECT_EQ(line[11].bg, color::indexed(1));
        ASSERT_TRUE(s.lineAt(1, line));
        EXPECT_EQ(lineText(line), "0123456789ab");
        EXPECT_EQ(line.wrapped, 1);
        // "cd" went onto the row that held the red tail.
        ASSERT_TRUE(s.lineAt(2, line));
        EXPECT_EQ(lineText(line), "cd");
        EXPECT_EQ(line[11].bg, color::kDefault);
        // The screen: "cd" then two rows blanked by the scroll.
        EXPECT_EQ(s.screenTopAbsolute(), 3);
        for (int r = 0; r < 2; ++r) {
            s.screenRow(r, line);
            for (size_t i = 0; i < line.size(); ++i) {
                ASSERT_EQ(line[i].ch, 0u) << "row " << r << " col " << i;
                ASSERT_EQ(line[i].bg, c.blankBg) << "row " << r << " col " << i;
            }
            EXPECT_TRUE(line.marks.empty());
            EXPECT_EQ(line.wrapped, 0);
        }
    }
}

TEST(TermScreen, ViewportScrollsAndStaysOnItsLines) {
    CaptureListener l;
    TermScreen s(3, 10, 100, l);
    for (int i = 1; i <= 10; ++i)
        s.write(std::to_string(i) + "\r\n"); // "11" row empty at the bottom
    Line line;
    s.scrollViewport(2);
    EXPECT_EQ(s.viewOffset(), 2);
    s.viewRow(0, line);
    EXPECT_EQ(lineText(line), "7");
    s.write("more\r\n"); // new output does not move what the user reads
    s.viewRow(0, line);
    EXPECT_EQ(lineText(line), "7");
    s.scrollViewport(1000);
    s.viewRow(0, line);
    EXPECT_EQ(lineText(line), "1");
    s.scrollToBottom();
    EXPECT_EQ(s.viewOffset(), 0);
    s.viewRow(1, line);
    EXPECT_EQ(lineText(line), "more");
}

TEST(TermScreen, OnlyChangedRowsAreDirty) {
    CaptureListener l;
    TermScreen s(5, 10, 100, l);
    std::vector<uint8_t> dirty;
    s.takeDirty(dirty);
    EXPECT_FALSE(s.hasDirty());
    s.write("\x1b[3;1Hx"); // row 2 written, cursor moved from row 0
    ASSERT_TRUE(s.hasDirty());
    s.takeDirty(dirty);
    EXPECT_EQ(dirty, (std::vector<uint8_t>{1, 0, 1, 0, 0}));
    s.takeDirty(dirty);
    EXPECT_EQ(dirty, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

// Scrolls dirty every row they move and no other; what one take reports is
// gone by the next. Each case writes `before`, takes, writes `action`.
TEST(TermScreen, ScrollsDirtyTheRowsTheyMove) {
    struct Case {
        const char *name;
        std::string before, action;
        int scrollBack; // viewport lines towards older ones before `action`
        std::vector<uint8_t> dirty;
    };
    const std::vector<Case> cases = {
        {"line feed at the bottom", "\x1b[5;1H", "x\r\ny", 0, {1, 1, 1, 1, 1}},
        {"one row (and the cursor's) after a full scroll", "\x1b[5;1H\r\n", "\x1b[2;1Hx", 0, {0, 1, 0, 0, 1}},
        {"scroll region", "\x1b[2;4r\x1b[4;1H", "\n", 0, {0, 1, 1, 1, 0}},
        {"region at the top", "\x1b[1;3r\x1b[3;1H", "\n", 0, {1, 1, 1, 0, 0}},
        {"output while scrolled back", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", "\r\n8", 2, {1, 1, 1, 1, 1}},
        {"alternate screen", "\x1b[?1049h\x1b[5;1H", "\n", 0, {1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureListener l;
        TermScreen s(5, 10, 100, l);
        std::vector<uint8_t> dirty;
        s.write(c.before);
        if (c.scrollBack)
            s.scrollViewport(c.scrollBack);
        s.takeDirty(dirty);
        s.write(c.action);
        s.takeDirty(dirty);
        EXPECT_EQ(dirty, c.dirty);
        s.takeDirty(dirty);
        EXPECT_EQ(dirty, std::vector<uint8_t>(5, 0));
    }
}

TEST(TermScreen, ResizeKeepsLinesThroughScrollback) {
    CaptureListener l;
    TermScreen s(4, 10, 100, l);
    s.write("1\r\n2\r\n3\r\n4");
    s.resize(2, 10);
    EXPECT_EQ(screenText(s), "3\n4");
    s.resize(4, 10);
    EXPECT_EQ(screenText(s), "1\n2\n3\n4");
}

TEST(TermScreen, SavedCursorIsClampedWhenTheScreenShrinks) {
    for (const bool altScreen : {false, true}) {
        CaptureListener l;
        TermScreen s(24, 80, 100, l);
        // Save at row 21 col 70 with a red pen (DECSC, or entering the alternate
        // screen), then move to row 3 col 4 with a bold pen.
        s.write(altScreen ? "\x1b[21;70H\x1b[31m\x1b[?1049h\x1b[0;1;4m\x1b[3;4H"
                          : "\x1b[21;70H\x1b[31m\x1b"
                            "7\x1b[0;1;4m\x1b[3;4H");
        s.resize(10, 40);
        EXPECT_EQ(s.cursorRow(), 2);
        EXPECT_EQ(s.cursorCol(), 3);
        s.write("x"); // the current pen survived the resize
        Line line;
        s.screenRow(2, line);
        EXPECT_EQ(line[3].ch, U'x');
        EXPECT_EQ(line[3].attrs & (kBold | kUnderline), kBold | kUnderline);
        EXPECT_EQ(line[3].fg, color::kDefault);
        s.write(altScreen ? "\x1b[?1049l"
                          : "\x1b"
                            "8"); // restore: clamped into the screen
        EXPECT_EQ(s.cursorRow(), 9) << altScreen;
        EXPECT_EQ(s.cursorCol(), 39) << altScreen;
        s.write("y"); // with the saved pen
        s.screenRow(9, line);
        EXPECT_EQ(line[39].ch, U'y') << altScreen;
        EXPECT_EQ(line[39].fg, color::indexed(1)) << altScreen;
        EXPECT_EQ(line[39].attrs & kBold, 0) << altScreen;
    }
}

TEST(TermScreen, ShrinkKeepsTheCursorLineWhateverTheSavedCursor) {
    CaptureListener l;
    TermScreen s(24, 80, 100, l);
    // A cursor saved at the top (say by an earlier full-screen program), then a
    // shell prompt on the bottom row; an escape sequence is left unfinished.
    s.write("\x1b[1;1H\x1b"
            "7");
    for (int i = 0; i < 23; ++i)
        s.write("line\r\n");
    s.write("prompt$ \x1b[");
    s.resize(10, 80);
    Line line;
    s.screenRow(9, line);
    EXPECT_EQ(test::lineText(line), "prompt$");
    EXPECT_EQ(s.cursorRow(), 9);
    EXPECT_EQ(s.cursorCol(), 8);
    s.write("\x1b"
            "8"); // the saved cursor moved up with the content, clamped at the top
    EXPECT_EQ(s.cursorRow(), 0);
    EXPECT_EQ(s.cursorCol(), 0);
}

TEST(TermScreen, LinesReflowWhenTheWidthChanges) {
    CaptureListener l;
    TermScreen s(3, 10, 100, l);
    // A 14-character line wraps onto a second row; 中 sits in the last two
    // columns of another line; both then scroll into the scrollback.
    s.write("abcdefghijklmn\r\n\x1b[9G\xe4\xb8\xad\r\n\r\n\r\n\r\n");
    ASSERT_EQ(s.scrollback().size(), 4u);
    s.resize(8, 9); // taller (lines come back) and narrower (中 no longer fits)
    EXPECT_EQ(screenText(s), "abcdefghi\njklmn\n\n\xe4\xb8\xad");
    EXPECT_EQ(s.scrollback().size(), 0u);
    EXPECT_EQ(s.cursorRow(), 7);
    s.resize(8, 20); // wider: the wrapped line is one again
    EXPECT_EQ(screenText(s), "abcdefghijklmn\n        \xe4\xb8\xad");
    EXPECT_EQ(s.cursorRow(), 5);
    s.write("\x1b[1;1Hxyz");
    Line line;
    s.screenRow(0, line);
    EXPECT_EQ(test::lineText(line), "xyzdefghijklmn");
}

TEST(TermScreen, CombiningMarksStayWithTheirCell) {
    CaptureListener l;
    TermScreen s(3, 6, 100, l);
    // e + acute, a wide character with a mark, a mark at the line start (dropped),
    // and a mark after a character in the pending-wrap column.
    s.write("e\xcc\x81\xe4\xb8\xad\xcc\x88x\r\n\xcc\x81\x1b[3;6Hq\xcc\xa3");
    EXPECT_EQ(screenText(s), "e\xcc\x81\xe4\xb8\xad\xcc\x88x\n\n     q\xcc\xa3");
    // Overwriting a cell drops its marks; inserting cells moves them along.
    s.write("\x1b[1;1H\x1b[2@");
    EXPECT_EQ(screenText(s).substr(0, 6), "  e\xcc\x81\xe4");
    s.write("\x1b[1;3Hf");
    Line line;
    s.screenRow(0, line);
    EXPECT_EQ(test::lineText(line), "  f\xe4\xb8\xad\xcc\x88x");
}

TEST(TermScreen, ModesAndReplies) {
    CaptureListener l;
    TermScreen s(4, 10, 100, l);
    EXPECT_FALSE(s.bracketedPaste());
    s.write("\x1b[?2004h\x1b[?1000h\x1b[?1049h\x1b[6 q\a");
    EXPECT_TRUE(s.bracketedPaste());
    EXPECT_NE(s.mouseMode(), 0);
    EXPECT_TRUE(s.altScreen());
    EXPECT_EQ(s.cursorShape(), CursorShape::Bar);
    EXPECT_EQ(l.bells, 1);
    EXPECT_TRUE(l.output.empty());
    struct Reply {
        const char *query, *answer;
    };
    const Reply replies[] = {
        {"\x1b[2;3H\x1b[6n", "\x1b[2;3R"},         // cursor position report
        {"\x1b[5n", "\x1b[0n"},                    // status
        {"\x1b[?2004$p", "\x1b[?2004;1$y"},        // DECRQM, set
        {"\x1b[?1$p", "\x1b[?1;2$y"},              // reset
        {"\x1b[?4711$p", "\x1b[?4711;0$y"},        // unknown
        {"\x1b[2;4r\x1b[?6h\x1b[6n", "\x1b[1;1R"}, // origin mode counts from the margin
    };
    for (const Reply &r : replies) {
        l.output.clear();
        s.write(r.query);
        EXPECT_EQ(l.output, r.answer) << r.query;
    }
}

TEST(TermScreen, RepeatIsSafe) {
    CaptureListener l;
    TermScreen s(4, 10, 100, l);
    // Nothing to repeat yet; an escape inside a CSI; a C1 byte after ESC.
    for (const char *input : {"\x1b[3b", "\x1b[\x1b[5b1b", "\x1b\x94[3b"}) {
        s.write("\x1b[H\x1b[2J");
        s.write(input);
    }
    EXPECT_EQ(screenText(s), "\xef\xbf\xbd[3b");             // the stray byte shows as a replacement
    s.write("\x1b[H\x1b[2Jx\x1b[3C\xcc\x81\x1b[3b\r\x1b[K"); // nor from a lone combining mark
    EXPECT_EQ(screenText(s), "");
    s.write("ab\x1b[3b");
    EXPECT_EQ(screenText(s), "abbbb");
    // A wide character repeated from the last columns wraps.
    s.write("\x1b[2;9H\xe4\xb8\xad\x1b[1b");
    EXPECT_EQ(screenText(s), "abbbb\n        \xe4\xb8\xad\n\xe4\xb8\xad");
    // A huge count is capped to a screenful.
    s.write("\x1b[H\x1b[2Jx\x1b[2000000000b");
    EXPECT_EQ(screenText(s).substr(0, 10), "xxxxxxxxxx");
}

TEST(TermScreen, RandomInputKeepsTheModelConsistent) {
    // Bytes biased towards escape syntax, fed in random slices through the OSC
    // scanner, with resizes and viewport scrolls in between.
    struct Feed : TermScreen::Listener, OscScanner::Sink {
        TermScreen *screen = nullptr;
        int oscs = 0;
        void onTerminalOutput(std::string_view) override {}
        void onBell() override {}
        void passThrough(std::string_view b) override { screen->write(b); }
        void osc(std::string_view payload, OscScanner::Terminator) override {
            parseOsc(payload, "box");
            ++oscs;
        }
    } feed;
    TermScreen s(10, 30, 50, feed);
    feed.screen = &s;
    OscScanner scanner(4096);
    std::mt19937 rng(7);
    const std::string alphabet =
        "\x1b\x1b\x1b\x1b[[]]\x07\\;;0123456789?mHJKLMPXZ@`abcdefghlnrsuABCDEFGST SPq##$!\"'()*+=<>\r\n\t\x08\x0b"
        "\x0c\x0e\x0f\xe4\xb8\xad\xc3\xa9\x18\x9b\x90\x9d"
        "xyz";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), slice(1, 64), action(0, 99);
    std::string chunk;
    Line line;
    for (int round = 0; round < 20000; ++round) {
        chunk.clear();
        for (size_t i = 0, n = slice(rng); i < n; ++i)
            chunk.push_back(alphabet[pick(rng)]);
        scanner.feed(chunk, feed);
        const size_t a = action(rng);
        if (a == 0)
            s.resize(1 + int(action(rng) % 20), 1 + int(action(rng) % 60));
        else if (a == 1)
            s.scrollViewport(int(action(rng)) - 50);
        ASSERT_GE(s.cursorRow(), 0) << "round " << round;
        ASSERT_LT(s.cursorRow(), s.rows()) << "round " << round;
        ASSERT_LT(s.cursorCol(), s.cols()) << "round " << round;
        ASSERT_LE(size_t(s.viewOffset()), s.scrollback().size());
        ASSERT_LE(s.scrollback().size(), 50u);
        for (int r = 0; r < s.rows(); ++r) {
            s.viewRow(r, line);
            ASSERT_LE(line.size(), size_t(std::max(s.cols(), 60)));
        }
    }
    EXPECT_GT(feed.oscs, 0);
}

TEST(TermScreen, RandomSequencesAndResizesKeepTheGridSound) {
    // Whole escape sequences that reach the weak spots of screen models
    // (margins, origin mode, saved cursors, alternate screens, wide and
    // combining characters, REP), in random order with random resizes.
    const std::vector<std::string> tokens = {"\x1b[?1049h",
                                             "\x1b[?1049l",
                                             "\x1b"
                                             "7",
                                             "\x1b"
                                             "8",
                                             "\x1b[5;10r",
                                             "\x1b[2;3r",
                                             "\x1b[r",
                                             "\x1b[?6h",
                                             "\x1b[?6l",
                                             "\x1b[?69h",
                                             "\x1b[?69l",
                                             "\x1b[2;5s",
                                             "\x1b[4;30s",
                                             "\x1b#6",
                                             "\x1b#3",
                                             "\x1b#8",
                                             "\xe4\xb8\xad",
                                             "\t",
                                             "\n",
                                             "\r",
                                             "\x1b[10A",
                                             "\x1b[50C",
                                             "\x1b[50D",
                                             "\x1b"
                                             "M",
                                             "\x1b"
                                             "D",
                                             "\x1b[3L",
                                             "\x1b[3M",
                                             "\x1b[3@",
                                             "\x1b[3P",
                                             "\x1b[3S",
                                             "\x1b[3T",
                                             "x",
                                             "\x1b[?1047h",
                                             "\x1b[?1048h",
                                             "\x1b[?1048l",
                                             "\x1b[?1047l",
                                             "\x1b[20;40H",
                                             "\x1b[J",
                                             "\x1b[K",
                                             "\x1b[?7l",
                                             "\x1b[?7h",
                                             "\x1b[4h",
                                             "\x1b[4l",
                                             "\x1b[s",
                                             "\x1b[u",
                                             "\x1b[3b",
                                             "\x1b[I",
                                             "\x1b[Z",
                                             "\x1b"
                                             "c",
                                             "\x1b[!p",
                                             "\xc3\xa9\xcc\x81",
                                             "\xcc\x81",
                                             "\x1b[1;31m",
                                             "\x1b[0m"};
    CaptureListener l;
    TermScreen s(10, 30, 50, l);
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1), len(1, 20), action(0, 99);
    Line line;
    for (int round = 0; round < 8000; ++round) {
        std::string chunk;
        for (size_t i = 0, n = len(rng); i < n; ++i)
            chunk += tokens[pick(rng)];
        s.write(chunk);
        ASSERT_GE(s.cursorRow(), 0) << "round " << round;
        ASSERT_LT(s.cursorRow(), s.rows()) << "round " << round;
        ASSERT_LT(s.cursorCol(), s.cols()) << "round " << round;
        if (action(rng) < 5)
            s.resize(1 + int(action(rng) % 30), 1 + int(action(rng) % 60));
        for (int r = 0; r < s.rows(); ++r) {
            s.viewRow(r, line);
            ASSERT_EQ(line.size(), size_t(s.cols())) << "round " << round;
            for (size_t c = 0; c < line.size(); ++c) // every wide character has its other half
                ASSERT_EQ(line[c].width == 2, c + 1 < line.size() && line[c + 1].width == 0)
                    << "round " << round << " row " << r << " col " << c;
        }
    }
}

// A character that arrives alone between two sequences (as in coloured
// output) lands exactly as it does inside a run: over either half of a wide
// character, over a cell with combining marks, at the right edge, in insert
// mode, under a graphics charset, on a double-width row, within left and
// right margins; whether each sequence and character comes in a write of its
// own or all of them in one.
TEST(TermScreen, LoneCharactersLandAsInRuns) {
    struct Case {
        const char *name;
        std::string setup; // written first, the same for both screens
        std::string text;  // then written in one run, or one character per SGR
    };
    const Case cases[] = {
        {"over the first half of a wide character", "\xe4\xb8\xad\xe4\xb8\xad\x1b[1G", "ab"},
        {"over the second half of a wide character", "\xe4\xb8\xad\xe4\xb8\xad\x1b[2G", "ab"},
        {"over a cell with a combining mark", "e\xcc\x81x\x1b[1G", "ab"},
        {"up to and past the right edge", "\x1b[7G", "abcdef"},
        {"in insert mode", "0123456789\x1b[3G\x1b[4h", "ab"},
        {"without autowrap", "\x1b[?7l\x1b[8G", "abcdef"},
        {"under the graphics charset", "\x1b(0", "lqqk"},
        {"on a double-width row", "\x1b#6\x1b[3G", "abcdef"},
        {"within left and right margins", "\x1b[?69h\x1b[3;6s\x1b[4G", "abcdef"},
    };
    for (const Case &c : cases) {
        for (const bool oneWrite : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneWrite ? ", in one write" : ", a write each"));
            CaptureListener l1, l2;
            TermScreen run(3, 10, 10, l1), lone(3, 10, 10, l2);
            run.write(c.setup);
            lone.write(c.setup);
            run.write(c.text);
            std::string all;
            for (char ch : c.text) {
                if (oneWrite)
                    all += std::string("\x1b[0m") + ch;
                else
                    lone.write(std::string("\x1b[0m") + ch);
            }
            for (int k = 0; k < 12; ++k) // enough after the last character for sequences to be read whole
                all += "\x1b[0m";
            lone.write(all);
            Line a, b;
            for (int r = 0; r < 3; ++r) {
                run.screenRow(r, a);
                lone.screenRow(r, b);
                EXPECT_EQ(a, b) << "row " << r << ": " << lineText(a) << " vs " << lineText(b);
                EXPECT_EQ(a.marks, b.marks) << "row " << r;
            }
            EXPECT_EQ(run.cursorRow(), lone.cursorRow());
            EXPECT_EQ(run.cursorCol(), lone.cursorCol());
        }
    }
}

// Where a pending wrap ends and where the right margin stops text and the
// cursor, as xterm does; each input written whole and a byte at a time.
TEST(TermScreen, PendingWrapAndRightMarginFollowXterm) {
    struct Case {
        const char *name;
        std::string input;
        std::string text; // the screen's text afterwards
        int row, col;     // the cursor
    };
    const std::string full(20, 'x');
    const std::string margins = "\x1b[?69h\x1b[5;10s"; // DECLRMM, columns 5-10
    const Case cases[] = {
        {"ICH ends a pending wrap", full + "\x1b[@Z", std::string(19, 'x') + "Z", 0, 19},
        {"DCH ends a pending wrap", full + "\x1b[PZ", std::string(19, 'x') + "Z", 0, 19},
        {"HT keeps a pending wrap", full + "\tZ", full + "\nZ", 1, 1},
        {"CHT keeps a pending wrap", full + "\x1b[2IZ", full + "\nZ", 1, 1},
        {"a run from left of the left margin wraps at the right margin", margins + "0123456789ABCDEF",
         "0123456789\n    ABCDEF", 1, 9},
        {"CUF from left of the left margin stops at the right margin", margins + "\x1b[1;1H\x1b[50CX", "         X", 0,
         9},
        {"CUF from beyond the right margin goes to the screen's edge", margins + "\x1b[1;12H\x1b[50CX",
         std::string(19, ' ') + "X", 0, 19},
        {"ICH and DCH inside the margins", "abcdefghijklmnopqrst" + margins + "\x1b[1;6H\x1b[2@\x1b[1;9H\x1b[P",
         "abcde  fh klmnopqrst", 0, 8},
        {"ICH and DCH outside the margins change nothing",
         "abcdefghijklmnopqrst" + margins + "\x1b[1;2H\x1b[2@\x1b[2P\x1b[1;12H\x1b[2@\x1b[2P", "abcdefghijklmnopqrst",
         0, 11},
    };
    for (const Case &c : cases) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (whole ? ", whole" : ", byte by byte"));
            CaptureListener l;
            TermScreen s(3, 20, 100, l);
            if (whole)
                s.write(c.input);
            else
                for (const char ch : c.input)
                    s.write(std::string_view(&ch, 1));
            EXPECT_EQ(screenText(s), c.text);
            EXPECT_EQ(s.cursorRow(), c.row);
            EXPECT_EQ(s.cursorCol(), c.col);
        }
    }
}

// Random streams of text runs, lone characters, wide characters and marks
// under left and right margins, tab stops, cursor movements, editing,
// protected cells and modes leave the same screen, scrollback and cursor
// whether they are read whole, in random pieces or a byte at a time.
TEST(TermScreen, StreamsLandTheSameInAnyPieces) {
    const std::vector<std::string> tokens = {
        "\x1b[?69h",
        "\x1b[?69l",
        "\x1b[5;10s",
        "\x1b[2;15s",
        "\x1b[12;18s",
        "\x1b[s",
        "\x1b[2;4r",
        "\x1b[r",
        "\x1bH",
        "\x1b[g",
        "\x1b[3g",
        "\t",
        "\x1b[2I",
        "\x1b[Z",
        "\x1b[1;1H",
        "\x1b[2;12H",
        "\x1b[3;4H",
        "\x1b[7G",
        "\x1b[50C",
        "\x1b[3C",
        "\x1b[50D",
        "\x1b[2@",
        "\x1b[P",
        "\x1b[2X",
        "\x1b[K",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[3b",
        "\x1b[1\"q",
        "\x1b[0\"q",
        "\x1bV",
        "\x1bW",
        "\x1b[?J",
        "\x1b[?1K",
        "\x1b[J",
        "\x1bP$qm\x1b\\",
        "\x1b"
        "E",
        "\r\n",
        "\r",
        "\n",
        "\x08",
        "\x1b[31m",
        "\x1b[0m",
        "\x1b[38;5;100m",
        "\xe4\xb8\xad",
        "\xcc\x81",
        "x",
        "Z",
        "0123456789ABCDEF",
        "ab",
        "a run of text longer than the screen is wide",
    };
    std::mt19937 rng(5);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    for (int stream = 0; stream < 800; ++stream) {
        std::string bytes;
        for (size_t i = 0, n = 10 + pick(60); i < n; ++i) {
            bytes += tokens[pick(tokens.size())];
            if (pick(3) == 0) // text between sequences, lone or in runs
                bytes += std::string(1 + pick(25), char('a' + pick(26)));
        }
        CaptureListener l1, l2, l3;
        TermScreen whole(6, 20, 100, l1), pieces(6, 20, 100, l2), single(6, 20, 100, l3);
        whole.write(bytes);
        for (size_t at = 0; at < bytes.size();) {
            const size_t len = std::min(bytes.size() - at, 1 + pick(40));
            pieces.write(std::string_view(bytes).substr(at, len));
            at += len;
        }
        for (const char ch : bytes)
            single.write(std::string_view(&ch, 1));
        SCOPED_TRACE("stream " + std::to_string(stream));
        for (const TermScreen *other : {&pieces, &single}) {
            ASSERT_EQ(other->firstAbsolute(), whole.firstAbsolute());
            ASSERT_EQ(other->lastAbsolute(), whole.lastAbsolute());
            for (int64_t a = whole.firstAbsolute(); a <= whole.lastAbsolute(); ++a) {
                Line x, y;
                ASSERT_TRUE(whole.lineAt(a, x));
                ASSERT_TRUE(other->lineAt(a, y));
                ASSERT_TRUE(x == y) << (other == &pieces ? "in pieces" : "byte by byte") << ", line " << a << ": "
                                    << lineText(x) << " vs " << lineText(y);
                ASSERT_EQ(x.marks, y.marks) << "line " << a;
                ASSERT_EQ(x.wrapped, y.wrapped) << "line " << a;
            }
            ASSERT_EQ(other->cursorRow(), whole.cursorRow());
            ASSERT_EQ(other->cursorCol(), whole.cursorCol());
        }
    }
}

// What a conformance run against xterm found and the sequences programs send
// today: each input on a screen of its own, written whole, in pieces and a
// byte at a time through the OSC scanner as a surface feeds it, with the
// screen's text, the cursor, the bytes answered to the child (byte for byte
// as xterm answers) and the titles taken back from the title stack.
TEST(TermScreen, ControlsAndReportsFollowXterm) {
    struct Feed : CaptureListener, OscScanner::Sink {
        TermScreen *screen = nullptr;
        OscScanner scanner;
        std::string titles; // restored titles, each followed by '|'
        void passThrough(std::string_view bytes) override { screen->write(bytes); }
        void osc(std::string_view payload, OscScanner::Terminator t) override { // as the surface does
            screen->controlString();
            const OscCommand command = parseOsc(payload, "box");
            if (auto *colours = std::get_if<OscColours>(&command))
                screen->applyColours(*colours, t == OscScanner::Terminator::Bell ? "\x07" : "\x1b\\");
            else if (auto *title = std::get_if<OscTitle>(&command))
                screen->setTitle(title->title);
        }
        void onTitleRestored(const std::string &title) override { titles += title + "|"; }
        bool cellPixels(int &width, int &height) const override {
            width = 9;
            height = 18;
            return true;
        }
    };
    struct Case {
        const char *name;
        std::string input;
        std::string text; // the screen's text afterwards
        int row, col;     // the cursor
        std::string answer;
        std::string titles = {};
        std::string looks = {}; // rowLooks() afterwards, when given
    };
    const std::string abcd = "\x1b[1;9Habcd"; // without autowrap "ad" at the end of row 1
    const std::string protectedCD = "ab\x1b[1\"qCD\x1b[0\"qef";
    const std::string guardedCD = "ab\x1bVCD\x1bWef";
    auto dcs = [](const std::string &body) { return "\x1bP" + body + "\x1b\\"; };
    const Case cases[] = {
        // Autowrap is no part of the saved cursor.
        {"DECRC leaves autowrap off",
         "\x1b[?7h\x1b"
         "7\x1b[?7l\x1b"
         "8" +
             abcd,
         "        ad", 0, 9, ""},
        {"SCORC leaves autowrap off", "\x1b[?7h\x1b[s\x1b[?7l\x1b[u" + abcd, "        ad", 0, 9, ""},
        {"1048 leaves autowrap off", "\x1b[?7h\x1b[?1048h\x1b[?7l\x1b[?1048l" + abcd, "        ad", 0, 9, ""},
        {"DECRC leaves autowrap on",
         "\x1b[?7l\x1b"
         "7\x1b[?7h\x1b"
         "8" +
             abcd,
         "        ab\ncd", 1, 2, ""},
        // REP repeats only the graphic character right before it.
        {"REP after a character", "ab\x1b[3b", "abbbb", 0, 5, ""},
        {"REP after a cursor movement", "x\x1b[5;5H\x1b[3b", "x", 4, 4, ""},
        {"REP after CR", "x\r\x1b[3b", "x", 0, 0, ""},
        {"REP after another control", "x\a\x1b[3b", "x", 0, 1, ""},
        {"REP after another REP", "x\x1b[2b\x1b[2b", "xxx", 0, 3, ""},
        {"REP after an OSC string", "x\x1b]2;t\x07\x1b[2b", "x", 0, 1, ""},
        {"REP after an escape sequence",
         "x\x1b"
         "7\x1b[2b",
         "x", 0, 1, ""},
        {"REP after a combining mark", "e\xcc\x81\x1b[2b",
         "e\xcc\x81"
         "e\xcc\x81"
         "e\xcc\x81",
         0, 3, ""},
        {"REP after two marks on a wide character", "\xe4\xb8\xad\xcc\x81\xcc\xa3\x1b[b",
         "\xe4\xb8\xad\xcc\x81\xcc\xa3\xe4\xb8\xad\xcc\x81\xcc\xa3", 0, 4, ""},
        {"REP after a mark and a control", "e\xcc\x81\r\x1b[2b", "e\xcc\x81", 0, 0, ""},
        // The cursor reports: DECXCPR with the page, from the margins under DECOM.
        {"DECXCPR", "\x1b[3;5H\x1b[?6n\x1b[2;5r\x1b[?6h\x1b[2;3H\x1b[?6n", "", 2, 2, "\x1b[?3;5;1R\x1b[?2;3;1R"},
        // NEL: the line feed first, then the carriage return.
        {"NEL right of the right margin does not scroll",
         "\x1b[2;5r\x1b[?69h\x1b[2;5s\x1b[5;3Hx\x1b[5;6H\x1b"
         "E",
         "\n\n\n\n  x", 4, 1, ""},
        {"NEL inside the margins scrolls them",
         "\x1b[2;5r\x1b[?69h\x1b[2;5s\x1b[5;3Hx\x1b[5;4H\x1b"
         "E",
         "\n\n\n  x", 4, 1, ""},
        // DECRQM: 1 set, 2 reset, 0 for modes not known.
        {"DECRQM of 1048", "\x1b[?1048$p\x1b[?1048h\x1b[?1048$p\x1b[?1049h\x1b[?1048$p", "", 0, 0,
         "\x1b[?1048;2$y\x1b[?1048;1$y\x1b[?1048;1$y"},
        {"DECRQM of the modes set",
         "\x1b[?1004h\x1b[?2004h\x1b[?1002h\x1b[?1006h\x1b[?66h\x1b[?69h\x1b[?12l\x1b[4h\x1b[20h"
         "\x1b[?1004$p\x1b[?2004$p\x1b[?1002$p\x1b[?1000$p\x1b[?1006$p\x1b[?1005$p\x1b[?66$p\x1b[?69$p"
         "\x1b[?12$p\x1b[?25$p\x1b[4$p\x1b[20$p\x1b[?2026$p\x1b[?1001$p\x1b[2$p",
         "", 0, 0,
         "\x1b[?1004;1$y\x1b[?2004;1$y\x1b[?1002;1$y\x1b[?1000;2$y\x1b[?1006;1$y\x1b[?1005;2$y\x1b[?66;1$y"
         "\x1b[?69;1$y\x1b[?12;2$y\x1b[?25;1$y\x1b[4;1$y\x1b[20;1$y\x1b[?2026;0$y\x1b[?1001;0$y\x1b[2;0$y"},
        {"DECRQM of the ANSI mode, permanently set", "\x1b[?2$p", "", 0, 0, "\x1b[?2;3$y"},
        {"DECRQM of the mouse modes",
         "\x1b[?9h\x1b[?9$p\x1b[?1000$p\x1b[?1003h\x1b[?9$p\x1b[?1003$p\x1b[?1015h\x1b[?1015$p", "", 0, 0,
         "\x1b[?9;1$y\x1b[?1000;2$y\x1b[?9;2$y\x1b[?1003;1$y\x1b[?1015;1$y"},
        // DECRQSS.
        {"DECRQSS of SGR after a reset", dcs("$qm"), "", 0, 0, "\x1bP1$r0m\x1b\\"},
        {"DECRQSS of SGR attributes", "\x1b[1;3;4;5;7;9;31;102m" + dcs("$qm"), "", 0, 0,
         "\x1bP1$r0;1;3;4;5;7;9;31;102m\x1b\\"},
        {"DECRQSS of SGR colours", "\x1b[21;38;5;200;48;2;1;2;3m" + dcs("$qm") + "\x1b[0;91;44m" + dcs("$qm"), "", 0, 0,
         "\x1bP1$r0;21;38:5:200;48:2::1:2:3m\x1b\\\x1bP1$r0;91;44m\x1b\\"},
        {"DECRQSS of DECSTBM", dcs("$qr") + "\x1b[2;5r" + dcs("$qr"), "", 0, 0, "\x1bP1$r1;6r\x1b\\\x1bP1$r2;5r\x1b\\"},
        {"DECRQSS of DECSLRM", "\x1b[?69h\x1b[3;7s" + dcs("$qs"), "", 0, 0, "\x1bP1$r3;7s\x1b\\"},
        {"DECRQSS of DECSCUSR", dcs("$q q") + "\x1b[4 q" + dcs("$q q") + "\x1b[5 q" + dcs("$q q"), "", 0, 0,
         "\x1bP1$r1 q\x1b\\\x1bP1$r4 q\x1b\\\x1bP1$r5 q\x1b\\"},
        {"DECRQSS of DECSCA", dcs("$q\"q") + "\x1b[1\"q" + dcs("$q\"q"), "", 0, 0,
         "\x1bP1$r0\"q\x1b\\\x1bP1$r1\"q\x1b\\"},
        {"DECRQSS of DECSCL", dcs("$q\"p"), "", 0, 0, "\x1bP1$r62;1\"p\x1b\\"},
        {"DECRQSS in a DCS of C1 form", "\xc2\x90$qm\x1b\\", "", 0, 0, "\x1bP1$r0m\x1b\\"},
        {"a DCS ended by another sequence is not answered", "\x1bP$qm\x1b[2Cx", "  x", 0, 3, ""},
        {"DECRQSS of a setting not known", dcs("$qz") + dcs("$q"), "", 0, 0, "\x1bP0$r\x1b\\\x1bP0$r\x1b\\"},
        {"a cancelled or long DCS is not answered", "\x1bP$qm\x18x" + dcs("$q" + std::string(100, 'm')), "x", 0, 1, ""},
        {"DECRQSS of faint, concealed and underline shapes",
         "\x1b[1;2;8;4:3m" + dcs("$qm") + "\x1b[22;28;4:5m" + dcs("$qm") + "\x1b[4:4m" + dcs("$qm"), "", 0, 0,
         "\x1bP1$r0;1;2;4:3;8m\x1b\\\x1bP1$r0;4:5m\x1b\\\x1bP1$r0;4:4m\x1b\\"},
        {"DECRQSS of underline colours",
         "\x1b[4;58:5:200m" + dcs("$qm") + "\x1b[58:2::1:2:3m" + dcs("$qm") + "\x1b[59m" + dcs("$qm"), "", 0, 0,
         "\x1bP1$r0;4;58:5:200m\x1b\\\x1bP1$r0;4;58:2::1:2:3m\x1b\\\x1bP1$r0;4m\x1b\\"},
        // Faint, concealed and the underline's shape and colour kept in the cells.
        {"faint and bold, both ended by SGR 22", "\x1b[1;2mA\x1b[22mB\x1b[2mC\x1b[1mD\x1b[0mE", "ABCDE", 0, 5, "", "",
         "A[1;2]BC[2]D[1;2]E"},
        {"concealed text is kept as text", "\x1b[8mhid\x1b[28mden", "hidden", 0, 6, "", "", "h[8]i[8]d[8]den"},
        {"faint and concealed through colour changes",
         "\x1b[2;8m\x1b[38;5;100mA\x1b[38;2;1;2;3;48;5;4mB\x1b[31;44mC\x1b[39;49mD\x1b[38:5:1mE", "ABCDE", 0, 5, "", "",
         "A[2;8]B[2;8]C[2;8]D[2;8]E[2;8]"},
        {"underline shapes",
         "\x1b[4:3mA\x1b[4:4mB\x1b[4:5mC\x1b[4:2mD\x1b[4:0mE\x1b[4mF\x1b[21mG\x1b[4:3;24mH\x1b[4:3;4mI", "ABCDEFGHI", 0,
         9, "", "", "A[4:3]B[4:4]C[4:5]D[4:2]EF[4:1]G[4:2]HI[4:1]"},
        {"underline colours",
         "\x1b[4:3;58:2::255:0:0mA\x1b[58;5;9mB\x1b[59mC\x1b[58:2:1:2:3mD\x1b[58:5:9mE\x1b[58;2;255;0;0mF\x1b[0mG",
         "ABCDEFG", 0, 7, "", "",
         "A[4:3;58:2:255:0:0]B[4:3;58:5:9]C[4:3]D[4:3;58:2:1:2:3]E[4:3;58:5:9]F[4:3;58:2:255:0:0]G"},
        {"erased cells take no more of the pen than its background", "\x1b[2;8;4:3;58;5;9;44m\x1b[2K\x1b[3Cx", "   x",
         0, 4, "", "", "   x[2;4:3;8;58:5:9]"},
        // Protected cells: DEC's spared by DECSED and DECSEL, ISO's (SPA) by ED, EL and ECH too.
        {"DECSED spares DECSCA cells", protectedCD + "\x1b[?2J", "  CD", 0, 6, ""},
        {"ED erases DECSCA cells", protectedCD + "\x1b[2J", "", 0, 6, ""},
        {"DECSEL spares DECSCA cells", protectedCD + "\x1b[1;4H\x1b[?K\x1b[2;1Hab\x1b[1\"qC\x1b[0\"qd\x1b[?1K",
         "abCD\n  C", 1, 4, ""},
        {"EL erases DECSCA cells", protectedCD + "\x1b[1;2H\x1b[K", "a", 0, 1, ""},
        {"SGR 0 keeps DECSCA", "\x1b[1\"q\x1b[0mAB\x1b[?J", "AB", 0, 2, ""},
        {"a protected wide character", "\x1b[1\"q\xe4\xb8\xad\x1b[0\"qx\x1b[1;1H\x1b[?K", "\xe4\xb8\xad", 0, 0, ""},
        {"ED spares SPA cells", guardedCD + "\x1b[2J", "  CD", 0, 6, ""},
        {"EL spares SPA cells", guardedCD + "\x1b[1;2H\x1b[K", "a CD", 0, 1, ""},
        {"ECH spares SPA cells", guardedCD + "\x1b[1;1H\x1b[6X", "  CD", 0, 0, ""},
        {"a full reset ends the protection",
         guardedCD + "\x1b"
                     "cAB\x1b[1;1H\x1b[K",
         "", 0, 0, ""},
        // The title stack and the size reports; the title report stays unanswered.
        {"titles pushed and popped",
         "\x1b]2;a\x07\x1b[22;0t\x1b]2;b\x07\x1b[22;2t\x1b]2;c\x1b\\\x1b[23;2t\x1b[23t\x1b[23t", "", 0, 0, "", "b|a|"},
        {"the icon title alone is not stacked", "\x1b]2;a\x07\x1b[22;1t\x1b]2;b\x07\x1b[23;1t\x1b[23t", "", 0, 0, ""},
        {"the title report", "\x1b]2;secret\x07\x1b[21t", "", 0, 0, ""},
        {"size reports", "\x1b[14t\x1b[16t\x1b[18t\x1b[14;2t", "", 0, 0, "\x1b[4;108;90t\x1b[6;18;9t\x1b[8;6;10t"},
        // Colours: set, asked for and reset; a full reset takes the configured ones again.
        {"palette colours", "\x1b]4;1;?\x07\x1b]4;1;#ff8000;2;rgb:0/f/0\x1b\\\x1b]4;1;?;2;?\x1b\\", "", 0, 0,
         "\x1b]4;1;rgb:0101/0101/0101\x07\x1b]4;1;rgb:ffff/8080/0000\x1b\\\x1b]4;2;rgb:0000/ffff/0000\x1b\\"},
        {"palette colours reset",
         "\x1b]4;1;#ff8000;2;#00ff00;3;#0000ff\x07\x1b]104;1\x07\x1b]4;1;?;2;?\x07\x1b]104\x07"
         "\x1b]4;2;?;3;?\x07",
         "", 0, 0,
         "\x1b]4;1;rgb:0101/0101/0101\x07\x1b]4;2;rgb:0000/ffff/0000\x07\x1b]4;2;rgb:0202/0202/0202\x07"
         "\x1b]4;3;rgb:0303/0303/0303\x07"},
        {"special colours", "\x1b]5;0;#010203\x07\x1b]5;0;?\x07\x1b]4;256;?\x07\x1b]105\x07\x1b]5;0;?\x07", "", 0, 0,
         "\x1b]5;0;rgb:0101/0202/0303\x07\x1b]4;256;rgb:0101/0202/0303\x07\x1b]5;0;rgb:aaaa/bbbb/cccc\x07"},
        {"dynamic colours", "\x1b]10;#102030;#405060\x07\x1b]10;?;?;?\x07\x1b]110\x07\x1b]111\x07\x1b]10;?;?\x07", "",
         0, 0,
         "\x1b]10;rgb:1010/2020/3030\x07\x1b]11;rgb:4040/5050/6060\x07\x1b]12;rgb:4444/5555/6666\x07"
         "\x1b]10;rgb:aaaa/bbbb/cccc\x07\x1b]11;rgb:1111/2222/3333\x07"},
        {"the cursor colour", "\x1b]12;rgb:ff/00/00\x1b\\\x1b]12;?\x1b\\\x1b]112\x1b\\\x1b]12;?\x1b\\", "", 0, 0,
         "\x1b]12;rgb:ffff/0000/0000\x1b\\\x1b]12;rgb:4444/5555/6666\x1b\\"},
        {"a full reset restores the colours",
         "\x1b]4;3;#abcdef\x07\x1b]11;#000001\x07\x1b"
         "c\x1b]4;3;?\x07\x1b]11;?\x07",
         "", 0, 0, "\x1b]4;3;rgb:0303/0303/0303\x07\x1b]11;rgb:1111/2222/3333\x07"},
    };
    TermColours configured;
    for (size_t i = 0; i < configured.palette.size(); ++i)
        configured.palette[i] = uint32_t(i) * 0x010101u;
    configured.foreground = 0xAABBCC;
    configured.special.fill(configured.foreground);
    configured.background = 0x112233;
    configured.cursor = 0x445566;
    std::mt19937 rng(3);
    for (const Case &c : cases) {
        for (const int piece : {0, 3, 1}) { // whole, in pieces of up to 3 bytes, a byte at a time
            SCOPED_TRACE(std::string(c.name) + (piece == 0   ? ", whole"
                                                : piece == 1 ? ", byte by byte"
                                                             : ", in pieces"));
            Feed feed;
            TermScreen s(6, 10, 100, feed);
            s.setConfiguredColours(configured);
            feed.screen = &s;
            if (piece == 0)
                feed.scanner.feed(c.input, feed);
            for (size_t at = 0; piece > 0 && at < c.input.size();) {
                const size_t len = std::min(c.input.size() - at, size_t(1 + rng() % unsigned(piece)));
                feed.scanner.feed(std::string_view(c.input).substr(at, len), feed);
                at += len;
            }
            EXPECT_EQ(screenText(s), c.text);
            EXPECT_EQ(s.cursorRow(), c.row);
            EXPECT_EQ(s.cursorCol(), c.col);
            EXPECT_EQ(feed.output, c.answer);
            EXPECT_EQ(feed.titles, c.titles);
            if (!c.looks.empty()) {
                EXPECT_EQ(rowLooks(s), c.looks);
            }
        }
    }
}

// Colours the child sets are the ones in effect, which the drawing item
// reads; setting one makes every row dirty and counts a change.
TEST(TermScreen, ColoursSetAreInEffect) {
    CaptureListener l;
    TermScreen s(3, 10, 100, l);
    TermColours configured;
    configured.background = 0x101010;
    s.setConfiguredColours(configured);
    std::vector<uint8_t> dirty;
    s.takeDirty(dirty);
    const uint64_t version = s.coloursVersion();
    s.applyColours(std::get<OscColours>(parseOsc("11;#202020;4;9;#0000ff", "box")), "\x07");
    s.applyColours(std::get<OscColours>(parseOsc("4;9;#0000ff", "box")), "\x07");
    EXPECT_EQ(s.colours().background, 0x202020u);
    EXPECT_EQ(s.colours().palette[9], 0x0000FFu);
    EXPECT_GT(s.coloursVersion(), version);
    EXPECT_TRUE(s.hasDirty());
    s.takeDirty(dirty);
    EXPECT_EQ(dirty, std::vector<uint8_t>(3, 1));
    s.write("\x1b"
            "c");
    EXPECT_EQ(s.colours(), configured);
}

} // namespace termscreentests
