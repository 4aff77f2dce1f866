// The daemon as a real program: exact reply bytes over socat, the request methods, sessions
// with real shells, notifications, idle exit, slow clients and the socket's rules.
#include "TestDaemon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace daemontest {

using namespace quenlark::test;

namespace {

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start + 1));
        start = lf + 1;
    }
    return lines;
}

RunResult socat(const std::string &socket, const std::string &input) {
    return runProcess({"socat", "-t", "5", "-", "UNIX-CONNECT:" + socket}, input, baseEnvironment("/tmp"));
}

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kShellParams = R"("shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"})";

// The contents of the daemon pid files in <home>/.quenlark.
std::vector<std::string> pidFileContents(const TempDir &home) {
    std::vector<std::string> contents;
    std::string dirPath = home.file(".quenlark");
    DIR *dir = opendir(dirPath.c_str());
    if (!dir)
        return contents;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.starts_with("session-daemon") && name.ends_with(".pid"))
            contents.push_back(readFile(dirPath + "/" + name));
    }
    closedir(dir);
    std::sort(contents.begin(), contents.end());
    return contents;
}

} // namespace

TEST(SessionDaemonProtocol, ExactReplyBytesOverSocat) {
    TempDir dir;
    TestDaemon daemon(dir);
    const std::string pid = std::to_string(daemon.pid());
    const std::string sock = daemon.socket();
    struct Case {
        std::string input;
        std::string reply; // empty: no reply at all
    };
    const Case cases[] = {
        {R"({"id":"a","method":"daemon.ping"})", R"({"jsonrpc":"2.0","id":"a","result":{"version":"0.1.0","pid":)" +
                                                     pid + R"(,"socketPath":")" + sock + R"(","sessions":0}})"},
        // A client of another protocol version is refused; one of ours is served.
        {R"({"id":"b","method":"daemon.ping","params":{"version":"0.0.9"}})",
         R"({"jsonrpc":"2.0","id":"b","error":{"code":-32001,"message":"protocol version mismatch"}})"},
        {R"({"id":"c","method":"daemon.ping","params":{"version":"0.1.0"}})",
         R"({"jsonrpc":"2.0","id":"c","result":{"version":"0.1.0","pid":)" + pid + R"(,"socketPath":")" + sock +
             R"(","sessions":0}})"},
        {R"({"method":"session.list"})", R"({"jsonrpc":"2.0","id":null,"result":[]})"},
        {R"({"jsonrpc":false,"id":7,"method":"session.list"})", R"({"jsonrpc":"2.0","id":7,"result":[]})"},
        {R"({"id":123456789012345678901234567890,"method":"session.list"})",
         R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":[]})"},
        {R"({"id":9223372036854775807,"method":"session.list"})",
         R"({"jsonrpc":"2.0","id":9223372036854775807,"result":[]})"},
        {R"({"id": {"k": [1, 2.50]}, "method":"session.list"})",
         R"({"jsonrpc":"2.0","id":{"k":[1,2.50]},"result":[]})"},
        {"   \r", ""},
        {"abc", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"SyntaxError"}})"},
        {"[1,2]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"InvalidRequest"}})"},
        {R"({"id":1})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"InvalidRequest"}})"},
        {R"({"method":5})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"InvalidRequest"}})"},
        {R"({"method":"daemon.ping","method":"x"})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"DuplicateField"}})"},
        {R"({"id":1,"method":)",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"UnexpectedEndOfInput"}})"},
        {R"({"id":2,"method":"Session.List"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"unknown method"}})"},
        {R"({"id":3,"method":"session.info"})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"sessionId is required"}})"},
        {R"({"id":4,"method":"session.info","params":[1,2]})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"sessionId is required"}})"},
        {R"({"id":5,"method":"session.info","params":{"sessionId":"nope"}})",
         R"({"jsonrpc":"2.0","id":5,"error":{"code":-32000,"message":"session not found"}})"},
        {R"({"id":6,"method":"session.attach","params":{"id":"nope"}})",
         R"({"jsonrpc":"2.0","id":6,"error":{"code":-32000,"message":"session not found"}})"},
        {R"({"id":7,"method":"session.terminate","params":{}})",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"sessionId is required"}})"},
        {R"({"id":8,"method":"session.sendKey","params":{"sessionId":"nope","key":"Enter"}})",
         R"({"jsonrpc":"2.0","id":8,"error":{"code":-32000,"message":"session not found"}})"},
    };
    std::string input;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        input += c.input + "\n";
        if (!c.reply.empty())
            expected.push_back(c.reply + "\n");
    }
    // A last request without a line feed is answered before the connection ends.
    input += R"({"id":"last","method":"session.list"})";
    expected.push_back("{\"jsonrpc\":\"2.0\",\"id\":\"last\",\"result\":[]}\n");
    auto result = socat(sock, input);
    EXPECT_EQ(splitLines(result.out), expected);
}

