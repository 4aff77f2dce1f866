#include "Scrollback.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace scrollbacktests {

using namespace qlt;

namespace {

bool sameLine(const Line &a, const Line &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end()) && a.marks == b.marks && a.wrapped == b.wrapped &&
           a.lineSize == b.lineSize;
}

// A row as the screen leaves it: text, sometimes a coloured or underlined
// blank tail (which is content), sometimes marks, then default blanks.
Line randomLine(std::mt19937 &rng) {
    const size_t widths[] = {10, 80, 160, 6000}; // the last is wider than a block of the store
    Line line(widths[rng() % std::size(widths)]);
    const size_t text = rng() % 3 == 0 ? 0 : rng() % (line.size() + 1);
    for (size_t i = 0; i < text; ++i) {
        line[i].ch = char32_t(rng() % 4 == 0 ? U' ' : U'a' + rng() % 26);
        line[i].fg = rng() % 2 ? color::indexed(uint8_t(rng())) : color::kDefault;
    }
    if (text > 0 && rng() % 3 == 0) {
        line[text - 1].attrs = kHasMarks;
        line.marks.push_back(CombiningMark{uint16_t(text - 1), U'\u0301'});
    }
    if (text < line.size() && rng() % 4 == 0)
        line[line.size() - 1 - rng() % (line.size() - text)].bg = color::indexed(4);
    if (text < line.size() && rng() % 8 == 0)
        line[text].attrs = kUnderline;
    line.wrapped = uint8_t(rng() % 3);
    line.lineSize = uint8_t(rng() % 4);
    return line;
}

} // namespace

// Lines pushed, dropped at the cap and taken back in random order (across
// many blocks of the store, lines wider than a block among them) read back
// exactly as they went in, numbered as they came.
TEST(Scrollback, LinesReadBackAsTheyWentIn) {
    for (const size_t limit : {size_t(0), size_t(1), size_t(37), size_t(400)}) {
        SCOPED_TRACE(limit);
        std::mt19937 rng(11 + unsigned(limit));
        Scrollback sb(limit);
        std::deque<std::pair<Line, uint64_t>> expected;
        int64_t dropped = 0;
        uint64_t nextId = 1;
        Line out;
        for (int op = 0; op < 3000; ++op) {
            const unsigned pick = rng() % 100;
            if (pick < 80) {
                Line line = randomLine(rng);
                const Line original = line;
                const size_t kept = sb.push(line, nextId);
                // The caller's row keeps its cells and gives up its marks; the
                // cells after those kept are all default blanks.
                ASSERT_TRUE(std::equal(line.begin(), line.end(), original.begin(), original.end()));
                ASSERT_TRUE(line.marks.empty());
                ASSERT_LE(kept, line.size());
                ASSERT_TRUE(
                    std::all_of(line.begin() + ptrdiff_t(kept), line.end(), [](const Cell &c) { return c == Cell{}; }));
                ASSERT_TRUE(kept == 0 || !(line[kept - 1] == Cell{}));
                expected.emplace_back(original, nextId++);
                if (expected.size() > limit) {
                    expected.pop_front();
                    ++dropped;
                }
            } else if (pick < 95) {
                uint64_t id = 0;
                ASSERT_EQ(sb.popNewest(out, &id), !expected.empty());
                if (!expected.empty()) {
                    ASSERT_TRUE(sameLine(out, expected.back().first));
                    ASSERT_EQ(id, expected.back().second);
                    expected.pop_back();
                }
            } else if (pick < 97) {
                sb.clear();
                dropped += int64_t(expected.size());
                expected.clear();
            }
            ASSERT_EQ(sb.size(), expected.size());
            ASSERT_EQ(sb.firstAbsolute(), dropped);
            if (op % 50 == 0 || op == 2999) {
                for (size_t i = 0; i < expected.size(); ++i) {
                    sb.lineAt(i, out);
                    ASSERT_TRUE(sameLine(out, expected[i].first)) << "line " << i << " at op " << op;
                    ASSERT_EQ(sb.idAt(i), expected[i].second);
                    ASSERT_EQ(sb.lineSizeAt(i), expected[i].first.lineSize);
                }
            }
        }
    }
}

} // namespace scrollbacktests
