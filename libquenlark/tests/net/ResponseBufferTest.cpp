// Response buffers: growth keeps the bytes and maps large room, erase moves
// the bytes, moves leave the source empty, fit gives back room far too large.
#include "transport/ResponseBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

using quenlark::transport::ResponseBuffer;

namespace {
constexpr size_t mib = size_t(1) << 20;
} // namespace

TEST(ResponseBuffer, GrowingKeepsTheBytesAndOnlyLargeRoomIsMapped) {
    struct Case {
        const char *name;
        size_t first, then;
    };
    const Case cases[] = {
        {"small to small", 100, 5000},
        {"small to just under the mapped size", 70000, ResponseBuffer::mapFromBytes - 4096},
        {"small to mapped", 65536, 2 * mib + 300000},
        {"mapped to larger", 2 * mib, 4 * mib + 1},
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
        EXPECT_EQ(buffer.mapped(), buffer.capacity() >= ResponseBuffer::mapFromBytes);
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
        {"a large room for a small response", 3 * mib, 100, 70000, true},
        {"a large room for a response about as large", 3 * mib, 100, 2 * mib, false},
        {"a room from the heap", 100000, 100, 1000, false},
        {"held bytes beyond the fit are kept", 3 * mib, 900000, 1000, true},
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
        if (c.moved) {
            EXPECT_LT(buffer.capacity(), c.room);
        }
        for (size_t i = 0; i < c.held; ++i)
            ASSERT_EQ(buffer.data()[i], static_cast<char>('a' + i % 23)) << "byte " << i;
    }
}