TEST(SessionDaemonProtocol, RequestLineLimit) {
    TempDir dir;
    TestDaemon daemon(dir);
    const std::string head = R"({"id":1,"method":"daemon.ping","pad":")";
    std::string exact = head + std::string(1048576 - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exact.size(), 1048576u);
    auto fits = socat(daemon.socket(), exact + "\n");
    EXPECT_TRUE(fits.out.starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"version":"0.1.0")"))
        << fits.out.substr(0, 200);

    std::string over = head + std::string(1048576 - head.size() - 1, 'x') + "\"}";
    auto tooLarge = socat(daemon.socket(), over + "\n" + R"({"id":2,"method":"session.list"})" + "\n");
    // The connection is closed after the error: the second request is never answered.
    EXPECT_EQ(tooLarge.out,
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"RequestTooLarge\"}}\n");
}

TEST(SessionDaemonMethods, SessionLifecycle) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    ASSERT_TRUE(client.connected());

    std::string first = client.call(R"({"id":1,"method":"session.create"})");
    std::string id1 = stringMember(first, "id");
    ASSERT_TRUE(id1.starts_with("sess-1-")) << first;
    EXPECT_NE(first.find(R"("title":")" + id1 + R"(","pid":)"), std::string::npos) << first;
    EXPECT_NE(
        first.find(R"(,"state":"detached","cwd":null,"shell":null,"scrollbackBytes":10485760,"exitStatus":null}})"),
        std::string::npos)
        << first;

    std::string second =
        client.call(R"({"id":2,"method":"session.create","params":{"title":"two","cwd":5,"workingDirectory":")" +
                    dir.path() + R"(",)" + kShellParams + "}}");
    std::string id2 = stringMember(second, "id");
    ASSERT_TRUE(id2.starts_with("sess-2-")) << second;
    EXPECT_NE(second.find(R"("cwd":")" + dir.path() + R"(","shell":"/bin/sh")"), std::string::npos) << second;
    std::string id3 = createSession(client, "{" + kShellParams + R"(,"cwd":"/","workingDirectory":"/tmp"})");
    ASSERT_TRUE(id3.starts_with("sess-3-"));
    EXPECT_NE(client.call(R"({"id":1,"method":"session.info","params":{"id":")" + id3 + R"("}})").find(R"("cwd":"/")"),
              std::string::npos);

    // Terminating the first lets the last take its place in the list.
    EXPECT_EQ(client.call(R"({"id":3,"method":"session.terminate","params":{"sessionId":")" + id1 + R"("}})"),
              "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"ok\":true}}\n");
    EXPECT_EQ(client.call(R"({"id":4,"method":"session.terminate","params":{"sessionId":")" + id1 + R"("}})"),
              "{\"jsonrpc\":\"2.0\",\"id\":4,\"error\":{\"code\":-32000,\"message\":\"session not found\"}}\n");
    std::string list = client.call(R"({"id":5,"method":"session.list"})");
    auto at3 = list.find(id3), at2 = list.find(id2);
    ASSERT_NE(at3, std::string::npos);
    ASSERT_NE(at2, std::string::npos);
    EXPECT_LT(at3, at2);

    auto sessionCall = [&](const std::string &method, const std::string &extra) {
        return client.call(R"({"id":9,"method":")" + method + R"(","params":{"sessionId":")" + id2 + "\"" + extra +
                           "}}");
    };
    const std::string ok = "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{\"ok\":true}}\n";
    EXPECT_EQ(sessionCall("session.resize", ""), ok);
    EXPECT_EQ(sessionCall("session.send", R"(,"text":"stty size","enter":true)"), ok);
    EXPECT_TRUE(eventually([&] { return sessionCall("session.capture", "").find("24 80") != std::string::npos; }));
    EXPECT_EQ(sessionCall("session.resize", R"(,"cols":100000,"rows":30)"), ok);
    EXPECT_EQ(sessionCall("session.send", R"(,"text":"stty size","enter":true)"), ok);
    EXPECT_TRUE(eventually([&] { return sessionCall("session.capture", "").find("30 80") != std::string::npos; }));
    EXPECT_EQ(sessionCall("session.sendKey", R"(,"key":"F13")"),
              "{\"jsonrpc\":\"2.0\",\"id\":9,\"error\":{\"code\":-32602,\"message\":\"UnknownKey\"}}\n");
    EXPECT_EQ(sessionCall("session.sendKey", ""),
              "{\"jsonrpc\":\"2.0\",\"id\":9,\"error\":{\"code\":-32602,\"message\":\"key is required\"}}\n");
    EXPECT_EQ(sessionCall("session.send", R"(,"text":"echo one; echo two; echo three")"), ok);
    EXPECT_EQ(sessionCall("session.sendKey", R"(,"key":"Enter")"), ok);
    // The last three lines: "two", "three" and the prompt that follows them.
    std::string lastThree;
    EXPECT_TRUE(eventually([&] {
        lastThree = sessionCall("session.capture", R"(,"lines":3)");
        return lastThree.find(R"("text":"two\r\nthree\r\n)") != std::string::npos;
    })) << lastThree;
    EXPECT_NE(lastThree.find(R"({"sessionId":")" + id2 + R"(","text":)"), std::string::npos) << lastThree;
    EXPECT_EQ(sessionCall("session.detach", ""),
              "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{\"ok\":true,\"state\":\"detached\"}}\n");

    std::string ping = client.call(R"({"id":1,"method":"daemon.ping"})");
    EXPECT_NE(ping.find(R"(,"sessions":2}})"), std::string::npos) << ping;
}

