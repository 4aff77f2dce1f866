#include "Selection.h"

#include "TermTestUtil.h"

#include <gtest/gtest.h>

namespace selectiontests {

using namespace qlt;
using qlt::test::CaptureListener;

TEST(Selection, CellWordAndLineModes) {
    CaptureListener l;
    TermScreen s(3, 20, 100, l);
    s.write("one two(three)\r\nfour  \xe4\xb8\xad five");
    const int64_t top = s.screenTopAbsolute();
    Selection sel;

    sel.start({top, 1}, Selection::Mode::Cell, s);
    EXPECT_FALSE(sel.active()); // a click alone selects nothing
    sel.extend({top + 1, 3}, s);
    ASSERT_TRUE(sel.active());
    EXPECT_EQ(sel.text(s), "ne two(three)\nfour");
    EXPECT_TRUE(sel.contains(top, 5));
    EXPECT_FALSE(sel.contains(top, 0));

    sel.start({top, 9}, Selection::Mode::Word, s); // inside "three"
    EXPECT_EQ(sel.text(s), "three");
    sel.start({top + 1, 7}, Selection::Mode::Word, s); // the covered half of 中
    EXPECT_EQ(sel.text(s), "\xe4\xb8\xad");
    sel.start({top + 1, 2}, Selection::Mode::Line, s);
    EXPECT_EQ(sel.text(s), "four  \xe4\xb8\xad five");
}

TEST(Selection, SpansScrollbackAndSelectAll) {
    CaptureListener l;
    TermScreen s(2, 10, 100, l);
    s.write("a\r\nb\r\nc\r\nd");
    Selection sel;
    sel.selectAll(s);
    EXPECT_EQ(sel.text(s), "a\nb\nc\nd");
    sel.start({s.firstAbsolute() + 1, 0}, Selection::Mode::Cell, s);
    sel.extend({s.screenTopAbsolute(), 0}, s);
    EXPECT_EQ(sel.text(s), "b\nc");
}

} // namespace selectiontests
