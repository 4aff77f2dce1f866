// The session client's side of the wire against a scripted peer on a socket pair: the request
// bytes, a reply split at every byte with the descriptor on its first piece, notifications and
// another id's reply before it, and the failures.
#include "session/Client.h"
#include "session/FdPassing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clienttest {

using namespace quenlark::session;

namespace {

// Reads the client's request line from the peer side.
std::string readRequest(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1) {
        line.push_back(c);
        if (c == '\n')
            break;
    }
    return line;
}

bool sameFile(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
}

void writeText(int fd, const std::string &text) { (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

struct SocketPair {
    int client = -1, peer = -1;
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            client = fds[0];
            peer = fds[1];
        }
    }
    ~SocketPair() {
        close(client);
        close(peer);
    }
};

ClientOptions withReplyTimeout(std::chrono::milliseconds timeout) {
    ClientOptions options;
    options.replyTimeout = timeout;
    return options;
}

} // namespace

TEST(SessionClientWire, ReplyFoundByIdAcrossPiecesAfterNotificationsAndOtherIds) {
    const std::string before = R"({"jsonrpc":"2.0","method":"foreground_changed","params":{"session_id":"x","pid":1}})"
                               "\n"
                               R"({"jsonrpc":"2.0","id":7,"result":{"id":"other"}})"
                               "\n";
    const std::string reply = R"({"jsonrpc":"2.0","id":1,"result":{"id":"s","replayBase64":"aGk="}})"
                              "\n";
    int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(passed, 0);
    for (std::size_t split = 1; split <= reply.size(); ++split) {
        SocketPair pair;
        std::string request;
        std::thread peer([&] {
            request = readRequest(pair.peer);
            writeText(pair.peer, before);
            ASSERT_TRUE(fd_passing::sendFd(pair.peer, passed, reply.substr(0, split)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (split < reply.size())
                writeText(pair.peer, reply.substr(split));
        });
        Client client(withReplyTimeout(std::chrono::seconds(10)));
        auto got = client.attachOn(pair.client, "s\"1");
        peer.join();
        EXPECT_EQ(request, R"({"jsonrpc":"2.0","id":1,"method":"session.attach","params":{"sessionId":"s\"1"}})"
                           "\n");
        ASSERT_TRUE(got) << "split " << split << ": " << errorName(got.error().error);
        EXPECT_EQ(got->line + "\n", reply) << "split " << split;
        EXPECT_TRUE(sameFile(got->master, passed));
        EXPECT_EQ(got->connection, pair.client);
        close(got->master);
    }
    close(passed);

    // A plain request reads the same way; ids count on per client.
    SocketPair pair;
    std::thread peer([&] {
        readRequest(pair.peer);
        writeText(pair.peer, before + R"({"jsonrpc":"2.0","id":1,"result":{}})"
                                      "\n");
        readRequest(pair.peer);
        writeText(pair.peer, R"({"jsonrpc":"2.0","id":2,"result":"last line, no line feed"})");
        shutdown(pair.peer, SHUT_WR);
    });
    Client client(withReplyTimeout(std::chrono::seconds(10)));
    auto first = client.requestOn(pair.client, "daemon.ping", "{}");
    auto second = client.requestOn(pair.client, "session.list", "");
    peer.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, R"({"jsonrpc":"2.0","id":1,"result":{}})");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, R"({"jsonrpc":"2.0","id":2,"result":"last line, no line feed"})");
}

TEST(SessionClientWire, Failures) {
    const std::string refusal = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"session not found"}})";
    struct Case {
        const char *name;
        std::function<void(int)> peer;
        ClientError failure;
    };
    const Case cases[] = {
        {"an error reply comes without a descriptor",
         [&](int fd) { writeText(fd, refusal + "\n"); },
         {ClientError::Step::Receive, Error::MissingFileDescriptor, 0, refusal}},
        {"closed without a reply", [](int) {}, {ClientError::Step::Receive, Error::ConnectionClosed, 0, {}}},
        {"closed after a notification",
         [](int fd) { writeText(fd, R"({"jsonrpc":"2.0","method":"session_exited","params":{}})"); },
         {ClientError::Step::Receive, Error::ConnectionClosed, 0, {}}},
        {"a reply too large",
         [](int fd) { writeText(fd, std::string(Client::kMaxAttachReplyBytes + 10, 'x')); },
         {ClientError::Step::Receive, Error::ReplyTooLarge, 0, {}}},
        {"no reply in time",
         [](int fd) {
             char c;
             (void)!read(fd, &c, 1); // until the client gives up
         },
         {ClientError::Step::Receive, Error::Timeout, 0, {}}},
    };
    for (const auto &c : cases) {
        SocketPair pair;
        std::thread peer([&] {
            readRequest(pair.peer);
            c.peer(pair.peer);
            shutdown(pair.peer, SHUT_WR);
        });
        Client client(withReplyTimeout(std::chrono::milliseconds(300)));
        auto got = client.attachOn(pair.client, "s");
        shutdown(pair.client, SHUT_RDWR); // the peer may still be writing
        peer.join();
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.failure) << c.name << ": " << errorName(got.error().error);
    }
}

} // namespace clienttest
