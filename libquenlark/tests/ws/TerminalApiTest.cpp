// Remote terminals through the C interface on the network transport, against
// the cloud stand-in: events of kinds 5 and 6, error records, disconnect with
// a terminal still attached, and the core-driver program end to end.
#include "WsTestSupport.h"

#include "../core/CoreTestSupport.h"
#include "quenlark_core.h"

#include <mutex>

using namespace quenlark::test;
using nlohmann::json;
using quenlark::transport::HttpMethod;

namespace {

// Terminal events of one session, decoded.
class TerminalEvents {
public:
    static void callback(void *user, uint32_t kind, const char *text) {
        auto *self = static_cast<TerminalEvents *>(user);
        if (kind != QUENLARK_EVENT_PTY_DATA && kind != QUENLARK_EVENT_PTY_CLOSED)
            return;
        std::lock_guard lock(self->m_mutex);
        self->m_events.emplace_back(kind, json::parse(text));
    }
    std::string output(uint64_t handle) {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto &[kind, body] : m_events)
            if (kind == QUENLARK_EVENT_PTY_DATA && body["handle"] == handle)
                text += body["bytes"].get<std::string>();
        return text;
    }
    size_t closed(uint64_t handle) {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto &[kind, body] : m_events)
            n += kind == QUENLARK_EVENT_PTY_CLOSED && body == json{{"handle", handle}};
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, json>> m_events;
};

class TerminalApi : public CloudSessionTest<TerminalEvents> {
protected:
    ErrorView write(quenlark_core_pty *pty, std::string_view text) {
        return take(quenlark_core_pty_write(pty, reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    }
    json terminalLog(size_t n) {
        json log = cloud.adminGet("/__admin/terminal");
        return log.is_array() && log.size() >= n ? log[n - 1] : json();
    }
};

} // namespace

TEST_F(TerminalApi, AttachWriteResizeDetach) {
    // A failed attach does not advance the session's terminal ids.
    cloud.faults(json::array({{{"path", "/api/workspace/sessions/"}, {"action", "status"}, {"status", 401}}}));
    quenlark_core_error err{};
    EXPECT_EQ(quenlark_core_attach_pty(session, "s1", &err), nullptr);
    EXPECT_EQ(take(err), invalid("quenlark_core_attach_pty: error.TransportError"));

    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "s1", &err);
    ASSERT_NE(pty, nullptr);
    EXPECT_EQ(take(err), ok());
    EXPECT_EQ(quenlark_core_pty_handle(pty), 1u); // the transport's handle is 2: ids are the session's own
    EXPECT_EQ(write(pty, "echo hi\n"), ok());
    EXPECT_TRUE(waitUntil([&] {
        const std::string out = events.output(1);
        const size_t first = out.find("hi\r\n");
        return first != std::string::npos && out.find("hi\r\n", first + 1) != std::string::npos;
    })) << events.output(1);
    EXPECT_EQ(take(quenlark_core_pty_resize(pty, 100, 40)), ok());
    EXPECT_EQ(write(pty, "stty size\n"), ok());
    EXPECT_TRUE(waitUntil([&] { return events.output(1).find("40 100") != std::string::npos; })) << events.output(1);
    EXPECT_EQ(write(pty, ""), ok()); // zero bytes reach the transport as an empty frame
    EXPECT_EQ(take(quenlark_core_pty_write(pty, nullptr, 0)), invalid("null bytes"));

    quenlark_core_detach_pty(pty);
    EXPECT_TRUE(waitUntil([&] { return terminalLog(1)["close_code"] == 1000; })) << terminalLog(1);
    EXPECT_EQ(terminalLog(1)["close_reason"], "detach");
    EXPECT_EQ(terminalLog(1)["resizes"], json::parse("[[100,40]]"));
}

TEST_F(TerminalApi, RemoteEndRaisesClosedAndLaterWritesFail) {
    cloud.admin(HttpMethod::Post, "/__admin/terminal", R"({"misbehave":[{"mode":"close","status":1001}]})");
    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "s1", nullptr);
    ASSERT_NE(pty, nullptr);
    EXPECT_TRUE(waitUntil([&] { return events.closed(1) == 1; }));
    // The record stays until detach; writes reach the transport, which fails them.
    EXPECT_TRUE(waitUntil([&] { return write(pty, "x") == invalid("pty_write: error.TransportError"); }));
    quenlark_core_detach_pty(pty);
    EXPECT_EQ(events.closed(1), 1u);
}

TEST_F(TerminalApi, DetachAfterDisconnectStopsTheStreamAndFreesTheSession) {
    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "s1", nullptr);
    ASSERT_NE(pty, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !events.output(1).empty(); })); // the prompt
    quenlark_core_disconnect(std::exchange(session, nullptr));
    EXPECT_EQ(write(pty, "echo late\n"), invalid("pty_write: error.AlreadyClosed"));
    EXPECT_EQ(take(quenlark_core_pty_resize(pty, 1, 1)), invalid("pty_resize: error.AlreadyClosed"));
    EXPECT_TRUE(terminalLog(1)["end"].is_null()); // the terminal keeps the session alive
    quenlark_core_detach_pty(pty);
    EXPECT_TRUE(waitUntil([&] { return terminalLog(1)["close_code"] == 1000; })) << terminalLog(1);
    EXPECT_EQ(terminalLog(1)["close_reason"], "detach");
}

// The acceptance path, typed into core-driver as a user would.
TEST(TerminalDriver, EchoSttyAndDetachThroughTheDriver) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    InteractiveProcess driver({CORE_DRIVER_PATH});
    ASSERT_TRUE(driver.running());
    std::string output; // the bytes of every kind-5 event of terminal 1
    auto until = [&](const std::function<bool()> &done) {
        return driver.readUntil([&](const json &line) {
            if (line.value("kind", 0) == 5) {
                json body = json::parse(line["text"].get<std::string>());
                if (body["handle"] == 1)
                    output += body["bytes"].get<std::string>();
            }
            return done();
        });
    };
    auto run = [&](const std::string &text) {
        driver.send(text);
        const std::string name = text.substr(0, text.find(' '));
        bool answered = false, succeeded = false;
        driver.readUntil([&](const json &line) {
            if (line.value("kind", 0) == 5) {
                json body = json::parse(line["text"].get<std::string>());
                if (body["handle"] == 1)
                    output += body["bytes"].get<std::string>();
            }
            if (line.value("cmd", "") == name) {
                answered = true;
                succeeded = line.value("ok", false);
            }
            return answered;
        });
        return succeeded;
    };
    ASSERT_TRUE(run("bearer test-token"));
    ASSERT_TRUE(run("new"));
    ASSERT_TRUE(run("connect " + cloud.baseUrl()));
    ASSERT_TRUE(run("attach ws-1"));
    ASSERT_TRUE(run(R"(pty-write 1 "echo hi\n")"));
    EXPECT_TRUE(until([&] {
        const size_t first = output.find("hi\r\n");
        return first != std::string::npos && output.find("hi\r\n", first + 1) != std::string::npos;
    })) << output;
    ASSERT_TRUE(run("pty-resize 1 100 40"));
    ASSERT_TRUE(run(R"(pty-write 1 "stty size\n")"));
    EXPECT_TRUE(until([&] { return output.find("40 100") != std::string::npos; })) << output;
    ASSERT_TRUE(run("detach 1"));
    EXPECT_TRUE(waitUntil([&] { return cloud.adminGet("/__admin/terminal")[0]["close_code"] == 1000; }));
    EXPECT_EQ(cloud.adminGet("/__admin/terminal")[0]["close_reason"], "detach");
}
