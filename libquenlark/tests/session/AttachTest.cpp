// session.attach with Python's socket.recv_fds as the peer: the reply line, the replayed
// history, and a working master descriptor; attachment rules across connections.
#include "TestDaemon.h"

#include <gtest/gtest.h>

#include <fstream>

namespace attachtest {

using namespace quenlark::test;

namespace {

// Attaches, prints one JSON line about what it got, optionally types into the terminal and
// waits for an answer, then holds the connection until its standard input closes.
const char *kAttachScript = R"PY(
import base64, json, os, select, socket, sys, time
path, sid, typed, expect = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(path)
s.sendall((json.dumps({"jsonrpc": "2.0", "id": 1, "method": "session.attach",
                       "params": {"sessionId": sid}}, separators=(",", ":")) + "\n").encode())
data, fds, _, _ = socket.recv_fds(s, 1 << 20, 1)
while not data.endswith(b"\n"):
    more = s.recv(1 << 20)
    if not more:
        break
    data += more
line = data.split(b"\n")[0].decode()
out = {"line": line, "fds": len(fds)}
reply = json.loads(line)
if "result" in reply:
    out["replay"] = base64.b64decode(reply["result"]["replayBase64"]).decode("latin-1")
if fds:
    fd = fds[0]
    out["isatty"] = os.isatty(fd)
    if typed:
        os.write(fd, typed.encode() + b"\r")
        seen, deadline = b"", time.time() + 10
        while expect.encode() not in seen and time.time() < deadline:
            r, _, _ = select.select([fd], [], [], 0.2)
            if r:
                seen += os.read(fd, 4096)
        out["answered"] = expect.encode() in seen
print(json.dumps(out), flush=True)
sys.stdin.read()
)PY";

struct Attacher {
    std::unique_ptr<ChildProcess> process;
    std::string result; // the JSON line the script printed
};

Attacher attachWithPython(const TempDir &dir, const std::string &socket, const std::string &id,
                          const std::string &typed = "", const std::string &expect = "") {
    std::string script = dir.file("attach.py");
    std::ofstream(script) << kAttachScript;
    Attacher a;
    a.process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", script, socket, id, typed, expect}, baseEnvironment(dir.path()));
    a.result = a.process->readLine(20s).value_or("");
    return a;
}

const std::string kShell = R"("shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin","PS1":"$ "})";

} // namespace

