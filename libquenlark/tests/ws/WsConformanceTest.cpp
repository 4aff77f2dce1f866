// Frames against an independent implementation: Debian's python3-websockets
// echo server returns messages of every length form, sent whole or in
// fragments with pings between them, and sends fragmented messages with
// pings of its own between the fragments.
#include "WsTestSupport.h"

#include "transport/WsClient.h"

namespace wsconformancetest {

using namespace quenlark::transport;
using namespace quenlark::test;

namespace {

class WsConformance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        m_server = std::make_unique<PythonEchoServer>(m_dir.path());
        ASSERT_NE(m_server->port(), 0) << "python3-websockets echo server did not start";
        WsParams params;
        params.endpoint = m_server->endpoint();
        params.path = "/echo";
        params.origin = "http://127.0.0.1";
        params.subprotocol = "terminal";
        params.largestFrame = 2 * 1024 * 1024; // the 1 MiB message comes back as one frame
        params.timeouts = {5000, 10000};
        auto client = WsClient::connect(params);
        ASSERT_TRUE(client) << wsErrorName(client.error());
        m_client = std::move(*client);
    }

    // Reads until a data message arrives; counts the control frames on the way.
    WsResult<std::pair<WsKind, std::string>> nextData(int &pings, int &pongs) {
        for (;;) {
            auto message = m_client->readMessage();
            if (!message)
                return std::unexpected(message.error());
            if (message->kind == WsKind::Ping)
                ++pings;
            else if (message->kind == WsKind::Pong)
                ++pongs;
            else if (message->kind == WsKind::Close)
                return std::unexpected(WsError::PeerClosed);
            else
                return std::pair{message->kind, std::string(message->payload)};
        }
    }

    TempDir m_dir;
    std::unique_ptr<PythonEchoServer> m_server;
    std::unique_ptr<WsClient> m_client;
};

std::string patterned(size_t size, bool text) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = text ? static_cast<char>('a' + i % 26) : static_cast<char>(i * 31 + 7);
    return out;
}

} // namespace

TEST_F(WsConformance, EchoesEveryLengthWholeAndFragmented) {
    const size_t sizes[] = {0, 125, 126, 65535, 65536, 1024 * 1024};
    for (bool text : {false, true}) {
        for (size_t size : sizes) {
            for (bool fragmented : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "size " << size << (text ? " text" : " binary") << (fragmented ? " fragmented" : ""));
                const std::string payload = patterned(size, text);
                const WsOpcode opcode = text ? WsOpcode::Text : WsOpcode::Binary;
                int sentPings = 0;
                if (!fragmented) {
                    ASSERT_TRUE(m_client->writeFrame(opcode, payload, true));
                } else {
                    // Three fragments (the first may be empty), a ping between each.
                    const size_t third = size / 3;
                    ASSERT_TRUE(m_client->writeFrame(opcode, std::string_view(payload).substr(0, third), false));
                    ASSERT_TRUE(m_client->writeFrame(WsOpcode::Ping, "p1", true));
                    ASSERT_TRUE(m_client->writeFrame(WsOpcode::Continuation,
                                                     std::string_view(payload).substr(third, third), false));
                    ASSERT_TRUE(m_client->writeFrame(WsOpcode::Ping, "p2", true));
                    ASSERT_TRUE(m_client->writeFrame(WsOpcode::Continuation,
                                                     std::string_view(payload).substr(2 * third), true));
                    sentPings = 2;
                }
                int pings = 0, pongs = 0;
                auto echoed = nextData(pings, pongs);
                ASSERT_TRUE(echoed) << wsErrorName(echoed.error());
                EXPECT_EQ(echoed->first, text ? WsKind::Text : WsKind::Binary);
                ASSERT_EQ(echoed->second.size(), payload.size());
                EXPECT_TRUE(echoed->second == payload);
                // The server answers each ping once; pongs may trail the message.
                while (pongs < sentPings) {
                    auto message = m_client->readMessage();
                    ASSERT_TRUE(message);
                    ASSERT_EQ(message->kind, WsKind::Pong);
                    ++pongs;
                }
                EXPECT_EQ(pongs, sentPings);
            }
        }
    }
}

TEST_F(WsConformance, ServerFragmentsWithPingsBetweenAreAssembledAndAnswered) {
    for (const auto &[count, size] :
         std::vector<std::pair<int, size_t>>{{2, 0}, {3, 126}, {4, 65536}, {2, 1024 * 1024}}) {
        SCOPED_TRACE(::testing::Message() << count << " fragments of " << size);
        ASSERT_TRUE(m_client->writeFrame(WsOpcode::Text,
                                         "fragments " + std::to_string(count) + " " + std::to_string(size), true));
        int pings = 0, pongs = 0;
        auto message = nextData(pings, pongs);
        ASSERT_TRUE(message) << wsErrorName(message.error());
        EXPECT_EQ(message->first, WsKind::Binary);
        std::string expected;
        for (int i = 0; i < count; ++i)
            expected.append(size, static_cast<char>('A' + i));
        ASSERT_EQ(message->second.size(), expected.size());
        EXPECT_TRUE(message->second == expected);
        EXPECT_EQ(pings, count - 1);
    }
    // The pongs we sent kept the connection in good standing: an echo still works.
    ASSERT_TRUE(m_client->writeFrame(WsOpcode::Text, "still here", true));
    int pings = 0, pongs = 0;
    auto echoed = nextData(pings, pongs);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->second, "still here");
}

TEST_F(WsConformance, CloseHandshakeEndsWithPeerClosed) {
    ASSERT_TRUE(m_client->sendClose(1000, "bye"));
    auto close = m_client->readMessage();
    ASSERT_TRUE(close) << wsErrorName(close.error());
    EXPECT_EQ(close->kind, WsKind::Close);
    EXPECT_EQ(close->closeStatus, 1000);
    auto end = m_client->readMessage();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), WsError::PeerClosed);
}

} // namespace wsconformancetest