TEST(SessionDaemonMethods, ExitNotificationsReachEveryClient) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient requests(daemon.socket());
    LineClient bystander(daemon.socket());
    std::string exited = createSession(requests, "{" + kShellParams + R"(,"command":"exit 3"})");
    std::string killed = createSession(requests, "{" + kShellParams + R"(,"command":"echo up; sleep 100"})");
    ASSERT_FALSE(exited.empty());
    ASSERT_FALSE(killed.empty());
    auto info = [&](const std::string &id) {
        return requests.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };
    // A child that ends while detached leaves the session terminated, still listed, no status.
    ASSERT_TRUE(eventually([&] { return info(exited).find(R"("state":"terminated")") != std::string::npos; }));
    EXPECT_NE(info(exited).find(R"("exitStatus":null)"), std::string::npos);
    ASSERT_TRUE(eventually([&] {
        return requests.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + killed + R"("}})")
                   .find("up") != std::string::npos;
    }));
    int pid = std::stoi(info(killed).substr(info(killed).find("\"pid\":") + 6));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return info(killed).find(R"("state":"terminated")") != std::string::npos; }));

    // Terminating reaps the children and reports each exit to every client.
    requests.call(R"({"id":2,"method":"session.terminate","params":{"sessionId":")" + exited + R"("}})");
    requests.call(R"({"id":3,"method":"session.terminate","params":{"sessionId":")" + killed + R"("}})");
    std::vector<std::string> seen;
    while (seen.size() < 2) {
        auto line = bystander.readLine();
        ASSERT_TRUE(line) << "notifications missing";
        seen.push_back(*line);
    }
    auto expectExit = [&](const std::string &id, const std::string &tail) {
        bool found = false;
        for (const auto &line : seen)
            if (line.find(id) != std::string::npos) {
                found = true;
                EXPECT_TRUE(line.starts_with(R"({"jsonrpc":"2.0","method":"session_exited","params":{"session_id":")" +
                                             id + R"(","pid":)"))
                    << line;
                EXPECT_TRUE(line.ends_with(tail)) << line;
            }
        EXPECT_TRUE(found) << id;
    };
    expectExit(exited, R"(,"exit_code":3,"signal":null}})"
                       "\n");
    expectExit(killed, R"(,"exit_code":null,"signal":9}})"
                       "\n");
    // The connection that sent the requests got them too, between or after its replies.
    EXPECT_TRUE(eventually([&] {
        requests.readLine(50ms).transform([&](std::string l) {
            requests.notifications.push_back(l);
            return l;
        });
        return requests.notifications.size() >= 2;
    }));
}

