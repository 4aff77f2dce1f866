// The session client against the real daemon in a socket directory of the test: connecting
// within its deadline, starting one daemon for callers that ask at once, a reply found by its id
// past a notification, and attach handing over a working pseudo-terminal master.
#include "TestDaemon.h"

#include "session/Client.h"
#include "session/JsonValue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace clientdaemontest {

using namespace quenlark::session;
using namespace quenlark::test;

namespace {

ClientOptions optionsFor(const std::string &socket) {
    ClientOptions options;
    options.socketPath = [socket] { return socket; };
    return options;
}

// A unix socket bound at the path; listening with a queue of `backlog` when given.
int boundSocket(const std::string &path, std::optional<int> backlog) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        (backlog && listen(fd, *backlog) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::int64_t integerMember(const std::string &line, std::string_view outer, std::string_view name) {
    auto parsed = parseJson(line);
    const JsonValue *object = parsed ? parsed->member(outer) : nullptr;
    const JsonValue *value = object ? object->member(name) : nullptr;
    return value && value->kind == JsonValue::Kind::Integer ? value->integer : -1;
}

pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// Ended: no such process, or a zombie nobody reaps (the daemon is not our child).
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    return kill(pid, 0) != 0 || text.find(") Z ") != std::string::npos;
}

} // namespace

TEST(SessionClient, ConnectingEndsByItsDeadline) {
    TempDir dir;
    int stale = boundSocket(dir.file("stale.sock"), std::nullopt); // left behind, nobody listens
    ASSERT_GE(stale, 0);
    // A listener that never accepts, its queue full.
    int full = boundSocket(dir.file("full.sock"), 0);
    ASSERT_GE(full, 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, dir.file("full.sock").c_str(), sizeof address.sun_path - 1);
        queued.push_back(fd);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno == EAGAIN)
            break;
    }
    struct Case {
        std::string path;
        Error failure;
    };
    const Case cases[] = {
        {dir.file("none.sock"), Error::FileNotFound},
        {dir.file("stale.sock"), Error::ConnectionRefused},
        {dir.file(std::string(200, 'x')), Error::NameTooLong},
        {dir.file("full.sock"), Error::Timeout},
    };
    for (const auto &c : cases) {
        ClientOptions options = optionsFor(c.path);
        options.connectTimeout = std::chrono::milliseconds(300);
        Client client(options);
        const auto start = Clock::now();
        auto connected = client.connect();
        const auto took = Clock::now() - start;
        ASSERT_FALSE(connected) << c.path;
        EXPECT_EQ(connected.error().step, ClientError::Step::Connect) << c.path;
        EXPECT_EQ(connected.error().error, c.failure) << c.path;
        // Nothing to wait for at a dead path; a full queue is waited on to the deadline.
        if (c.failure == Error::Timeout) {
            EXPECT_GE(took, std::chrono::milliseconds(300));
        }
        EXPECT_EQ(connected.error().noDaemon(),
                  c.failure == Error::FileNotFound || c.failure == Error::ConnectionRefused);
    }
    for (int fd : queued)
        close(fd);
    close(full);
    close(stale);
}

TEST(SessionClient, CallersAtOnceStartOneDetachedDaemon) {
    TempDir dir;
    const std::string socket = dir.file("s.sock");
    ClientOptions options = optionsFor(socket);
    options.daemonCommand = [&] { return DaemonCommand{QUENLARK_DAEMON_BIN, baseEnvironment(dir.path())}; };
    options.startTimeout = std::chrono::seconds(20); // a loaded machine may be slow to start it
    Client client(options);

    ClientResult<void> first, second;
    std::thread other([&] { second = client.ensureDaemon(); });
    first = client.ensureDaemon();
    other.join();
    ASSERT_TRUE(first) << errorName(first.error().error);
    ASSERT_TRUE(second) << errorName(second.error().error);
    EXPECT_EQ(client.daemonsStarted(), 1);

    auto ping = client.request("daemon.ping");
    ASSERT_TRUE(ping);
    const pid_t daemon = static_cast<pid_t>(integerMember(*ping, "result", "pid"));
    ASSERT_GT(daemon, 0);
    EXPECT_NE(parentOf(daemon), getpid()); // not our child: it outlives us
    EXPECT_TRUE(client.ensureDaemon());
    EXPECT_EQ(client.daemonsStarted(), 1);

    ASSERT_TRUE(client.request("daemon.shutdown"));
    EXPECT_TRUE(eventually([&] { return gone(daemon); }));
}

