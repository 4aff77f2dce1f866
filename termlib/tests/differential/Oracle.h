// The libvterm oracle of the differential tests: a libvterm screen fed the
// same bytes as ours, and the comparison of the two that knows where
// libvterm 0.1.4 is wrong.
#pragma once

#include "TermScreen.h"

#include <vterm.h>

#include <string>
#include <string_view>

namespace qlt::test {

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
//  - ScreenReverseInCells: libvterm hands out every cell reversed under
//    DECSCNM; the model keeps the screen's reverse video apart from the
//    cells (the drawing item swaps the colours).
//  - ColumnModeClears: DECCOLM clears the screen, resets the margins and
//    homes the cursor even where the width stays (xterm); libvterm ignores it.
//  - SavedCharsets: DECSC and DECRC save and restore the character sets
//    (DEC's manuals, xterm); libvterm leaves them out.
//  - SizesStayOnScroll: a double-width or double-height row keeps its size
//    when it scrolls (DEC's manuals, xterm); libvterm leaves the sizes in
//    place while the text moves.
//  - GraphicsBlank: 0x5f in the DEC special graphics set is a blank;
//    libvterm keeps the underscore.
//  - EditEndsPendingWrap: ICH and DCH end a pending wrap, so the next
//    character lands in the last column (xterm); libvterm keeps it and wraps.
//    The random streams set the margins (which homes the cursor) before ICH
//    and DCH.
//  - RightMarginFromTheLeft: under left and right margins, text and CUF
//    from left of the left margin stop at the right margin (xterm);
//    libvterm applies the right margin only to a cursor inside both. The
//    random streams set no left and right margins.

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

// The first difference between the two screens, or "" when they agree.
// `ignoreReverse`: ScreenReverseInCells (see above).
std::string compare(const TermScreen &ours, Oracle &oracle, bool ignoreReverse = false);
// Both screens side by side, for failure messages.
std::string dump(const TermScreen &ours, Oracle &oracle);

} // namespace qlt::test
