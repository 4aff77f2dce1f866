// Frame encoding, header parsing and message assembly, without sockets.
#include "transport/WsFrame.h"
#include "WsTestSupport.h"
#include "transport/WsFrameReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wsframetest {

using namespace quenlark::transport;
using quenlark::test::serverFrame;

namespace {

const WsMask mask{0x11, 0x22, 0x33, 0x44};

std::string bytesOf(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

struct Seen {
    WsKind kind;
    std::string payload;
    std::optional<uint16_t> status;
    bool operator==(const Seen &) const = default;
};

// Feeds `stream` in the given pieces and collects everything the reader
// returns; the error, if one ends the stream.
std::pair<std::vector<Seen>, std::optional<WsError>> readAll(const std::vector<std::string_view> &pieces,
                                                             uint64_t largestFrame = 1 << 20,
                                                             uint64_t largestMessage = wsLargestMessage) {
    WsFrameReader reader(largestFrame, largestMessage);
    std::vector<Seen> seen;
    for (auto piece : pieces) {
        reader.append(piece);
        for (;;) {
            auto next = reader.next();
            if (!next)
                return {seen, next.error()};
            if (!*next)
                break;
            seen.push_back({(*next)->kind, std::string((*next)->payload), (*next)->closeStatus});
        }
    }
    return {seen, std::nullopt};
}

} // namespace

TEST(WsFrame, EncoderPicksTheLengthFormAndMasksThePayload) {
    struct Case {
        size_t length;
        std::string head; // bytes before the mask key
    };
    const std::vector<Case> cases = {
        {0, bytesOf({0x82, 0x80})},
        {125, bytesOf({0x82, 0x80 | 125})},
        {126, bytesOf({0x82, 0xFE, 0x00, 126})},
        {65535, bytesOf({0x82, 0xFE, 0xFF, 0xFF})},
        {65536, bytesOf({0x82, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        std::string payload(c.length, '\0');
        for (size_t i = 0; i < c.length; ++i)
            payload[i] = static_cast<char>(i * 7 + 3);
        std::string frame;
        appendClientFrame(frame, WsOpcode::Binary, payload, true, mask);
        ASSERT_EQ(frame.size(), c.head.size() + 4 + c.length);
        EXPECT_EQ(frame.substr(0, c.head.size()), c.head);
        EXPECT_EQ(frame.substr(c.head.size(), 4), bytesOf({0x11, 0x22, 0x33, 0x44}));
        for (size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(static_cast<uint8_t>(frame[c.head.size() + 4 + i]),
                      static_cast<uint8_t>(payload[i]) ^ mask[i % 4])
                << "byte " << i;
        EXPECT_EQ(clientFrameOverhead(c.length), c.head.size() + 4);
    }
    // Not final, text: the FIN bit is clear; an empty frame is 6 bytes.
    std::string frame;
    appendClientFrame(frame, WsOpcode::Text, "", false, mask);
    EXPECT_EQ(frame, bytesOf({0x01, 0x80, 0x11, 0x22, 0x33, 0x44}));
}

TEST(WsFrame, MaskingAtAnyOffsetMatchesTheBytewiseRule) {
    std::string data(37, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(200 + i);
    for (size_t offset = 0; offset < 4; ++offset) {
        std::string masked = data;
        applyMask(masked.data(), masked.size(), mask, offset);
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(static_cast<uint8_t>(masked[i]), static_cast<uint8_t>(data[i]) ^ mask[(i + offset) % 4]);
    }
}

TEST(WsFrame, HeaderParserRefusesWhatTheProtocolForbids) {
    struct Case {
        const char *name;
        std::string bytes;
        std::optional<WsError> error; // nullopt: needs more bytes
    };
    const std::vector<Case> cases = {
        {"one byte", bytesOf({0x82}), std::nullopt},
        {"RSV1", bytesOf({0xC2, 0x00}), WsError::ProtocolError},
        {"RSV2", bytesOf({0xA2, 0x00}), WsError::ProtocolError},
        {"RSV3", bytesOf({0x92, 0x00}), WsError::ProtocolError},
        {"opcode 3", bytesOf({0x83, 0x00}), WsError::ProtocolError},
        {"opcode 11", bytesOf({0x8B, 0x00}), WsError::ProtocolError},
        {"ping of 126", bytesOf({0x89, 126, 0, 126}), WsError::ProtocolError},
        {"fragmented ping", bytesOf({0x09, 0x00}), WsError::ProtocolError},
        {"fragmented close", bytesOf({0x08, 0x00}), WsError::ProtocolError},
        {"64-bit top bit", bytesOf({0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 0}), WsError::ProtocolError},
        {"16-bit length missing", bytesOf({0x82, 126, 0}), std::nullopt},
        {"64-bit length missing", bytesOf({0x82, 127, 0, 0, 0, 0, 0, 0, 1}), std::nullopt},
        {"mask key missing", bytesOf({0x82, 0x85, 1, 2, 3}), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseFrameHeader({reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()});
        if (c.error) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), *c.error);
        } else {
            ASSERT_TRUE(parsed);
            EXPECT_FALSE(*parsed);
        }
    }
    const std::string full = bytesOf({0x02, 127, 0, 0, 0, 0, 0, 1, 0, 0});
    auto parsed = parseFrameHeader({reinterpret_cast<const uint8_t *>(full.data()), full.size()});
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_FALSE((*parsed)->final);
    EXPECT_EQ((*parsed)->opcode, 2);
    EXPECT_EQ((*parsed)->payloadLength, 65536u);
    EXPECT_EQ((*parsed)->headerLength, 10u);
}

// A stream of every kind of frame, delivered in two pieces split at every
// byte and once a byte at a time, always gives the same messages.
TEST(WsFrameReader, SameMessagesWhereverTheStreamIsSplit) {
    const std::string big(300, 'b');
    const std::string stream =
        serverFrame(1, "hello") + serverFrame(2, big) + serverFrame(1, "frag-", false) + serverFrame(9, "ping!") +
        serverFrame(0, "ment", false) + serverFrame(10, "") + serverFrame(0, "ed") + serverFrame(2, "", true) +
        serverFrame(1, bytesOf({0xC3, 0x28, 0xFF})) + serverFrame(8, bytesOf({0x03, 0xE8}) + "bye");
    const std::vector<Seen> expected = {
        {WsKind::Text, "hello", std::nullopt},
        {WsKind::Binary, big, std::nullopt},
        {WsKind::Ping, "ping!", std::nullopt},
        {WsKind::Pong, "", std::nullopt},
        {WsKind::Text, "frag-mented", std::nullopt}, // exactly the bytes of its own fragments
        {WsKind::Binary, "", std::nullopt},
        {WsKind::Text, bytesOf({0xC3, 0x28, 0xFF}), std::nullopt}, // not UTF-8, returned unchanged
        {WsKind::Close, bytesOf({0x03, 0xE8}) + "bye", uint16_t{1000}},
    };
    for (size_t split = 0; split <= stream.size(); ++split) {
        auto [seen, error] =
            readAll({std::string_view(stream).substr(0, split), std::string_view(stream).substr(split)});
        ASSERT_FALSE(error) << "split at " << split;
        ASSERT_EQ(seen, expected) << "split at " << split;
    }
    std::vector<std::string_view> bytes;
    for (size_t i = 0; i < stream.size(); ++i)
        bytes.push_back(std::string_view(stream).substr(i, 1));
    EXPECT_EQ(readAll(bytes).first, expected);
}

TEST(WsFrameReader, ProtocolViolationsAndLimits) {
    struct Case {
        const char *name;
        std::string stream;
        WsError error;
        uint64_t largestFrame = 1 << 20;
        uint64_t largestMessage = wsLargestMessage;
    };
    const std::vector<Case> cases = {
        {"continuation without a start", serverFrame(0, "x"), WsError::ProtocolError},
        {"text inside a fragmented message", serverFrame(1, "a", false) + serverFrame(1, "b"), WsError::ProtocolError},
        {"binary inside a fragmented message", serverFrame(2, "a", false) + serverFrame(2, "b"),
         WsError::ProtocolError},
        {"masked server frame", bytesOf({0x82, 0x81, 1, 2, 3, 4, 5}), WsError::ProtocolError},
        {"frame over the limit", serverFrame(2, std::string(100, 'x')), WsError::MessageTooLarge, 101},
        {"message over the cap", serverFrame(2, std::string(60, 'x'), false) + serverFrame(0, std::string(60, 'x')),
         WsError::MessageTooLarge, 1 << 20, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto [seen, error] = readAll({c.stream}, c.largestFrame, c.largestMessage);
        EXPECT_TRUE(seen.empty());
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error);
    }
}

TEST(WsFrameReader, LargestFrameIsHeaderPlusPayloadAndIsCheckedBeforeThePayloadArrives) {
    constexpr uint64_t limit = 1024 * 1024;
    const std::string exact = serverFrame(2, std::string(limit - 10, 'x')); // 10 header bytes
    ASSERT_EQ(exact.size(), limit);
    auto [seen, error] = readAll({exact}, limit);
    EXPECT_FALSE(error);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].payload.size(), limit - 10);

    // One byte more: refused from its ten header bytes alone.
    const std::string over = serverFrame(2, std::string(limit - 9, 'x'));
    auto [none, tooLarge] = readAll({std::string_view(over).substr(0, 10)}, limit);
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(*tooLarge, WsError::MessageTooLarge);

    // Fragments may together pass the frame limit, up to the message cap.
    const std::string half(limit / 2, 'y');
    auto [assembled, fine] =
        readAll({serverFrame(2, half, false) + serverFrame(0, half, false) + serverFrame(0, half)}, limit);
    EXPECT_FALSE(fine);
    ASSERT_EQ(assembled.size(), 1u);
    EXPECT_EQ(assembled[0].payload.size(), 3 * half.size());
}

TEST(WsFrameReader, CloseStatusNeedsTwoBytes) {
    for (const auto &[payload, status] : std::vector<std::pair<std::string, std::optional<uint16_t>>>{
             {"", std::nullopt}, {bytesOf({0x03}), std::nullopt}, {bytesOf({0x03, 0xE9}), uint16_t{1001}}}) {
        WsFrameReader reader(1 << 20);
        reader.append(serverFrame(8, payload));
        auto next = reader.next();
        ASSERT_TRUE(next && *next);
        EXPECT_EQ((*next)->kind, WsKind::Close);
        EXPECT_EQ((*next)->closeStatus, status);
        EXPECT_EQ(std::string((*next)->payload), payload);
        EXPECT_TRUE(reader.closeReceived());
    }
}

TEST(WsFrameReader, MessageCapHoldsAtSixteenMebibytes) {
    const std::string chunk(1024 * 1024 - 16, 'z');
    std::string stream = serverFrame(2, chunk, false);
    for (int i = 0; i < 16; ++i)
        stream += serverFrame(0, chunk, false);
    stream += serverFrame(0, "", true);
    auto [seen, error] = readAll({stream});
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, WsError::MessageTooLarge); // 17 fragments of almost 1 MiB pass 16 MiB
}

} // namespace wsframetest
