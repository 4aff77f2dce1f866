// The attach client's side of the wire against a scripted peer on a socket pair: the request
// bytes, a reply split at every byte with the descriptor on its first piece, notifications
// before the reply, and the failures.
#include "AttachClient.h"
#include "FdPassing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quenlark;

namespace {

const std::string kRequest =
    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"session.attach\",\"params\":{\"sessionId\":\"s\\\"1\"}}\n";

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

} // namespace

TEST(SessionAttachClient, ReplyGatheredAcrossPiecesAfterNotifications) {
    const std::string notification =
        "{\"jsonrpc\":\"2.0\",\"method\":\"foreground_changed\",\"params\":{\"session_id\":\"x\",\"pid\":1,"
        "\"comm\":\"id\",\"argv\":[]}}\n";
    const std::string reply = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"id\":\"s\",\"replayBase64\":\"aGk=\"}}\n";
    int passed = open("/dev/null", O_RDONLY);
    ASSERT_GE(passed, 0);
    for (std::size_t split = 1; split <= reply.size(); ++split) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::string request;
        std::thread peer([&] {
            request = readRequest(fds[1]);
            (void)!write(fds[1], notification.data(), notification.size());
            ASSERT_TRUE(session::fd_passing::sendFd(fds[1], passed, reply.substr(0, split)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (split < reply.size())
                (void)!write(fds[1], reply.data() + split, reply.size() - split);
        });
        auto got = connect::attach(fds[0], "s\"1");
        peer.join();
        EXPECT_EQ(request, kRequest);
        ASSERT_TRUE(got) << "split " << split << ": " << errorName(got.error());
        EXPECT_EQ(got->line, reply) << "split " << split;
        EXPECT_TRUE(sameFile(got->master, passed));
        EXPECT_EQ(connect::readAttachReply(got->line).replay, "hi");
        close(got->master);
        close(fds[0]);
        close(fds[1]);
    }
    close(passed);
}

TEST(SessionAttachClient, Failures) {
    struct Case {
        const char *name;
        std::function<void(int)> peer;
        std::string failure;
    };
    const Case cases[] = {
        {"error reply without descriptor",
         [](int fd) {
             std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32000,\"message\":"
                                "\"session not found\"}}\n";
             (void)!write(fd, line.data(), line.size());
         },
         "MissingFileDescriptor"},
        {"closed without a reply", [](int) {}, "MissingFileDescriptor"},
        {"reply too large",
         [](int fd) {
             std::string big(connect::kAttachPayloadMax + 10, 'x');
             (void)!send(fd, big.data(), big.size(), MSG_NOSIGNAL);
         },
         "ReplyTooLarge"},
    };
    for (const auto &c : cases) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::thread peer([&] {
            readRequest(fds[1]);
            c.peer(fds[1]);
            shutdown(fds[1], SHUT_WR);
        });
        auto got = connect::attach(fds[0], "s");
        close(fds[0]); // the peer may still be writing
        peer.join();
        close(fds[1]);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(errorName(got.error()), c.failure) << c.name;
    }
}

// Replies are read as JSON: only the top-level member decides, whatever the texts inside say.
TEST(SessionAttachClient, RepliesAreReadAsJson) {
    struct Case {
        const char *name;
        std::string reply;
        bool failed;
        std::string replay;
    };
    const Case cases[] = {
        {"replay",
         R"({"jsonrpc":"2.0","id":1,"result":{"id":"s","replayBase64":"AP8="}})"
         "\n",
         false, std::string("\0\xff", 2)},
        {"empty replay", R"({"result":{"replayBase64":""}})", false, ""},
        {"replay not base64", R"({"result":{"replayBase64":"!!"}})", false, ""},
        {"no replay", R"({"result":{}})", false, ""},
        {"session titled error", R"({"result":{"id":"s","title":"error","replayBase64":"aGk="}})", false, "hi"},
        {"title that looks like a member",
         R"({"result":{"title":"\"error\":{\"replayBase64\":\"eA==\"}","replayBase64":"aGk="}})", false, "hi"},
        {"error reply", R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"session not found"}})", true, ""},
        {"error beside a result", R"({"result":{},"error":null})", true, ""},
        {"result not an object", R"({"result":"error"})", true, ""},
        {"not JSON", R"({"result":{"replayBase64":"aGk="})", true, ""},
        {"not an object", R"(["result"])", true, ""},
    };
    for (const auto &c : cases) {
        auto outcome = connect::readAttachReply(c.reply);
        EXPECT_EQ(outcome.failed, c.failed) << c.name;
        EXPECT_EQ(outcome.replay, c.replay) << c.name;
    }
}
