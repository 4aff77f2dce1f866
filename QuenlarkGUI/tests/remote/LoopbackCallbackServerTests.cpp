// The loopback redirect server against real TCP clients on 127.0.0.1.
#include "remote/LoopbackCallbackServer.h"
#include "remote/SystemBrowserAuthorizeDriver.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Quenlark;

namespace {

// A browser on its own thread (the server runs on this thread's event loop):
// sends `parts` apart from each other, then reads the reply until the server closes.
QByteArray exchange(quint16 port, const QList<QByteArray> &parts, bool closeAfterSending = false) {
    // Plain blocking sockets keep this client independent of the Qt event loop that the server
    // needs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The receive timeout of five seconds ends the read below if the server neither answers nor
    // closes, so a fault shows as a wrong reply instead of a hang.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        // A marker text keeps a refused connection apart from one that was accepted and closed
        // without a reply, which gives an empty array.
        return "<refused>";
    }
    // MSG_NOSIGNAL matters when the server has already closed: without it the send could raise
    // SIGPIPE and end the test process.
    for (const auto &part : parts) {
        ::send(fd, part.constData(), static_cast<size_t>(part.size()), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // separate TCP segments
    }
    // Closing just the sending side shows the server an end of input while the reply can still be
    // read.
    if (closeAfterSending)
        ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    char buffer[1024];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, n);
    ::close(fd);
    return reply;
}

} // namespace

