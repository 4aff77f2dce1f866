// Remote terminals of the network transport against the cloud stand-in's
// terminal endpoint (a real /bin/sh in a pty per connection), and against
// the python3-websockets echo server for what the stand-in never sends.
#include "WsTestSupport.h"

#include "transport/NetTransport.h"
#include "transport/RemoteTerminals.h"

namespace remoteterminaltest {

using namespace quenlark::transport;
using namespace quenlark::test;
using nlohmann::json;
using quenlark::transport::HttpMethod;

namespace {

BearerHook token(std::string value = "test-token") {
    return [value] { return quenlark::core::CoreResult<std::string>(value); };
}

quenlark::core::Endpoints endpointsOf(const CloudProcess &cloud) {
    return {cloud.endpoint(), cloud.endpoint(), cloud.endpoint(), cloud.baseUrl()};
}

// Everything a transport queued, kept across drains.
class Drained {
public:
    explicit Drained(Transport &transport) : m_transport(transport) {}

    const std::vector<Message> &all() {
        m_transport.drain(m_all);
        return m_all;
    }
    // The terminal's output so far, joined.
    std::string output(uint64_t handle) {
        std::string text;
        for (const auto &m : all())
            if (auto *data = std::get_if<PtyData>(&m); data && data->terminal == handle)
                text += data->bytes;
        return text;
    }
    size_t closedCount(uint64_t handle) {
        size_t n = 0;
        for (const auto &m : all())
            if (auto *closed = std::get_if<PtyClosed>(&m); closed && closed->terminal == handle)
                ++n;
        return n;
    }
    bool waitForOutput(uint64_t handle, std::string_view text) {
        return waitUntil([&] { return output(handle).find(text) != std::string::npos; });
    }

private:
    Transport &m_transport;
    std::vector<Message> m_all;
};

// The stand-in's log entry of its `n`th terminal connection (1-based).
json terminalLog(const CloudProcess &cloud, size_t n) {
    json log = cloud.adminGet("/__admin/terminal");
    return log.is_array() && log.size() >= n ? log[n - 1] : json();
}

} // namespace

TEST(RemoteTerminal, AttachTypeResizeAndDetach) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    NetTransport transport(endpointsOf(cloud), token());
    Drained drained(transport);

    auto handle = transport.attachPty("ws-1");
    ASSERT_TRUE(handle);
    EXPECT_EQ(*handle, 1u);
    const std::string input = "echo hi\n";
    ASSERT_TRUE(transport.ptyWrite(1, {reinterpret_cast<const uint8_t *>(input.data()), input.size()}));
    // The line discipline echoes "echo hi\r\n" at once; the shell's "hi\r\n" follows.
    EXPECT_TRUE(waitUntil([&] {
        const std::string out = drained.output(1);
        const size_t first = out.find("hi\r\n");
        return first != std::string::npos && out.find("hi\r\n", first + 1) != std::string::npos;
    })) << drained.output(1);

    ASSERT_TRUE(transport.ptyResize(1, 100, 40));
    const std::string stty = "stty size\n";
    ASSERT_TRUE(transport.ptyWrite(1, {reinterpret_cast<const uint8_t *>(stty.data()), stty.size()}));
    EXPECT_TRUE(drained.waitForOutput(1, "40 100")) << drained.output(1);

    json entry = terminalLog(cloud, 1);
    EXPECT_EQ(entry["session"], "ws-1");
    EXPECT_EQ(entry["protocol"], "terminal");
    EXPECT_EQ(entry["authorization"], "Bearer test-token");
    EXPECT_EQ(entry["origin"], cloud.baseUrl());
    EXPECT_EQ(entry["resizes"], json::parse("[[100,40]]"));
    EXPECT_EQ(entry["input_bytes"], input.size() + stty.size());

    EXPECT_TRUE(transport.detachPty(1));
    EXPECT_TRUE(transport.detachPty(1)); // a second detach does nothing
    const uint8_t byte = 'x';
    EXPECT_EQ(transport.ptyWrite(1, {&byte, 1}).error(), quenlark::core::CoreError::InvalidArgument);
    EXPECT_EQ(transport.ptyResize(1, 1, 1).error(), quenlark::core::CoreError::InvalidArgument);
    EXPECT_TRUE(waitUntil([&] { return terminalLog(cloud, 1)["close_code"] == 1000; })) << terminalLog(cloud, 1);
    EXPECT_EQ(terminalLog(cloud, 1)["close_reason"], "detach");
    EXPECT_LE(drained.closedCount(1), 1u); // the reader may report the end it caused, once
}

TEST(RemoteTerminal, FailedAttachesConsumeHandlesAndRegisterNothing) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    {
        NetTransport transport(endpointsOf(cloud), token());
        cloud.faults(json::array({{{"path", "/api/workspace/sessions/"}, {"action", "status"}, {"status", 401}},
                                  {{"path", "/api/workspace/sessions/"}, {"action", "status"}, {"status", 403}},
                                  {{"path", "/api/workspace/sessions/"}, {"action", "drop"}}}));
        cloud.admin(HttpMethod::Post, "/__admin/terminal", R"({"misbehave":["wrong-accept"]})");
        for (int i = 0; i < 4; ++i) {
            auto failed = transport.attachPty("s");
            ASSERT_FALSE(failed) << "attempt " << i;
            EXPECT_EQ(failed.error(), quenlark::core::CoreError::TransportError);
        }
        EXPECT_EQ(transport.attachPty("s"), 5u);
        const uint8_t byte = 'x';
        for (uint64_t failed = 1; failed <= 4; ++failed)
            EXPECT_EQ(transport.ptyWrite(failed, {&byte, 1}).error(), quenlark::core::CoreError::InvalidArgument);
        EXPECT_TRUE(transport.ptyWrite(5, {&byte, 1}));
    }
    // Without credentials nothing is even sent.
    cloud.admin(HttpMethod::Delete, "/__admin/requests");
    NetTransport anonymous(endpointsOf(cloud), [] {
        return quenlark::core::CoreResult<std::string>(std::unexpected(quenlark::core::CoreError::AuthExpired));
    });
    EXPECT_EQ(anonymous.attachPty("s").error(), quenlark::core::CoreError::TransportError);
    EXPECT_TRUE(cloud.adminGet("/__admin/requests").empty());
    // Nobody listening.
    quenlark::core::Endpoints nowhere = endpointsOf(cloud);
    cloud.stop();
    NetTransport unreachable(nowhere, token());
    EXPECT_EQ(unreachable.attachPty("s").error(), quenlark::core::CoreError::TransportError);
}

