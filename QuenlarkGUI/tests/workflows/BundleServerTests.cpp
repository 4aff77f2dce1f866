// The front-end bundle server against local clients that do not play along:
// its request reader as a table (refused on the first bytes that miss the
// token, every split of a good request), idle connections closed after the
// time-out with at most the cap open while the application's other sockets
// still accept, the port closed while no page shows, and a process out of
// descriptors (its limit lowered here) that refuses the waiting connections
// and serves again once descriptors are free.

#include "workflows/BundleRequestReader.h"
#include "workflows/WorkflowFrontendBundleServer.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace Quenlark;

namespace {

const QByteArray token = "0123456789abcdef";

// A raw client that connects and may never send a byte.
struct RawClient {
    int fd = -1;
    explicit RawClient(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    ~RawClient() {
        if (fd >= 0)
            ::close(fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    void send(const QByteArray &bytes) const {
        (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // The server has closed (end of stream or reset), whatever it sent before.
    bool closedByServer() const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }
    QByteArray received() const {
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            all.append(buffer, n);
        return all;
    }
};

struct Bundle {
    QTemporaryDir dir;
    WorkflowFrontendBundleServer server;
    QUrl page;
    Bundle() {
        QFile index(dir.filePath(QStringLiteral("index.html")));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("<h1>board</h1>");
        index.close();
        server.setRootDirectory(dir.path());
        page = server.pageUrl(QUrl::fromLocalFile(dir.filePath(QStringLiteral("index.html"))));
    }
    // One whole GET of the page: its status line, or what went wrong. The
    // server answers from this thread's event loop, which the waits turn.
    QByteArray fetch() const {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
            return "no connection";
        socket.write("GET " + page.path().toUtf8() +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.serverPort()) + "\r\n\r\n");
        QByteArray answer;
        (void)QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        answer += socket.readAll();
        return answer.left(answer.indexOf("\r\n"));
    }
};

} // namespace

TEST(BundleRequestReader, RefusesOnTheFirstBytesThatMissTheTokenAndReadsTheRest) {
    using State = BundleRequest::State;
    struct Case {
        const char *name;
        QByteArray received;
        State state;
        int status;
        bool lineEnded;
    };
    const QByteArray good = "GET /" + token + "/index.html HTTP/1.1\r\nHost: 127.0.0.1:80\r\nAccept: */*\r\n\r\n";
    const Case cases[] = {
        {"nothing yet", "", State::needMore, 0, false},
        {"a good start", "GET /" + token.left(5), State::needMore, 0, false},
        {"the line so far", "HEAD /" + token + "/a.css", State::needMore, 0, false},
        {"the line, no head end", "GET /" + token + "/a HTTP/1.1\r\nHost: x", State::needMore, 0, true},
        {"a wrong token", "GET /0123x", State::refused, 404, false},
        {"no token at all", "GET / HTTP/1.1\r\n", State::refused, 404, true},
        {"another method", "POST /" + token + "/ HTTP/1.1", State::refused, 405, false},
        {"not a method", "\x16\x03\x01", State::refused, 400, false},
        {"not HTTP/1", "GET /" + token + "/a FTP/1.0\r\n\r\n", State::refused, 400, true},
        {"a line past the limit", "GET /" + token + '/' + QByteArray(20000, 'a'), State::refused, 414, false},
        {"a head past the limit", "GET /" + token + "/a HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), State::refused, 431,
         true},
        {"a whole request", good, State::complete, 0, true},
    };
    for (const Case &c : cases) {
        const BundleRequest request = readBundleRequest(c.received, token, 16 * 1024);
        EXPECT_EQ(request.state, c.state) << c.name;
        EXPECT_EQ(request.status, c.status) << c.name;
        EXPECT_EQ(request.requestLineEnded, c.lineEnded) << c.name;
    }
    const BundleRequest whole = readBundleRequest(good, token, 16 * 1024);
    EXPECT_EQ(whole.method, "GET");
    EXPECT_EQ(whole.target, "/" + token + "/index.html");
    EXPECT_EQ(whole.host, "127.0.0.1:80");
    // Every split of the good request waits for more, and only all of it completes.
    for (qsizetype i = 0; i < good.size(); ++i)
        ASSERT_EQ(readBundleRequest(good.left(i), token, 16 * 1024).state, State::needMore) << i;
}

TEST(BundleServer, IdleConnectionsCloseAfterTheTimeOutAndTheCapHolds) {
    Bundle bundle;
    ASSERT_TRUE(bundle.page.isValid());
    ASSERT_TRUE(bundle.server.isListening());
    EXPECT_EQ(bundle.fetch(), "HTTP/1.1 200 OK");

    // A client without the token is refused on its first bytes.
    {
        RawClient stranger(bundle.server.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.server.openConnectionCount() == 1; }));
        stranger.send("GET /guess");
        ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.server.openConnectionCount() == 0; }, 1500));
        EXPECT_TRUE(stranger.received().startsWith("HTTP/1.1 404 "));
    }

    // 100 connections that never send a byte.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 100; ++i)
        idle.push_back(std::make_unique<RawClient>(bundle.server.serverPort()));
    int most = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            most = std::max(most, bundle.server.openConnectionCount());
            return most == WorkflowFrontendBundleServer::maxConnections;
        },
        3000));

    // The application's other sockets still accept meanwhile.
    QLocalServer other;
    const QString name = QStringLiteral("quenlark-bundle-test-%1").arg(getpid());
    QLocalServer::removeServer(name);
    ASSERT_TRUE(other.listen(name));
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.hasPendingConnections(); }, 3000));
    EXPECT_NE(other.nextPendingConnection(), nullptr);

    // Each is closed after the time-out; never more than the cap are open.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            most = std::max(most, bundle.server.openConnectionCount());
            return std::all_of(idle.begin(), idle.end(), [](const auto &c) { return c->closedByServer(); });
        },
        30000));
    EXPECT_EQ(most, WorkflowFrontendBundleServer::maxConnections);
    // Four rounds of the cap, each closed after the request-line time-out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * WorkflowFrontendBundleServer::requestLineTimeout);
    EXPECT_EQ(bundle.fetch(), "HTTP/1.1 200 OK");
}