TEST(SessionDaemonLifecycle, IdleExitAndShutdown) {
    // Idle times are whole seconds: with a limit of N the daemon may leave from N - 1 seconds
    // after the last activity, so a limit of 1 could end it before the test connects.
    {
        TempDir dir;
        TestDaemon daemon(dir, {"--idle-seconds", "2"});
        LineClient idle(daemon.socket()); // an open but silent connection keeps nothing alive
        ASSERT_TRUE(idle.connected());
        auto status = daemon.wait(5s);
        ASSERT_TRUE(status) << "daemon did not leave for idleness";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_NE(access(daemon.socket().c_str(), F_OK), 0);
        EXPECT_EQ(pidFileContents(dir), std::vector<std::string>{});
    }
    {
        // A session, even one whose child has ended, keeps the daemon; terminating it lets go.
        TempDir dir;
        TestDaemon daemon(dir, {"--idle-seconds", "2"});
        LineClient client(daemon.socket());
        std::string id = createSession(client, "{" + kShellParams + R"(,"command":"exit 0"})");
        ASSERT_FALSE(id.empty());
        EXPECT_FALSE(daemon.wait(2500ms));
        client.call(R"({"id":1,"method":"session.terminate","params":{"sessionId":")" + id + R"("}})");
        EXPECT_TRUE(daemon.wait(5s));
    }
    {
        TempDir dir;
        TestDaemon daemon(dir, {"--idle-seconds", "-5"});
        EXPECT_FALSE(daemon.wait(1500ms));
        LineClient client(daemon.socket());
        createSession(client, "{" + kShellParams + "}");
        EXPECT_EQ(client.call(R"({"id":"s","method":"daemon.shutdown"})"),
                  "{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"result\":{\"ok\":true}}\n");
        auto status = daemon.wait(5s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_NE(access(daemon.socket().c_str(), F_OK), 0);
        EXPECT_EQ(pidFileContents(dir), std::vector<std::string>{});
    }
}

// Two daemons on two sockets of one home keep a pid file each; a stop signal ends a daemon in
// order: its sessions end, its socket and pid file go, the other daemon's stay.
TEST(SessionDaemonLifecycle, StopSignalsLeaveNothingBehind) {
    TempDir dir;
    auto env = baseEnvironment(dir.path());
    const std::string socketA = dir.file("a.sock"), socketB = dir.file("b.sock");
    ChildProcess a({QUENLARK_DAEMON_BIN, "--socket", socketA}, env);
    ASSERT_TRUE(eventually([&] { return LineClient(socketA).connected(); }));
    ChildProcess b({QUENLARK_DAEMON_BIN, "--socket", socketB}, env);
    ASSERT_TRUE(eventually([&] { return LineClient(socketB).connected(); }));
    const std::string pidA = std::to_string(a.pid()) + "\n", pidB = std::to_string(b.pid()) + "\n";
    auto both = std::vector<std::string>{pidA, pidB};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(pidFileContents(dir), both);

    LineClient client(socketA);
    std::string id = createSession(client, "{" + kShellParams + "}");
    ASSERT_FALSE(id.empty());
    std::string info = client.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    pid_t shell = std::stoi(info.substr(info.find("\"pid\":") + 6));

    struct Stop {
        ChildProcess &daemon;
        int signal;
        std::string socket;
        std::vector<std::string> pidFilesAfter;
    };
    for (const Stop &stop : {Stop{a, SIGTERM, socketA, {pidB}}, Stop{b, SIGINT, socketB, {}}}) {
        SCOPED_TRACE(stop.socket);
        ASSERT_EQ(kill(stop.daemon.pid(), stop.signal), 0);
        auto status = stop.daemon.wait(10s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_NE(access(stop.socket.c_str(), F_OK), 0);
        EXPECT_EQ(pidFileContents(dir), stop.pidFilesAfter);
    }
    EXPECT_TRUE(eventually([&] { return kill(shell, 0) != 0; })); // the session's shell ended with its daemon
}

TEST(SessionDaemonLifecycle, CommandLineAndStartUpFailures) {
    TempDir dir;
    auto env = baseEnvironment(dir.path());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--help", "bogus"}, 0, "Usage: quenlark-session-daemon [--socket PATH] [--idle-seconds SECONDS]\n"},
        {{"bogus", "--help"}, 1, "error: UnknownArgument\n"},
        {{"--socket"}, 1, "error: MissingSocketPath\n"},
        {{"--idle-seconds", "1x"}, 1, "error: InvalidCharacter\n"},
        {{"--idle-seconds", "99999999999999999999"}, 1, "error: Overflow\n"},
        {{"--socket", dir.file(std::string(120, 's'))}, 1, "error: NameTooLong\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {QUENLARK_DAEMON_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = runProcess(argv, "", env);
        EXPECT_TRUE(WIFEXITED(r.status)) << testing::PrintToString(c.args);
        EXPECT_EQ(WEXITSTATUS(r.status), c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    }
}

TEST(SessionDaemonSecurity, SocketAndPidFilePermissions) {
    TempDir dir;
    // The daemon's own directory is narrowed to 0700 when it is wider; the default socket
    // lies in it when XDG_RUNTIME_DIR is not set.
    std::string sockDir = dir.file(".quenlark");
    ASSERT_EQ(mkdir(sockDir.c_str(), 0755), 0);
    auto env = baseEnvironment(dir.path());
    ChildProcess daemon({QUENLARK_DAEMON_BIN, "--idle-seconds", "0"}, env);
    ASSERT_TRUE(eventually([&] { return LineClient(sockDir + "/sessions.sock").connected(); }));
    struct stat st;
    ASSERT_EQ(stat((sockDir + "/sessions.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(sockDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string pidFile = dir.file(".quenlark/session-daemon.pid");
    ASSERT_EQ(stat(pidFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(pidFile), std::to_string(daemon.pid()) + "\n");

    // A second daemon on a socket that answers fails; the first keeps its path and sessions.
    LineClient client(sockDir + "/sessions.sock");
    std::string id = createSession(client, "{" + kShellParams + "}");
    auto second = runProcess({QUENLARK_DAEMON_BIN}, "", env);
    EXPECT_EQ(WEXITSTATUS(second.status), 1);
    EXPECT_EQ(second.err, "error: AddressInUse\n");
    EXPECT_EQ(readFile(pidFile), std::to_string(daemon.pid()) + "\n");
    LineClient after(sockDir + "/sessions.sock");
    EXPECT_NE(after.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})").find(id),
              std::string::npos);
    after.send(R"({"id":0,"method":"daemon.shutdown"})"
               "\n");
    EXPECT_TRUE(daemon.wait(10s));

    // Directories that are not private to us are refused and left as they are.
    std::string shared = dir.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    std::string open = dir.file("open");
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    std::string link = dir.file("link");
    ASSERT_EQ(symlink(sockDir.c_str(), link.c_str()), 0);
    for (const std::string &socketDir : {shared, open, link}) {
        auto r = runProcess({QUENLARK_DAEMON_BIN, "--socket", socketDir + "/x.sock"}, "", env);
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << socketDir;
        EXPECT_EQ(r.err, "error: InsecureSocketDirectory\n") << socketDir;
    }
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // A directory the daemon creates itself is made private.
    ChildProcess fresh({QUENLARK_DAEMON_BIN, "--socket", dir.file("new/n.sock")}, env);
    ASSERT_TRUE(eventually([&] { return LineClient(dir.file("new/n.sock")).connected(); }));
    ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    LineClient freshStopper(dir.file("new/n.sock"));
    freshStopper.send(R"({"id":0,"method":"daemon.shutdown"})"
                      "\n");
    EXPECT_TRUE(fresh.wait(10s));
    // A stale socket file (nobody listening) is taken over.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string stalePath = dir.file("stale.sock");
    std::strcpy(addr.sun_path, stalePath.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(stale);
    ChildProcess taker({QUENLARK_DAEMON_BIN, "--socket", stalePath}, env);
    EXPECT_TRUE(eventually([&] { return LineClient(stalePath).connected(); }));
    LineClient stopper(stalePath);
    stopper.send(R"({"id":0,"method":"daemon.shutdown"})"
                 "\n");
    EXPECT_TRUE(taker.wait(10s));
}

// A client of another user is closed without a reply. The connecting child keeps file-system
// access as root (fsuid 0) but connects with effective uid nobody, which is what the peer
// credentials report.
TEST(SessionDaemonSecurity, OtherUsersAreClosedWithoutReply) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    TestDaemon daemon(dir);
    pid_t child = fork();
    if (child == 0) {
        if (setresuid(0, 65534, 0) != 0)
            _exit(2);
        setfsuid(0);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, daemon.socket().c_str());
        if (connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            _exit(3);
        const char req[] = "{\"id\":1,\"method\":\"daemon.ping\"}\n";
        (void)!send(s, req, sizeof req - 1, MSG_NOSIGNAL);
        char buf[256];
        struct pollfd p {
            s, POLLIN, 0
        };
        if (poll(&p, 1, 5000) <= 0)
            _exit(5);
        // Closed without a reply: the end of the stream, or a reset since our request was
        // never read.
        ssize_t n = read(s, buf, sizeof buf);
        _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    LineClient same(daemon.socket());
    EXPECT_NE(same.call(R"({"id":1,"method":"daemon.ping"})").find("\"result\""), std::string::npos);
}

// A client that stops reading is dropped; the others keep getting their notifications.
TEST(SessionDaemonLifecycle, SlowReaderDoesNotStallOthers) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient control(daemon.socket());
    LineClient watcher(daemon.socket());
    LineClient stalled(daemon.socket());
    // Big titles make every list reply large; the stalled client asks for many and reads none,
    // so its own thread blocks writing and its socket stays full.
    std::string bigTitle(200000, 't');
    std::string id = createSession(control, "{" + kShellParams + R"(,"title":")" + bigTitle + "\"}");
    ASSERT_FALSE(id.empty());
    std::string burst;
    for (int i = 0; i < 20; ++i)
        burst += R"({"id":1,"method":"session.list"})"
                 "\n";
    stalled.send(burst);
    std::this_thread::sleep_for(300ms);

    auto start = Clock::now();
    control.call(R"({"id":2,"method":"session.terminate","params":{"sessionId":")" + id + R"("}})");
    auto note = watcher.readLine(10s);
    ASSERT_TRUE(note);
    EXPECT_NE(note->find("session_exited"), std::string::npos);
    EXPECT_LT(Clock::now() - start, 5s);
    // New clients are still accepted and served.
    LineClient late(daemon.socket());
    EXPECT_NE(late.call(R"({"id":1,"method":"daemon.ping"})").find("\"result\""), std::string::npos);
    // The stalled client was dropped: once it reads, its stream ends.
    std::string drained;
    char buf[65536];
    auto deadline = Clock::now() + 20s;
    bool ended = false;
    while (Clock::now() < deadline) {
        ssize_t n = read(stalled.fd(), buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            break;
        }
    }
    EXPECT_TRUE(ended);
}

namespace {

const std::string kPing = R"({"id":1,"method":"daemon.ping"})";

bool answersPing(LineClient &client) { return client.call(kPing).find(R"("result")") != std::string::npos; }

// A connection the daemon serves (probes of a moment ago may still hold a place briefly).
std::unique_ptr<LineClient> servedClient(const std::string &socket) {
    std::unique_ptr<LineClient> client;
    eventually([&] {
        client = std::make_unique<LineClient>(socket);
        return answersPing(*client);
    });
    return client;
}

std::string refusalLine(const std::string &why) {
    return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":")" + why + "\"}}\n";
}

} // namespace

// Past the connection cap a client is told why and closed; connections that stay silent past
// the idle limit are closed, except one holding an attachment, and their places come free.
TEST(SessionDaemonLimits, ConnectionCapAndIdleConnections) {
    TempDir dir;
    auto env = baseEnvironment(dir.path());
    env.push_back("QUENLARK_SESSION_MAX_CONNECTIONS=3");
    env.push_back("QUENLARK_SESSION_CONNECTION_IDLE_SECONDS=3");
    const std::string sock = dir.file("s.sock");
    ChildProcess daemon({QUENLARK_DAEMON_BIN, "--socket", sock}, env);
    ASSERT_TRUE(eventually([&] { return LineClient(sock).connected(); }));

    auto holder = servedClient(sock);
    std::string id = createSession(*holder, "{" + kShellParams + "}");
    ASSERT_FALSE(id.empty());
    ASSERT_NE(holder->call(R"({"id":2,"method":"session.attach","params":{"sessionId":")" + id + R"("}})")
                  .find(R"("replayBase64")"),
              std::string::npos);
    auto second = servedClient(sock);
    auto third = servedClient(sock);
    ASSERT_TRUE(answersPing(*second) && answersPing(*third));

    LineClient fourth(sock);
    EXPECT_EQ(fourth.readLine().value_or("<nothing>"), refusalLine("TooManyConnections"));
    EXPECT_TRUE(fourth.closedByPeer());

    EXPECT_TRUE(second->closedByPeer(10s));
    EXPECT_TRUE(third->closedByPeer(10s));
    EXPECT_TRUE(answersPing(*holder)); // silent for longer than the others, but attached
    EXPECT_EQ(stringMember(holder->call(R"({"id":3,"method":"session.info","params":{"sessionId":")" + id + R"("}})"),
                           "state"),
              "running");
    EXPECT_TRUE(answersPing(*servedClient(sock)));
}

// Out of descriptors, the daemon neither spins on a client it cannot accept nor leaves it
// waiting: the client is told why and closed, and service resumes once descriptors are free.
TEST(SessionDaemonLimits, OutOfDescriptorsClientsAreToldAndServiceResumes) {
    TempDir dir;
    const std::string sock = dir.file("s.sock");
    ChildProcess daemon({"/bin/sh", "-c", R"(ulimit -n 20 && exec "$0" --socket "$1")", QUENLARK_DAEMON_BIN, sock},
                        baseEnvironment(dir.path()));
    ASSERT_TRUE(eventually([&] { return LineClient(sock).connected(); }));
    std::vector<std::unique_ptr<LineClient>> clients;
    std::optional<std::string> refusal;
    for (int i = 0; i < 40 && !refusal; ++i) {
        clients.push_back(std::make_unique<LineClient>(sock));
        clients.back()->send(kPing + "\n");
        auto line = clients.back()->readLine(5s);
        ASSERT_TRUE(line) << "client " << i << " got no answer";
        if (line->find(R"("error")") != std::string::npos)
            refusal = line;
    }
    ASSERT_TRUE(refusal) << "the descriptor limit was never reached";
    EXPECT_EQ(*refusal, refusalLine("ProcessFdQuotaExceeded"));
    EXPECT_TRUE(clients.back()->closedByPeer());
    clients.clear();
    EXPECT_TRUE(answersPing(*servedClient(sock)));
}

} // namespace daemontest
