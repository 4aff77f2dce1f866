/*
 * Receives the browser's redirect on a local port and passes its URL to a waiting coroutine.
 * start() must come before waitForCallback(). Each connection gathers bytes in m_buffers until
 * classifyLoopbackRequest() can judge them, then is answered or dropped. An accepted callback, the
 * deadline or stop() settles m_result through finish(), whose done() signal wakes the waiter.
 * Other requests, including callbacks with the wrong state, leave the wait running.
 */
#include "remote/LoopbackCallbackServer.h"

#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

namespace Quenlark {

namespace {
// Caps what is buffered per connection, and is the size at which a request line without an end is
// judged anyway.
constexpr qsizetype maxRequestBytes = 8192;

// The callback's first `state` query item equals `expected` (never when either is missing or empty).
bool stateMatches(const QUrl &callback, const QString &expected) {
    if (expected.isEmpty())
        return false;
    // Values are compared after percent-decoding, so "a%2Fb" in the URL matches an expected "a/b".
    for (const auto &[name, value] : QUrlQuery(callback).queryItems(QUrl::FullyDecoded))
        if (name == u"state")
            return value == expected;
    return false;
}
} // namespace

QString LoopbackCallbackError::description() const {
    switch (kind) {
    case Kind::bindFailed: return QStringLiteral("Could not listen for the browser's answer: ") + message;
    case Kind::receiveFailed: return QStringLiteral("Could not read the browser's answer: ") + message;
    case Kind::invalidRequest: return QStringLiteral("The browser's answer was not a valid request.");
    case Kind::pathMismatch: return QStringLiteral("The browser's answer went to an unexpected address.");
    case Kind::timedOut: return QStringLiteral("The browser did not answer in time.");
    case Kind::stopped: return QStringLiteral("Waiting for the browser was stopped.");
    }
    return {};
}

LoopbackRequestOutcome classifyLoopbackRequest(const QByteArray &received, const QString &expectedPath, bool complete) {
    using Kind = LoopbackRequestOutcome::Kind;
    // The request line alone decides; header fields after it are not examined, so there is no need
    // to wait for them.
    const qsizetype lineEnd = received.indexOf("\r\n");
    if (lineEnd < 0) {
        // 100 bytes without a line end on an open connection mean waiting for more. At 8192 bytes,
        // or once `complete` is set, blank input is invalid and anything else is a bad request.
        if (!complete && received.size() < maxRequestBytes)
            return {Kind::incomplete, {}};
        return {received.trimmed().isEmpty() ? Kind::invalid : Kind::badRequest, {}};
    }
    const QByteArray line = received.left(lineEnd);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    // Converting the result to QString above is what runs the decoder, so the error state is
    // meaningful only from here.
    if (decoder.hasError())
        return {Kind::invalid, {}};
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    // The HTTP version is not looked at: "GET /callback" with only two parts passes.
    if (parts.size() < 2 || parts.at(0) != u"GET")
        return {Kind::badRequest, {}};
    // With the expected path "/callback", "/callback?code=1" matches, while "/callback2" and
    // "/callback/x" do not. The prefix and size tests come first, so at() stays in range.
    const QString &target = parts.at(1);
    // A plain prefix match on the path; a query may follow, another path segment may not.
    const bool pathMatches = target.startsWith(expectedPath) &&
                             (target.size() == expectedPath.size() || target.at(expectedPath.size()) == u'?');
    if (!pathMatches)
        return {Kind::notFound, {}};
    // The target is only a path and query, so a host is put in front to form an absolute URL; the
    // real port is not part of it.
    const QUrl url(QStringLiteral("http://127.0.0.1") + target, QUrl::StrictMode);
    if (!url.isValid())
        return {Kind::badRequest, {}};
    return {Kind::callback, url};
}

LoopbackCallbackServer::LoopbackCallbackServer(QString expectedPath, QObject *parent)
    : QObject(parent), m_expectedPath(std::move(expectedPath)) {}

LoopbackCallbackServer::~LoopbackCallbackServer() { stop(); }

bool LoopbackCallbackServer::isListening() const { return m_server && m_server->isListening(); }

std::expected<quint16, LoopbackCallbackError> LoopbackCallbackServer::start() {
    stop();
    // Must follow stop(), which records "stopped" when nothing was settled. Left in place, that
    // result would be returned at once by the next waitForCallback().
    m_result.reset();
    auto *server = new QTcpServer(this);
    // Port 0 lets the system choose a free port, which the caller learns from the return value.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        const QString message = server->errorString();
        delete server;
        return std::unexpected(LoopbackCallbackError{LoopbackCallbackError::Kind::bindFailed, message});
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, &LoopbackCallbackServer::onNewConnection);
    return server->serverPort();
}