TEST(BundleServer, NoPortWhileNoPageShowsAndTheSamePortAgainAfter) {
    Bundle bundle;
    const quint16 port = bundle.server.serverPort();
    ASSERT_NE(port, 0);
    RawClient waiting(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.server.openConnectionCount() == 1; }));

    bundle.server.setActive(false);
    EXPECT_FALSE(bundle.server.isListening());
    EXPECT_EQ(bundle.server.openConnectionCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.closedByServer(); }, 1000));
    QTcpSocket refused;
    refused.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_TRUE(
        bundle.server.pageUrl(QUrl::fromLocalFile(QDir(bundle.dir.path()).filePath(QStringLiteral("index.html"))))
            .isEmpty());

    bundle.server.setActive(true);
    EXPECT_TRUE(bundle.server.isListening());
    EXPECT_EQ(bundle.server.serverPort(), port);
    EXPECT_EQ(bundle.fetch(), "HTTP/1.1 200 OK");
}

// With no descriptor left in the process, the waiting connections are
// refused at once (not left in the queue with accepting stopped for good),
// and the server serves again once descriptors are free.
TEST(BundleServer, OutOfDescriptorsRefusesTheWaitingAndServesAgainAfter) {
    Bundle bundle;
    ASSERT_EQ(bundle.fetch(), "HTTP/1.1 200 OK");
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 12; ++i)
        waiting.push_back(std::make_unique<RawClient>(bundle.server.serverPort()));

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    int highest = 0;
    for (const auto &entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        highest = std::max(highest, entry.toInt());
    rlimit lowered = before;
    lowered.rlim_cur = rlim_t(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Every number below the limit taken: the next accept fails with EMFILE.
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    const bool allRefused = QTest::qWaitFor(
        [&] { return std::all_of(waiting.begin(), waiting.end(), [](const auto &c) { return c->closedByServer(); }); },
        5000);
    const int openWhileOut = bundle.server.openConnectionCount();
    for (const int fd : fillers)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    EXPECT_TRUE(allRefused);
    EXPECT_EQ(openWhileOut, 0);
    EXPECT_EQ(bundle.fetch(), "HTTP/1.1 200 OK");
}
