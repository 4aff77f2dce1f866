#include "OscScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qlt::OscScanner;

namespace {

struct Collect : OscScanner::Sink {
    std::string passed;
    std::vector<std::string> oscs;
    std::vector<OscScanner::Terminator> terminators;
    void passThrough(std::string_view b) override { passed.append(b); }
    void osc(std::string_view p, OscScanner::Terminator t) override {
        oscs.emplace_back(p);
        terminators.push_back(t);
    }
};

const std::string kLongPath = "/home/user/" + std::string(300, 'p') + "/end";

// Text, a CSI, an OSC 7 with a long path (BEL), an OSC 2 (ST), an ESC that
// is not an OSC, an OSC cancelled by CAN, brackets in text, an ESC right
// before an OSC, and an OSC aborted by another escape.
const std::string kStream = std::string("hello \x1b[31mred\x1b[0m") + "\x1b]7;file://localhost" + kLongPath + "\x07" +
                            "mid\x1b]2;the title\x1b\\" + "\x1b" +
                            "7saved\x1b]0;gone\x18"
                            "after" +
                            "] [x]y\x1b\x1b]0;t2\x07" + "\x1b]2;cut\x1b[1mbold";
const std::string kExpectedPassed = "hello \x1b[31mred\x1b[0mmid\x1b"
                                    "7savedafter] [x]y\x1b\x1b[1mbold";
const std::vector<std::string> kExpectedOscs = {"7;file://localhost" + kLongPath, "2;the title", "0;t2"};

} // namespace

TEST(OscScanner, WholeStream) {
    OscScanner scanner;
    Collect c;
    scanner.feed(kStream, c);
    EXPECT_EQ(c.passed, kExpectedPassed);
    EXPECT_EQ(c.oscs, kExpectedOscs);
    ASSERT_EQ(c.terminators.size(), 3u);
    EXPECT_EQ(c.terminators[0], OscScanner::Terminator::Bell);
    EXPECT_EQ(c.terminators[1], OscScanner::Terminator::StringTerminator);
}

TEST(OscScanner, SplitAtEveryByteBoundary) {
    for (size_t cut = 0; cut <= kStream.size(); ++cut) {
        OscScanner scanner;
        Collect c;
        scanner.feed(std::string_view(kStream).substr(0, cut), c);
        scanner.feed(std::string_view(kStream).substr(cut), c);
        ASSERT_EQ(c.passed, kExpectedPassed) << "cut at " << cut;
        ASSERT_EQ(c.oscs, kExpectedOscs) << "cut at " << cut;
    }
}

TEST(OscScanner, OneByteAtATime) {
    OscScanner scanner;
    Collect c;
    for (char ch : kStream)
        scanner.feed(std::string_view(&ch, 1), c);
    EXPECT_EQ(c.passed, kExpectedPassed);
    EXPECT_EQ(c.oscs, kExpectedOscs);
}

TEST(OscScanner, OverlongStringIsDroppedAndScanningGoesOn) {
    OscScanner scanner(64);
    Collect c;
    scanner.feed("a\x1b]52;c;" + std::string(100, 'A') + "\x07" + "b\x1b]2;ok\x07" + "c", c);
    EXPECT_EQ(c.passed, "abc");
    EXPECT_EQ(c.oscs, std::vector<std::string>{"2;ok"});
}