TEST(RemoteTerminal, SessionIdIsOnePercentEncodedSegment) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    NetTransport transport(endpointsOf(cloud), token());
    ASSERT_TRUE(transport.attachPty("a/b c\nd"));
    ASSERT_TRUE(transport.attachPty(""));
    ASSERT_TRUE(transport.attachPty("Az09-._~"));
    // "." and ".." would name another path once a server or proxy resolved them: nothing is sent.
    for (const char *dots : {".", ".."})
        EXPECT_EQ(transport.attachPty(dots).error(), quenlark::core::CoreError::TransportError) << dots;
    json requests = cloud.adminGet("/__admin/requests");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["target"], "/api/workspace/sessions/a%2Fb%20c%0Ad/terminal");
    EXPECT_EQ(requests[1]["target"], "/api/workspace/sessions//terminal");
    EXPECT_EQ(requests[2]["target"], "/api/workspace/sessions/Az09-._~/terminal");
    EXPECT_EQ(terminalLog(cloud, 1)["session"], "a/b c\nd");
}

TEST(RemoteTerminal, EveryServerEndingGivesOneClosedMessage) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    NetTransport transport(endpointsOf(cloud), token());
    Drained drained(transport);
    const std::vector<std::string> modes = {R"({"mode":"close","status":1011})", R"({"mode":"oversize"})",
                                            R"({"mode":"abort"})"};
    for (size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(modes[i]);
        cloud.admin(HttpMethod::Post, "/__admin/terminal", R"({"misbehave":[)" + modes[i] + "]}");
        auto handle = transport.attachPty("s");
        ASSERT_TRUE(handle);
        EXPECT_TRUE(waitUntil([&] { return drained.closedCount(*handle) == 1; }));
        if (i == 0) {
            // The socket refuses writes soon after the server has gone.
            const uint8_t byte = 'x';
            EXPECT_TRUE(waitUntil([&] { return !transport.ptyWrite(*handle, {&byte, 1}); }));
        }
        ASSERT_TRUE(transport.detachPty(*handle)); // joins the reader: nothing more can come
        EXPECT_EQ(drained.closedCount(*handle), 1u);
        EXPECT_EQ(drained.output(*handle), ""); // the oversized frame is never delivered
    }
    // The shell exiting is a server close too.
    auto handle = transport.attachPty("s");
    ASSERT_TRUE(handle);
    const std::string bye = "exit\n";
    ASSERT_TRUE(transport.ptyWrite(*handle, {reinterpret_cast<const uint8_t *>(bye.data()), bye.size()}));
    EXPECT_TRUE(waitUntil([&] { return drained.closedCount(*handle) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return terminalLog(cloud, 4)["end"] == "shell-exited"; })) << terminalLog(cloud, 4);
}

TEST(RemoteTerminal, ShutdownClosesEveryTerminalPromptly) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    auto transport = std::make_unique<NetTransport>(endpointsOf(cloud), token());
    ASSERT_EQ(transport->attachPty("one"), 1u);
    ASSERT_EQ(transport->attachPty("two"), 2u);
    const auto start = std::chrono::steady_clock::now();
    transport.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (size_t n : {1u, 2u}) {
        EXPECT_TRUE(waitUntil([&] { return terminalLog(cloud, n)["close_code"] == 1000; })) << terminalLog(cloud, n);
        EXPECT_EQ(terminalLog(cloud, n)["close_reason"], "shutdown");
    }
}

// The stand-in answers with binary frames only; an echo server shows that a
// text message is terminal data as well, and that an empty write is an
// empty binary frame.
TEST(RemoteTerminal, TextFromTheServerIsDataAndEmptyWritesAreFrames) {
    TempDir dir;
    PythonEchoServer echo(dir.path());
    ASSERT_NE(echo.port(), 0);
    MessageQueue queue;
    RemoteTerminals terminals(echo.endpoint(), "http://127.0.0.1", token(),
                              [&queue](Message m) { queue.push(std::move(m)); }, {2000, 2000});
    auto handle = terminals.attach("x");
    ASSERT_TRUE(handle);
    ASSERT_TRUE(terminals.resize(*handle, 0, 0));
    ASSERT_TRUE(terminals.write(*handle, {}));
    std::vector<Message> got;
    ASSERT_TRUE(waitUntil([&] {
        queue.drainInto(got);
        return got.size() >= 2;
    }));
    ASSERT_TRUE(std::holds_alternative<PtyData>(got[0]));
    EXPECT_EQ(std::get<PtyData>(got[0]).bytes, R"({"type":"resize","cols":0,"rows":0})");
    ASSERT_TRUE(std::holds_alternative<PtyData>(got[1]));
    EXPECT_EQ(std::get<PtyData>(got[1]).bytes, "");
}

} // namespace remoteterminaltest
