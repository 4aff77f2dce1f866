// Response buffers: growth keeps the bytes, erase moves them, moves leave the
// source empty, and whole 2 MiB runs are advised as huge pages (only those).
#include "transport/ResponseBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using quenlark::transport::ResponseBuffer;

namespace {

constexpr size_t huge = ResponseBuffer::hugePageBytes;

// The "THPeligible" line of the mapping that holds `address`, or -1.
int hugePageEligible(const void *address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::stoi(line.substr(12));
    }
    return -1;
}

std::string hugePageMode() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(in, text);
    const size_t open = text.find('['), close = text.find(']');
    return open == std::string::npos || close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

} // namespace

TEST(ResponseBuffer, GrowingKeepsTheBytesAndLargeRoomStartsOnAHugePage) {
    struct Case {
        const char *name;
        size_t first, then;
    };
    const Case cases[] = {
        {"small to small", 100, 5000},
        {"small to just under a huge page", 70000, huge - 1},
        {"small to one huge page and a tail", 65536, huge + 300000},
        {"huge to two and a tail", huge, 2 * huge + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResponseBuffer buffer;
        EXPECT_TRUE(buffer.empty());
        buffer.resize(c.first);
        for (size_t i = 0; i < c.first; ++i)
            buffer.data()[i] = static_cast<char>('a' + i % 23);
        buffer.resize(c.then);
        ASSERT_EQ(buffer.size(), c.then);
        ASSERT_GE(buffer.capacity(), c.then);
        for (size_t i = 0; i < c.first; ++i)
            ASSERT_EQ(buffer.data()[i], static_cast<char>('a' + i % 23)) << "byte " << i;
        std::memset(buffer.data() + c.first, 'z', c.then - c.first); // all of it is writable
        if (buffer.capacity() >= huge)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % huge, 0u);
        buffer.resize(10);
        EXPECT_EQ(buffer.view(), std::string_view("abcdefghij"));
    }
}

TEST(ResponseBuffer, EraseMovesTheRestDownAndMovesLeaveTheSourceEmpty) {
    ResponseBuffer buffer;
    buffer.resize(11);
    std::memcpy(buffer.data(), "head\r\nbody!", 11);
    buffer.erase(0, 6);
    EXPECT_EQ(buffer.view(), "body!");
    buffer.erase(4, 100); // clipped to the end
    EXPECT_EQ(buffer.view(), "body");
    buffer.erase(9, 1); // past the end: nothing
    EXPECT_EQ(buffer.view(), "body");

    ResponseBuffer moved(std::move(buffer));
    EXPECT_EQ(moved.view(), "body");
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
    ResponseBuffer other;
    other.resize(3);
    other = std::move(moved);
    EXPECT_EQ(other.view(), "body");
    EXPECT_EQ(moved.capacity(), 0u);
}

// Room far larger than needed is given back for room that fits, the bytes
// kept; room about as large as needed, or from the heap, is kept.
TEST(ResponseBuffer, FitGivesBackRoomFarLargerThanNeeded) {
    struct Case {
        const char *name;
        size_t room, held, fitTo;
        bool moved;
    };
    const Case cases[] = {
        {"a large room for a small response", 3 * huge, 100, 70000, true},
        {"a large room for a response about as large", 3 * huge, 100, 2 * huge, false},
        {"a room from the heap", 100000, 100, 1000, false},
        {"held bytes beyond the fit are kept", 3 * huge, 900000, 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResponseBuffer buffer;
        buffer.reserve(c.room);
        buffer.resize(c.held);
        for (size_t i = 0; i < c.held; ++i)
            buffer.data()[i] = static_cast<char>('a' + i % 23);
        const char *before = buffer.data();
        buffer.fit(c.fitTo);
        EXPECT_EQ(buffer.data() != before, c.moved);
        ASSERT_EQ(buffer.size(), c.held);
        EXPECT_GE(buffer.capacity(), std::max(c.fitTo, c.held));
        if (c.moved)
            EXPECT_LT(buffer.capacity(), c.room);
        for (size_t i = 0; i < c.held; ++i)
            ASSERT_EQ(buffer.data()[i], static_cast<char>('a' + i % 23)) << "byte " << i;
    }
}

// Where huge pages are given on advice only, the buffer's whole 2 MiB are
// eligible and the tail past them is not (it stays in small pages, so the
// resident size follows the bytes used).
TEST(ResponseBuffer, OnlyWholeHugePagesAreAdvised) {
    if (hugePageMode() != "madvise")
        GTEST_SKIP() << "transparent huge pages are not in madvise mode here";
    ResponseBuffer buffer;
    buffer.reserve(huge + 500000);
    ASSERT_GE(buffer.capacity(), huge + 500000);
    EXPECT_EQ(hugePageEligible(buffer.data()), 1);
    EXPECT_EQ(hugePageEligible(buffer.data() + huge + 4096), 0);
    ResponseBuffer small;
    small.reserve(huge - 4096);
    EXPECT_EQ(hugePageEligible(small.data()), 0);
}