TEST(SessionAttach, DescriptorReplayAndSingleAttachment) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    std::string id = createSession(client, "{" + kShell + R"(,"command":"echo before-attach; exec sh"})");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually([&] {
        return client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"("}})")
                   .find("before-attach") != std::string::npos;
    }));

    auto first = attachWithPython(dir, daemon.socket(), id, "echo $((6*7))", "42");
    ASSERT_FALSE(first.result.empty()) << first.process->takeStderr();
    EXPECT_NE(first.result.find(R"("fds": 1)"), std::string::npos) << first.result;
    EXPECT_NE(first.result.find(R"("isatty": true)"), std::string::npos) << first.result;
    EXPECT_NE(first.result.find(R"("answered": true)"), std::string::npos) << first.result;
    EXPECT_NE(first.result.find(R"(\"state\":\"running\",)"), std::string::npos) << first.result;
    EXPECT_NE(first.result.find(R"(\"exitStatus\":null,\"replayBase64\":\")"), std::string::npos) << first.result;
    EXPECT_NE(first.result.find(R"("replay": "before-attach\r\n)"), std::string::npos) << first.result;

    // While the first holds it, every other attach is refused, also from this connection.
    std::string refused = client.call(R"({"id":5,"method":"session.attach","params":{"sessionId":")" + id + R"("}})");
    EXPECT_EQ(refused, "{\"jsonrpc\":\"2.0\",\"id\":5,\"error\":{\"code\":-32000,\"message\":\"AlreadyAttached\"}}\n");
    // Output written while attached went to the attached client, not the history.
    std::string captured = client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"("}})");
    EXPECT_EQ(captured.find(R"(42\r\n)"), std::string::npos) << captured; // not "42": the session id may hold it

    // Closing the attaching connection detaches; output while detached is replayed next time.
    first.process->closeStdin();
    ASSERT_TRUE(first.process->wait());
    auto info = [&] {
        return client.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };
    ASSERT_TRUE(eventually([&] { return info().find(R"("state":"detached")") != std::string::npos; }));
    client.call(R"({"id":1,"method":"session.send","params":{"sessionId":")" + id +
                R"(","text":"echo while-detached","enter":true}})");
    ASSERT_TRUE(eventually([&] {
        return client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"("}})")
                   .find(R"(while-detached\r\n)") != std::string::npos;
    }));
    auto second = attachWithPython(dir, daemon.socket(), id);
    EXPECT_NE(second.result.find("while-detached"), std::string::npos) << second.result;
    EXPECT_NE(second.result.find(R"("fds": 1)"), std::string::npos) << second.result;

    // The attaching connection closing releases the attachment; a new attach then succeeds.
    second.process->closeStdin();
    ASSERT_TRUE(second.process->wait());
    ASSERT_TRUE(eventually([&] { return info().find(R"("state":"detached")") != std::string::npos; }));
    auto third = attachWithPython(dir, daemon.socket(), id);
    EXPECT_NE(third.result.find(R"("fds": 1)"), std::string::npos) << third.result;

    // Terminating an attached session takes it out of the attaching connection's list; that
    // connection closing later changes nothing, and the session can no longer be attached.
    client.call(R"({"id":7,"method":"session.terminate","params":{"sessionId":")" + id + R"("}})");
    third.process->closeStdin();
    ASSERT_TRUE(third.process->wait());
    EXPECT_EQ(info(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32000,\"message\":\"session not found\"}}\n");
}

// Only the connection holding an attachment can detach it; another client's detach is refused
// and changes nothing. A session that is not attached answers "detached" to anyone.
TEST(SessionAttach, DetachBelongsToTheAttachingConnection) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient holder(daemon.socket());
    LineClient other(daemon.socket());
    std::string id = createSession(other, "{" + kShell + "}");
    ASSERT_FALSE(id.empty());
    auto request = [&](int requestId, const std::string &method) {
        return R"({"id":)" + std::to_string(requestId) + R"(,"method":")" + method + R"(","params":{"sessionId":")" +
               id + R"("}})";
    };
    auto state = [&] { return stringMember(other.call(request(1, "session.info")), "state"); };
    const std::string detached = "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"ok\":true,\"state\":\"detached\"}}\n";

    // The holder attaches (its line reader drops the descriptor; the attachment stands).
    ASSERT_NE(holder.call(request(2, "session.attach")).find(R"("replayBase64")"), std::string::npos);
    ASSERT_EQ(state(), "running");

    EXPECT_EQ(other.call(request(3, "session.detach")),
              "{\"jsonrpc\":\"2.0\",\"id\":3,\"error\":{\"code\":-32000,\"message\":\"AttachedByAnotherClient\"}}\n");
    EXPECT_EQ(state(), "running");
    EXPECT_EQ(other.call(request(4, "session.attach")),
              "{\"jsonrpc\":\"2.0\",\"id\":4,\"error\":{\"code\":-32000,\"message\":\"AlreadyAttached\"}}\n");

    EXPECT_EQ(holder.call(request(3, "session.detach")), detached);
    EXPECT_EQ(state(), "detached");
    EXPECT_EQ(other.call(request(3, "session.detach")), detached); // not attached: nothing to refuse
    EXPECT_EQ(holder.call(request(3, "session.detach")), detached);
}

