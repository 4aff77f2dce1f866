// The upgrade request text and the checks of the server's answer.
#include "transport/WsHandshake.h"
#include "transport/RemoteTerminals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wshandshaketest {

using namespace quenlark::transport;

TEST(WsHandshake, AcceptKeyOfTheRfcExample) {
    // RFC 6455 1.3.
    EXPECT_EQ(expectedAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(base64Encode(std::string(16, '\0')), "AAAAAAAAAAAAAAAAAAAAAA==");
    EXPECT_EQ(base64Encode("ab"), "YWI=");
    EXPECT_EQ(base64Encode(""), "");
}

TEST(WsHandshake, RequestTextByteForByte) {
    WsRequestFields fields{"cloud.example", "/api/workspace/sessions/s%201/terminal", "https://cloud.example:8443",
                           std::string_view("terminal"), std::string_view("tok")};
    auto request = handshakeRequest(fields, "dGhlIHNhbXBsZSBub25jZQ==");
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, "GET /api/workspace/sessions/s%201/terminal HTTP/1.1\r\n"
                        "Host: cloud.example\r\n"
                        "Upgrade: websocket\r\n"
                        "Connection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n"
                        "Origin: https://cloud.example:8443\r\n"
                        "Sec-WebSocket-Protocol: terminal\r\n"
                        "Authorization: Bearer tok\r\n"
                        "\r\n");
    fields.subprotocol.reset();
    fields.bearer.reset();
    request = handshakeRequest(fields, "k");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->find("Sec-WebSocket-Protocol"), std::string::npos);
    EXPECT_EQ(request->find("Authorization"), std::string::npos);
    EXPECT_TRUE(request->ends_with("Origin: https://cloud.example:8443\r\n\r\n"));
}

TEST(WsHandshake, FieldsThatWouldSplitTheRequestAreRefused) {
    const std::string nul("a\0b", 3);
    for (std::string_view bad :
         {std::string_view("tok\r\nX-Evil: 1"), std::string_view("tok\n"), std::string_view(nul)}) {
        WsRequestFields fields{"h", "/p", "o", std::nullopt, bad};
        EXPECT_EQ(handshakeRequest(fields, "k").error(), WsError::InvalidHeaderValue);
        fields = {"h", "/p", bad, std::nullopt, std::nullopt};
        EXPECT_EQ(handshakeRequest(fields, "k").error(), WsError::InvalidHeaderValue);
        fields = {"h", "/p", "o", bad, std::nullopt};
        EXPECT_EQ(handshakeRequest(fields, "k").error(), WsError::InvalidHeaderValue);
    }
    WsRequestFields spaced{"h", "/a b", "o", std::nullopt, std::nullopt};
    EXPECT_EQ(handshakeRequest(spaced, "k").error(), WsError::InvalidHeaderValue);
}

TEST(WsHandshake, AnswersTable) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string accept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
    struct Case {
        const char *name;
        std::string head;
        std::optional<WsError> error;
    };
    const std::vector<Case> cases = {
        {"plain",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
             accept,
         std::nullopt},
        {"mixed case, keep-alive first",
         "HTTP/1.1 101 OK\r\nuPGRADE:  WebSocket \r\nCONNECTION: keep-alive, upgrade\r\nsec-websocket-accept:\t" +
             accept + "\t",
         std::nullopt},
        {"keep-alive alone",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: keep-alive\r\nSec-WebSocket-Accept: " + accept,
         WsError::HandshakeMissingUpgrade},
        {"no upgrade header", "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept,
         WsError::HandshakeMissingUpgrade},
        {"upgrade to something else",
         "HTTP/1.1 101 OK\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept,
         WsError::HandshakeMissingUpgrade},
        {"no accept", "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade", WsError::HandshakeMissingUpgrade},
        {"wrong accept",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
         "dGhlIHNhbXBsZSBub25jZQ==",
         WsError::HandshakeBadAcceptKey},
        {"last accept wins",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
             "\r\nSec-WebSocket-Accept: x",
         WsError::HandshakeBadAcceptKey},
        {"line without colon skipped",
         "HTTP/1.1 101 OK\r\nnonsense\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept,
         std::nullopt},
        {"401", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0", WsError::HandshakeUnauthorized},
        {"403", "HTTP/1.1 403 Forbidden", WsError::HandshakeOriginRejected},
        {"200", "HTTP/1.1 200 OK\r\nUpgrade: websocket", WsError::HandshakeBadStatus},
        {"no status", "HTTP/1.1", WsError::HandshakeMalformed},
        {"status not a number", "HTTP/1.1 1O1 OK", WsError::HandshakeMalformed},
        {"status above 16 bits", "HTTP/1.1 65536 OK", WsError::HandshakeMalformed},
        {"empty", "", WsError::HandshakeMalformed},
        {"NUL in a value", std::string("HTTP/1.1 101 OK\r\nUpgrade: web\0socket", 36), WsError::HandshakeMalformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto head = parseHandshakeHead(c.head);
        WsResult<void> result = head ? checkHandshake(*head, key) : WsResult<void>(std::unexpected(head.error()));
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result);
        }
    }
    EXPECT_EQ(handshakeHeadEnd("HTTP/1.1 101 OK\r\nA: b\r\n\r\n\x81\x00"), 25u);
    EXPECT_EQ(handshakeHeadEnd("HTTP/1.1 101 OK\r\nA: b\r\n\r"), std::nullopt);
}

TEST(RemoteTerminalWire, PathsAndResizeTexts) {
    EXPECT_EQ(terminalPath("ws-1_a.b~c"), "/api/workspace/sessions/ws-1_a.b~c/terminal");
    EXPECT_EQ(terminalPath("a/b c\nd"), "/api/workspace/sessions/a%2Fb%20c%0Ad/terminal");
    EXPECT_EQ(terminalPath(""), "/api/workspace/sessions//terminal");
    EXPECT_EQ(resizeText(0, 0), R"({"type":"resize","cols":0,"rows":0})");
    EXPECT_EQ(resizeText(65535, 40), R"({"type":"resize","cols":65535,"rows":40})");
    EXPECT_EQ(resizeText(100, 40), R"({"type":"resize","cols":100,"rows":40})");
}

} // namespace wshandshaketest
