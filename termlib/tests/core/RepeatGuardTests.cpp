#include "RepeatGuard.h"

#include "TermTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qlt;
using qlt::test::CaptureListener;
using qlt::test::screenText;

namespace {
struct Collect : RepeatGuard::Sink {
    std::string passed;
    std::vector<std::pair<uint32_t, char32_t>> repeats;
    void pass(std::string_view b) override { passed.append(b); }
    void repeat(uint32_t count, char32_t last) override {
        passed += "<REP>";
        repeats.emplace_back(count, last);
    }
};

// REPs (plain, default count, one that ends a DCS string as libvterm reads
// it, a huge count) and look-alikes that are not: a private CSI, one with an
// intermediate, ESC b. ESC _ is no string for libvterm: its "q" is text.
const std::string kStream = "a\xe4\xb8\xad\x1b[3bx\x1b[b\x1b[?5b\x1b[1 b\x1bPq\x1b[2b\x1b\\\x1b"
                            "b\x1b_q\x1b[99999999999b";
} // namespace

TEST(RepeatGuard, FindsRepeatsAtEverySplit) {
    for (size_t cut = 0; cut <= kStream.size(); ++cut) {
        RepeatGuard guard;
        Collect c;
        guard.feed(std::string_view(kStream).substr(0, cut), c);
        guard.feed(std::string_view(kStream).substr(cut), c);
        ASSERT_EQ(c.repeats.size(), 4u) << "cut " << cut;
        EXPECT_EQ(c.repeats[0], (std::pair<uint32_t, char32_t>{3, U'中'})) << "cut " << cut;
        EXPECT_EQ(c.repeats[1], (std::pair<uint32_t, char32_t>{1, U'x'})) << "cut " << cut;
        EXPECT_EQ(c.repeats[2], (std::pair<uint32_t, char32_t>{2, U'x'})) << "cut " << cut;
        EXPECT_EQ(c.repeats[3], (std::pair<uint32_t, char32_t>{0xFFFFFFFFu, U'q'})) << "cut " << cut;
        // The REP bytes never reach libvterm (a split one is cancelled with CAN).
        std::string withoutCancel = c.passed;
        std::erase(withoutCancel, '\x18');
        EXPECT_EQ(withoutCancel.find("3b"), std::string::npos) << "cut " << cut;
    }
}

TEST(RepeatGuard, ScreenRepeatsSafely) {
    CaptureListener l;
    TermScreen s(4, 10, 100, l);
    s.write("\x1b[3b"); // nothing to repeat yet (libvterm alone never returns)
    EXPECT_EQ(screenText(s), "");
    s.write("x\x1b[3C\xcc\x81\x1b[3b\r\x1b[K"); // nor from a lone combining mark
    EXPECT_EQ(screenText(s), "");
    s.write("ab\x1b[3b");
    EXPECT_EQ(screenText(s), "abbbb");
    // A wide character repeated from the last column wraps (libvterm alone
    // writes through a null pointer here).
    s.write("\r\n\xe4\xb8\xad\x1b[2;10H\x1b[1b");
    EXPECT_EQ(screenText(s), "abbbb\n\xe4\xb8\xad\n\xe4\xb8\xad");
    // A huge count ends at once with the screen full of the character.
    const auto start = std::chrono::steady_clock::now();
    s.write("\x1b[H\x1b[2Jx\x1b[2000000000b");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(screenText(s).substr(0, 10), "xxxxxxxxxx");
}