// While a client is attached, a new foreground job is announced to every connection.
TEST(SessionAttach, ForegroundChangesAreNotified) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    LineClient bystander(daemon.socket());
    std::string id = createSession(client, "{" + kShell + "}");
    ASSERT_FALSE(id.empty());
    auto a = attachWithPython(dir, daemon.socket(), id, "sleep 2; echo done-$((1+1))", "done-2");
    EXPECT_NE(a.result.find(R"("answered": true)"), std::string::npos) << a.result;
    std::optional<std::string> note;
    while ((note = bystander.readLine(5s)) && note->find("foreground_changed") == std::string::npos) {
    }
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->starts_with(R"({"jsonrpc":"2.0","method":"foreground_changed","params":{"session_id":")" + id +
                                  R"(","pid":)"))
        << *note;
    EXPECT_TRUE(note->ends_with(R"(,"comm":"sleep","argv":["sleep","2"]}})"
                                "\n"))
        << *note;
    a.process->closeStdin();
    a.process->wait();
}

TEST(SessionAttach, TerminatedSessionSendsNoDescriptor) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    std::string id = createSession(client, "{" + kShell + R"(,"command":"exit 0"})");
    ASSERT_TRUE(eventually([&] {
        return client.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})")
                   .find("terminated") != std::string::npos;
    }));
    auto a = attachWithPython(dir, daemon.socket(), id);
    EXPECT_NE(a.result.find(R"("fds": 0)"), std::string::npos) << a.result;
    EXPECT_NE(a.result.find(R"(-32000,\"message\":\"SessionTerminated\")"), std::string::npos) << a.result;
    EXPECT_EQ(client.call(R"({"id":2,"method":"session.detach","params":{"sessionId":")" + id + R"("}})"),
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32000,\"message\":\"SessionTerminated\"}}\n");
}

// The replay carries the newest 262,144 bytes of history, all of it when there is no more.
TEST(SessionAttach, ReplayBoundaries) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    struct Case {
        const char *name;
        std::size_t total; // bytes the session writes: "b" then "a"s
        std::size_t scrollback;
        std::size_t replayed;
        bool startsWithB;
    };
    const Case cases[] = {
        {"empty history", 0, 1048576, 0, false},
        {"exactly the limit", 262144, 1048576, 262144, true},
        {"more than the limit", 300000, 1048576, 262144, false},
        {"ring smaller than the limit", 300000, 100000, 100000, false},
    };
    for (const auto &c : cases) {
        std::string command = c.total == 0 ? "sleep 100"
                                           : "stty -opost; printf b; head -c " + std::to_string(c.total - 1) +
                                                 " /dev/zero | tr '\\\\0' a; sleep 100";
        std::string id = createSession(client, "{" + kShell + R"(,"command":")" + command + R"(","scrollbackBytes":)" +
                                                   std::to_string(c.scrollback) + "}");
        ASSERT_FALSE(id.empty()) << c.name;
        // Wait until the whole output is in the history.
        auto historySize = [&] {
            std::string reply =
                client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"("}})");
            auto from = reply.find(R"("text":")");
            auto to = reply.rfind(R"("}})");
            return from == std::string::npos || to == std::string::npos ? 0 : to - from - 8;
        };
        if (c.total)
            ASSERT_TRUE(eventually([&] { return historySize() == std::min(c.total, c.scrollback); })) << c.name;
        else
            std::this_thread::sleep_for(300ms);
        auto a = attachWithPython(dir, daemon.socket(), id);
        auto at = a.result.find(R"("replay": ")");
        ASSERT_NE(at, std::string::npos) << c.name << ": " << a.result.substr(0, 300);
        auto end = a.result.find('"', at + 11);
        std::string replay = a.result.substr(at + 11, end - at - 11);
        EXPECT_EQ(replay.size(), c.replayed) << c.name;
        EXPECT_EQ(!replay.empty() && replay[0] == 'b', c.startsWithB) << c.name;
        a.process->closeStdin();
        a.process->wait();
    }
}

} // namespace attachtest
