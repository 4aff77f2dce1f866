#include "TermScreen.h"

#include "TermTestUtil.h"

#include <gtest/gtest.h>

using namespace qlt;
using qlt::test::CaptureListener;
using qlt::test::lineText;
using qlt::test::screenText;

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

TEST(TermScreen, WideCharactersTakeTwoCells) {
  CaptureListener l;
  TermScreen s(2, 10, 100, l);
  s.write("a\x1b[44m\xe4\xb8\xad\x1b[0m" "b");  // a 中 b, the wide one on blue
  Line line;
  s.screenRow(0, line);
  EXPECT_EQ(line[1].ch, U'中');
  EXPECT_EQ(line[1].width, 2);
  EXPECT_EQ(line[2].width, 0);
  EXPECT_EQ(line[2].bg, color::indexed(4));  // the covered half carries the character's colours
  EXPECT_EQ(line[3].ch, U'b');
  EXPECT_EQ(s.cursorCol(), 4);
}

TEST(TermScreen, ScrollbackIsCappedAndNumbered) {
  CaptureListener l;
  TermScreen s(3, 10, 5, l);
  for (int i = 1; i <= 20; ++i) s.write(std::to_string(i) + (i < 20 ? "\r\n" : ""));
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

TEST(TermScreen, ViewportScrollsAndStaysOnItsLines) {
  CaptureListener l;
  TermScreen s(3, 10, 100, l);
  for (int i = 1; i <= 10; ++i) s.write(std::to_string(i) + "\r\n");  // "11" row empty at the bottom
  Line line;
  s.scrollViewport(2);
  EXPECT_EQ(s.viewOffset(), 2);
  s.viewRow(0, line);
  EXPECT_EQ(lineText(line), "7");
  s.write("more\r\n");  // new output does not move what the user reads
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
  s.write("\x1b[3;1Hx");  // row 2 written, cursor moved from row 0
  ASSERT_TRUE(s.hasDirty());
  s.takeDirty(dirty);
  EXPECT_EQ(dirty, (std::vector<uint8_t>{1, 0, 1, 0, 0}));
  s.takeDirty(dirty);
  EXPECT_EQ(dirty, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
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
  EXPECT_TRUE(l.output.empty());  // probing the paste mode sends nothing
  s.write("\x1b[6n");              // cursor position report
  EXPECT_EQ(l.output, "\x1b[1;1R");
}