TEST(SessionClient, StartFailures) {
    TempDir dir;
    struct Case {
        const char *name;
        std::optional<DaemonCommand> command;
        Error failure;
    };
    const Case cases[] = {
        {"no daemon to start", std::nullopt, Error::FileNotFound},
        {"a daemon that never answers", DaemonCommand{"/bin/true", std::nullopt}, Error::DaemonUnavailable},
    };
    for (const auto &c : cases) {
        ClientOptions options = optionsFor(dir.file("s.sock"));
        options.daemonCommand = [&] { return c.command; };
        options.startTimeout = std::chrono::milliseconds(300);
        Client client(options);
        auto running = client.ensureDaemon();
        ASSERT_FALSE(running) << c.name;
        EXPECT_EQ(running.error().step, ClientError::Step::Start) << c.name;
        EXPECT_EQ(running.error().error, c.failure) << c.name;
    }
}

// A daemon of another protocol version (it refuses ours, or names its own) is neither used nor
// replaced by a second one, as its sessions would be lost.
TEST(SessionClient, ADaemonOfAnotherProtocolVersionIsRefusedAndKept) {
    TempDir dir;
    const std::string path = dir.file("s.sock");
    const std::string replies[] = {
        R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"protocol version mismatch"}})",
        R"({"jsonrpc":"2.0","id":1,"result":{"version":"9.0.0","pid":1,"socketPath":"x","sessions":0}})",
    };
    for (const std::string &reply : replies) {
        unlink(path.c_str());
        const int listener = boundSocket(path, 1);
        ASSERT_GE(listener, 0);
        std::string request;
        std::thread daemon([&] {
            const int connection = accept(listener, nullptr, nullptr);
            char buffer[4096];
            for (ssize_t n;
                 request.find('\n') == std::string::npos && (n = read(connection, buffer, sizeof buffer)) > 0;)
                request.append(buffer, static_cast<std::size_t>(n));
            const std::string line = reply + "\n";
            EXPECT_EQ(write(connection, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            close(connection);
        });
        ClientOptions options = optionsFor(path);
        options.daemonCommand = [] { return DaemonCommand{"/bin/true", std::nullopt}; };
        Client client(options);
        auto running = client.ensureDaemon();
        daemon.join();
        close(listener);
        EXPECT_NE(request.find(R"("params":{"version":"0.1.0"})"), std::string::npos) << request;
        ASSERT_FALSE(running) << reply;
        EXPECT_EQ(running.error().step, ClientError::Step::Receive) << reply;
        EXPECT_EQ(running.error().error, Error::VersionMismatch) << reply;
        EXPECT_EQ(client.daemonsStarted(), 0) << reply;
    }
}

TEST(SessionClient, ReplyFoundByIdPastANotification) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient other(daemon.socket());
    const std::string id = createSession(other, R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"}})");
    ASSERT_FALSE(id.empty());

    Client client(optionsFor(daemon.socket()));
    auto connection = client.connect();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(client.requestOn(*connection, "daemon.ping", "{}")); // the daemon serves us now

    // Ending the session tells every connection, ours included, before we ask again.
    other.call(R"({"id":1,"method":"session.terminate","params":{"sessionId":")" + id + R"("}})");
    pollfd readable{*connection, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 10000), 1);
    char head[64] = {};
    ASSERT_GT(recv(*connection, head, sizeof head - 1, MSG_PEEK), 0);
    EXPECT_TRUE(std::string(head).starts_with(R"({"jsonrpc":"2.0","method":")")) << head;

    auto listed = client.requestOn(*connection, "session.list", "{}");
    ASSERT_TRUE(listed) << errorName(listed.error().error);
    EXPECT_TRUE(listed->starts_with(R"({"jsonrpc":"2.0","id":2,"result":[)")) << *listed;
    close(*connection);
}

TEST(SessionClient, AttachHandsOverTheMaster) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient other(daemon.socket());
    const std::string id = createSession(other, R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"}})");
    ASSERT_FALSE(id.empty());
    auto info = [&] {
        return other.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };

    Client client(optionsFor(daemon.socket()));
    auto attached = client.attach(id);
    ASSERT_TRUE(attached) << errorName(attached.error().error);
    EXPECT_NE(parseJson(attached->line)->member("result"), nullptr) << attached->line;
    // What goes into the master reaches the shell, and its answer comes back out.
    const std::string command = "echo via-master-$((6*7))\n";
    ASSERT_EQ(write(attached->master, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    std::string output;
    EXPECT_TRUE(eventually([&] {
        pollfd p{attached->master, POLLIN, 0};
        char buffer[4096];
        if (poll(&p, 1, 50) == 1) {
            const ssize_t n = read(attached->master, buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, static_cast<std::size_t>(n));
        }
        return output.find("via-master-42") != std::string::npos;
    })) << output;

    // While it is held, a second attach is refused: the error reply carries no descriptor.
    auto again = client.attach(id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().error, Error::MissingFileDescriptor);
    EXPECT_NE(again.error().reply.find(R"("error")"), std::string::npos) << again.error().reply;

    // Closing the attaching connection detaches the session.
    close(attached->connection);
    EXPECT_TRUE(eventually([&] { return info().find(R"("state":"detached")") != std::string::npos; })) << info();
    close(attached->master);
}

} // namespace clientdaemontest