QCoro::Task<std::expected<QUrl, LoopbackCallbackError>> LoopbackCallbackServer::waitForCallback() {
    // The browser may answer before anyone waits. done() has then already been emitted, so waiting
    // for it would miss the stored result.
    if (m_result)
        co_return std::expected<QUrl, LoopbackCallbackError>(*m_result);
    if (!isListening())
        co_return std::unexpected(
            LoopbackCallbackError{LoopbackCallbackError::Kind::bindFailed, QStringLiteral("listener not started")});
    if (!m_deadline) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] {
            finish(std::unexpected(LoopbackCallbackError{LoopbackCallbackError::Kind::timedOut, {}}));
        });
    }
    // The time runs from this call, not from start(); another call during the wait starts it
    // afresh.
    m_deadline->start(m_timeout);
    QPointer self(this);
    co_await qCoro(this, &LoopbackCallbackServer::done);
    // The server may be destroyed during the wait, and then no member may be touched.
    if (!self)
        co_return std::unexpected(LoopbackCallbackError{LoopbackCallbackError::Kind::stopped, {}});
    co_return std::expected<QUrl, LoopbackCallbackError>(*m_result);
}

void LoopbackCallbackServer::stop() {
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
        // The handlers go first because abort() can emit disconnected at once, which would enter
        // onReadable() and erase from m_buffers during this loop.
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    m_buffers.clear();
    // A result that is already settled is kept, so stopping after a successful callback does not
    // turn it into "stopped".
    if (!m_result)
        finish(std::unexpected(LoopbackCallbackError{LoopbackCallbackError::Kind::stopped, {}}));
}

void LoopbackCallbackServer::finish(std::expected<QUrl, LoopbackCallbackError> result) {
    // The first result wins; a deadline or stop() that comes later changes nothing.
    if (m_result)
        return;
    m_result = std::move(result);
    if (m_deadline)
        m_deadline->stop();
    if (m_server) {
        m_server->close(); // a second browser request is refused from now on
        m_server->deleteLater();
        m_server = nullptr;
    }
    // Emitted last, since the woken waiter reads m_result.
    Q_EMIT done();
}

void LoopbackCallbackServer::onNewConnection() {
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this); // outlives the listener, so its last reply is written out
        if (m_result) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket, false); });
        // Once the peer has closed, no more data can come, so whatever has arrived is judged as it
        // stands.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onReadable(socket, true); });
        // A connection that never completes its request line is dropped; the wait goes on.
        QTimer::singleShot(m_connectionTimeout, socket, [this, socket] { onReadable(socket, true); });
    }
}

void LoopbackCallbackServer::onReadable(QTcpSocket *socket, bool complete) {
    auto it = m_buffers.find(socket);
    // The connection timer still fires after a request was answered; the missing entry makes that
    // late call do nothing.
    if (it == m_buffers.end())
        return;
    // Reads only up to the cap: with 8000 bytes held, at most 192 more are taken. A full buffer is
    // never classified as incomplete, so it does not stay here.
    it->append(socket->read(maxRequestBytes - it->size()));
    const LoopbackRequestOutcome outcome = classifyLoopbackRequest(*it, m_expectedPath, complete);
    using Kind = LoopbackRequestOutcome::Kind;
    // A callback for another sign-in (or a forged one) is refused; the wait goes on.
    const bool accepted =
        outcome.kind == Kind::callback && (!m_expectedState || stateMatches(outcome.url, *m_expectedState));
    // Only an incomplete request keeps its buffer entry; every other outcome ends the connection.
    switch (outcome.kind) {
    case Kind::incomplete: return;
    case Kind::callback: reply(socket, accepted ? 200 : 400); break;
    case Kind::badRequest: reply(socket, 400); break;
    case Kind::notFound: reply(socket, 404); break;
    case Kind::invalid: break;
    }
    // With the entry and our handlers removed, the disconnected signal raised by closing the
    // socket below cannot lead back into this method.
    m_buffers.erase(it);
    socket->disconnect(this);
    if (outcome.kind == Kind::invalid) {
        socket->abort();
        socket->deleteLater();
    } else {
        // Closes once the reply is written; a peer that never reads is cut off.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(std::chrono::seconds(5), socket, [socket] { socket->abort(); });
        // Unlike abort(), this lets the queued reply go out before the socket closes.
        socket->disconnectFromHost();
    }
    // Comes last: the socket has left m_buffers by now, so a waiter that reacts with stop() does
    // not abort the reply.
    if (accepted)
        finish(outcome.url);
}

void LoopbackCallbackServer::reply(QTcpSocket *socket, int status) {
    QByteArray statusText;
    QByteArray body;
    switch (status) {
    case 200:
        statusText = "200 OK";
        body = QStringLiteral("Sign-in complete \u2014 you can close this tab.").toUtf8();
        break;
    case 404:
        statusText = "404 Not Found";
        body = "not found";
        break;
    default:
        statusText = "400 Bad Request";
        body = "bad request";
        break;
    }
    // Content-Length counts bytes, not characters: the success text has 42 characters but 44
    // bytes, because its dash takes three in UTF-8.
    socket->write("HTTP/1.1 " + statusText + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

} // namespace Quenlark