TEST(LoopbackRequest, Classification) {
    using Kind = LoopbackRequestOutcome::Kind;
    const QString path = u"/auth/callback"_qs;
    struct Case {
        QByteArray received;
        bool complete;
        Kind kind;
    };
    // The flag says whether the peer has finished sending. "GET" is incomplete while more may come
    // but a bad request at the end, and "/auth/call" may still grow into the callback path. The
    // path must match in full, so "/auth/callbackX" is not found. Bytes that are not UTF-8 are
    // invalid, even though the method is wrong too.
    const Case cases[] = {
        {"GET /auth/callback?code=a&state=b HTTP/1.1\r\nHost: x\r\n\r\n", false, Kind::callback},
        {"GET /auth/callback HTTP/1.1\r\n", false, Kind::callback},
        {"GET", false, Kind::incomplete},
        {"GET /auth/call", false, Kind::incomplete},
        {"GET", true, Kind::badRequest},
        {"", true, Kind::invalid},
        {"POST /auth/callback HTTP/1.1\r\n", false, Kind::badRequest},
        {"GET /favicon.ico HTTP/1.1\r\n", false, Kind::notFound},
        {"GET /auth/callbackX?code=a HTTP/1.1\r\n", false, Kind::notFound},
        {"GET /auth/callback?code=a b HTTP/1.1\r\n", false, Kind::callback},
        {"GET\r\n", false, Kind::badRequest},
        {"\xff\xfe /auth/callback HTTP/1.1\r\n", false, Kind::invalid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyLoopbackRequest(c.received, path, c.complete).kind, c.kind) << c.received.toStdString();
    EXPECT_EQ(classifyLoopbackRequest("GET /auth/callback?code=a&state=b HTTP/1.1\r\n", path, false).url,
              QUrl(u"http://127.0.0.1/auth/callback?code=a&state=b"_qs));
}

TEST(LoopbackCallbackServer, StrayRequestsDoNotEndTheWait) {
    LoopbackCallbackServer server(u"/auth/callback"_qs);
    // The limit has to exceed the time the split request takes: three parts with 30 ms after each,
    // about 90 ms, fit well within 500.
    server.setConnectionTimeout(std::chrono::milliseconds(500));
    auto port = server.start();
    ASSERT_TRUE(port);
    // The wait is set up before the browser thread starts, so it is there for the first
    // connection.
    auto wait = server.waitForCallback();
    QByteArray favicon, post, split, empty, success, late;
    // The exchanges run one after another, which fixes their order: the stray ones come before the
    // callback and "late" comes after it. The port is copied, while the replies are written by
    // reference and may be read after join().
    std::thread browser([&, port = *port] {
        empty = exchange(port, {}, true); // a browser pre-connect
        favicon = exchange(port, {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
        post = exchange(port, {"POST /auth/callback HTTP/1.1\r\n\r\n"});
        split = exchange(port, {"GE", "T /auth/callback?code=c1&st", "ate=s1 HTTP/1.1\r\n\r\n"});
        late = exchange(port, {"GET /auth/callback?code=c2&state=s2 HTTP/1.1\r\n\r\n"});
    });
    // waitFor() runs the event loop on this thread, and that is what lets the server answer.
    // Joining first would block the loop the browser thread depends on.
    auto result = QCoro::waitFor(std::move(wait));
    browser.join();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(*result, QUrl(u"http://127.0.0.1/auth/callback?code=c1&state=s1"_qs));
    // Empty, not "<refused>": the connection was accepted and then closed without a reply.
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(favicon.startsWith("HTTP/1.1 404 Not Found\r\n")) << favicon.toStdString();
    EXPECT_TRUE(favicon.endsWith("\r\n\r\nnot found"));
    EXPECT_TRUE(post.startsWith("HTTP/1.1 400 Bad Request\r\n")) << post.toStdString();
    // The text has 42 characters, but the dash takes three bytes in UTF-8, which gives the 44 of
    // Content-Length.
    const QByteArray body = QStringLiteral("Sign-in complete \u2014 you can close this tab.").toUtf8();
    EXPECT_EQ(split, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 44\r\n"
                     "Connection: close\r\n\r\n" +
                         body);
    EXPECT_FALSE(late.startsWith("HTTP/1.1 200")) << late.toStdString(); // the listener is closed
    EXPECT_FALSE(server.isListening());
}

TEST(LoopbackCallbackServer, WaitEndsWithAnError) {
    LoopbackCallbackServer notStarted(u"/cb"_qs);
    EXPECT_EQ(QCoro::waitFor(notStarted.waitForCallback()).error(),
              (LoopbackCallbackError{LoopbackCallbackError::Kind::bindFailed, u"listener not started"_qs}));

    LoopbackCallbackServer stopped(u"/cb"_qs);
    ASSERT_TRUE(stopped.start());
    // The stop is scheduled first because the wait below blocks; it fires 20 ms into that wait
    // from the same event loop.
    QTimer::singleShot(20, &stopped, [&] { stopped.stop(); });
    EXPECT_EQ(QCoro::waitFor(stopped.waitForCallback()).error().kind, LoopbackCallbackError::Kind::stopped);

    LoopbackCallbackServer timed(u"/cb"_qs);
    // This limits the whole wait, unlike setConnectionTimeout() above, which concerns a single
    // connection.
    timed.setTimeout(std::chrono::milliseconds(50));
    ASSERT_TRUE(timed.start());
    EXPECT_EQ(QCoro::waitFor(timed.waitForCallback()).error().kind, LoopbackCallbackError::Kind::timedOut);
}

// Another local program that calls the listener first, with a made-up state or
// none, is answered 400 and does not end the sign-in: the browser's callback
// with the sign-in's state still completes it.
TEST(LoopbackCallbackServer, OnlyTheSignInsStateEndsTheWait) {
    std::thread browser;
    QByteArray forged, stateless, right;
    quint16 port = 0;
    // Plays the part of opening the browser. It must return at once, since the server answers on
    // this thread, so the requests run on a thread of their own.
    SystemBrowserAuthorizeDriver driver([&](const QUrl &) {
        browser = std::thread([&] {
            forged = exchange(port, {"GET /auth/callback?code=evil&state=guess HTTP/1.1\r\n\r\n"});
            stateless = exchange(port, {"GET /auth/callback?code=evil HTTP/1.1\r\n\r\n"});
            right = exchange(port, {"GET /auth/callback?code=c1&state=s-right HTTP/1.1\r\n\r\n"});
        });
        return true;
    });
    const auto redirect = driver.prepareRedirectURI({});
    ASSERT_TRUE(redirect);
    // The thread reads the port by reference, so it has to be stored before start() calls the
    // opener. The port is known this early because prepareRedirectURI() already puts it in the
    // redirect address.
    port = quint16(QUrl(*redirect).port());
    auto result = QCoro::waitFor(driver.start(QUrl(u"https://auth.example/authorize"_qs), {}, u"s-right"_qs));
    browser.join();
    EXPECT_TRUE(forged.startsWith("HTTP/1.1 400 Bad Request\r\n")) << forged.toStdString();
    EXPECT_TRUE(stateless.startsWith("HTTP/1.1 400 Bad Request\r\n")) << stateless.toStdString();
    EXPECT_TRUE(right.startsWith("HTTP/1.1 200 OK\r\n")) << right.toStdString();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    // The code comes from the request with the matching state; "evil" from the two earlier ones
    // must not get through.
    EXPECT_EQ(result->code, u"c1"_qs);
}
