// The client against a scripted loopback peer: the request it sends, the
// answers it refuses, control frames it answers, and closing from another thread.
#include "WsTestSupport.h"

#include "transport/WsClient.h"

#include <future>

namespace wsclienttest {

using namespace quenlark::transport;
using namespace quenlark::test;

namespace {

WsParams paramsFor(const ScriptedPeer &peer) {
    WsParams params;
    params.endpoint = peer.endpoint();
    params.path = "/api/workspace/sessions/s1/terminal";
    params.origin = "http://127.0.0.1:4000";
    params.bearer = "tok";
    params.subprotocol = "terminal";
    params.timeouts = {2000, 2000};
    return params;
}

} // namespace

TEST(WsClient, SendsTheRequestAndReadsFramesThatCameWithTheAnswer) {
    std::string head;
    std::vector<ClientFrame> frames;
    ScriptedPeer peer([&](int fd) {
        head = readHead(fd);
        // The answer and a first frame in one piece.
        sendAll(fd, acceptingAnswer(head, "Sec-WebSocket-Protocol: terminal\r\n") + serverFrame(1, "early"));
        for (int i = 0; i < 2; ++i)
            if (auto frame = readClientFrame(fd))
                frames.push_back(*frame);
    });
    auto client = WsClient::connect(paramsFor(peer));
    ASSERT_TRUE(client) << wsErrorName(client.error());
    auto message = (*client)->readMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WsKind::Text);
    EXPECT_EQ(message->payload, "early");
    EXPECT_EQ((*client)->protocol(), "terminal");
    ASSERT_TRUE((*client)->writeFrame(WsOpcode::Binary, "one", true));
    ASSERT_TRUE((*client)->writeFrame(WsOpcode::Binary, "two", true));
    peer.join();

    EXPECT_TRUE(head.starts_with("GET /api/workspace/sessions/s1/terminal HTTP/1.1\r\nHost: 127.0.0.1\r\n")) << head;
    EXPECT_EQ(headerValue(head, "Origin"), "http://127.0.0.1:4000");
    EXPECT_EQ(headerValue(head, "Sec-WebSocket-Protocol"), "terminal");
    EXPECT_EQ(headerValue(head, "Authorization"), "Bearer tok");
    EXPECT_EQ(headerValue(head, "Sec-WebSocket-Version"), "13");
    const std::string key = headerValue(head, "Sec-WebSocket-Key");
    EXPECT_EQ(key.size(), 24u); // 16 random bytes in base64
    EXPECT_TRUE(key.ends_with("=="));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, "one");
    EXPECT_EQ(frames[1].payload, "two");
    EXPECT_TRUE(frames[0].final);
    EXPECT_EQ(frames[0].opcode, 2);
    EXPECT_NE(frames[0].mask, frames[1].mask); // fresh random masks
}

TEST(WsClient, RefusedAndBrokenHandshakes) {
    struct Case {
        const char *name;
        std::function<void(int, const std::string &)> answer;
        WsError error;
    };
    const std::vector<Case> cases = {
        {"401",
         [](int fd, const std::string &) { sendAll(fd, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"); },
         WsError::HandshakeUnauthorized},
        {"403", [](int fd, const std::string &) { sendAll(fd, "HTTP/1.1 403 Forbidden\r\n\r\n"); },
         WsError::HandshakeOriginRejected},
        {"wrong key",
         [](int fd, const std::string &) {
             sendAll(fd, "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
         },
         WsError::HandshakeBadAcceptKey},
        {"closed mid-answer", [](int fd, const std::string &) { sendAll(fd, "HTTP/1.1 101 OK\r\nUpg"); },
         WsError::AbruptDisconnect},
        {"endless head",
         [](int fd, const std::string &) {
             sendAll(fd, "HTTP/1.1 101 OK\r\n");
             const std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";
             for (int i = 0; i < 80; ++i) // the client may have given up before the end
                 if (::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL) <= 0)
                     break;
         },
         WsError::HandshakeMalformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer([&](int fd) {
            const std::string head = readHead(fd);
            c.answer(fd, head);
            ::shutdown(fd, SHUT_WR);
            readExactly(fd, 1); // until the client has gone
        });
        auto client = WsClient::connect(paramsFor(peer));
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error(), c.error) << wsErrorName(client.error());
    }
    // Nothing listens: the connection cannot be opened.
    WsParams params;
    {
        ScriptedPeer gone([](int) {});
        params = paramsFor(gone);
    }
    auto refused = WsClient::connect(params);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), WsError::IoError);
}

TEST(WsClient, AnswersPingsAndClosesAndTellsHowTheStreamEnded) {
    std::vector<ClientFrame> answers;
    ScriptedPeer peer([&](int fd) {
        sendAll(fd, acceptingAnswer(readHead(fd)));
        sendAll(fd, serverFrame(9, "p1"));
        answers.push_back(readClientFrame(fd).value_or(ClientFrame{}));
        sendAll(fd, serverFrame(8, "\x03")); // one byte: no status, so no answer
        sendAll(fd, serverFrame(8, "\x03\xE9going"));
        answers.push_back(readClientFrame(fd).value_or(ClientFrame{}));
        ::shutdown(fd, SHUT_WR);
    });
    auto client = WsClient::connect(paramsFor(peer));
    ASSERT_TRUE(client);
    auto ping = (*client)->readMessage();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->kind, WsKind::Ping);
    EXPECT_EQ(ping->payload, "p1");
    auto shortClose = (*client)->readMessage();
    ASSERT_TRUE(shortClose);
    EXPECT_EQ(shortClose->kind, WsKind::Close);
    EXPECT_EQ(shortClose->closeStatus, std::nullopt);
    auto close = (*client)->readMessage();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, WsKind::Close);
    EXPECT_EQ(close->closeStatus, 1001);
    EXPECT_EQ(close->payload, "\x03\xE9going");
    auto end = (*client)->readMessage();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), WsError::PeerClosed);
    peer.join();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].opcode, 10);
    EXPECT_EQ(answers[0].payload, "p1");
    EXPECT_EQ(answers[1].opcode, 8); // the first answer to a close is to the one with a status
    EXPECT_EQ(answers[1].payload, "\x03\xE9");
}

TEST(WsClient, EndWithoutCloseFrameIsAbrupt) {
    ScriptedPeer peer([&](int fd) {
        sendAll(fd, acceptingAnswer(readHead(fd)) + serverFrame(2, "x", false));
        ::shutdown(fd, SHUT_WR);
    });
    auto client = WsClient::connect(paramsFor(peer));
    ASSERT_TRUE(client);
    auto end = (*client)->readMessage();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), WsError::AbruptDisconnect);
}

TEST(WsClient, CloseSocketFromAnotherThreadEndsABlockedRead) {
    std::promise<void> finished;
    ScriptedPeer peer([&](int fd) {
        sendAll(fd, acceptingAnswer(readHead(fd)));
        finished.get_future().wait_for(std::chrono::seconds(10)); // silent until the test is done
    });
    auto client = WsClient::connect(paramsFor(peer));
    ASSERT_TRUE(client);
    WsClient &ws = **client;
    auto reader = std::async(std::launch::async, [&ws] { return ws.readMessage(); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ws.closeSocket();
    ws.closeSocket(); // once is enough; again does nothing
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto result = reader.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), WsError::AlreadyClosed);
    auto write = ws.writeFrame(WsOpcode::Binary, "late", true);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error(), WsError::AlreadyClosed);
    finished.set_value();
}

} // namespace wsclienttest
