#pragma once
// A one-shot HTTP listener on 127.0.0.1 for an OAuth 2 redirect (RFC 8252
// 7.3): listens on a port the system picks, waits for the browser's GET of
// the callback path, answers it with a short page and hands the callback URL
// ("http://127.0.0.1" + the request target) to the waiting caller.
//
// Browsers open stray connections (pre-connects, "/favicon.ico"): a
// connection that sends nothing, a request that is not a GET of the callback
// path, or one that does not arrive within a few seconds is answered 400/404
// or closed, and the wait goes on. With an expected state set, a callback
// whose `state` does not equal it is answered 400 and the wait goes on too,
// so another local program cannot end a sign-in by calling first. The wait
// ends after `timeout` (five minutes by default) or at stop(), with an error.
// Main thread only.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace Quenlark {

struct LoopbackCallbackError {
    enum class Kind { bindFailed, receiveFailed, invalidRequest, pathMismatch, timedOut, stopped };
    Kind kind = Kind::invalidRequest;
    QString message; // bindFailed, receiveFailed
    bool operator==(const LoopbackCallbackError &) const = default;
    QString description() const;
};

// What one request asks for, read from its first line.
struct LoopbackRequestOutcome {
    enum class Kind { callback, badRequest, notFound, incomplete, invalid };
    Kind kind = Kind::incomplete;
    QUrl url; // callback only
};
// Reads the request head received so far; `complete` when the peer sent all it will send.
LoopbackRequestOutcome classifyLoopbackRequest(const QByteArray &received, const QString &expectedPath, bool complete);

class LoopbackCallbackServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackCallbackServer(QString expectedPath, QObject *parent = nullptr);
    ~LoopbackCallbackServer() override;

    // Listens on 127.0.0.1; answers the port.
    std::expected<quint16, LoopbackCallbackError> start();
    // Suspends until the callback arrives, the wait times out or stop() is called.
    QCoro::Task<std::expected<QUrl, LoopbackCallbackError>> waitForCallback();
    // Stops listening; a pending wait ends with `stopped`.
    void stop();

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // Only a callback whose `state` query item equals `state` ends the wait
    // (none: any callback does). An empty state matches no callback.
    void setExpectedState(std::optional<QString> state) { m_expectedState = std::move(state); }
    void setConnectionTimeout(std::chrono::milliseconds timeout) { m_connectionTimeout = timeout; }
    bool isListening() const;

Q_SIGNALS:
    void done(); // m_result is set

private:
    void onNewConnection();
    void onReadable(QTcpSocket *socket, bool complete);
    void reply(QTcpSocket *socket, int status);
    void finish(std::expected<QUrl, LoopbackCallbackError> result);

    QString m_expectedPath;
    QPointer<QTcpServer> m_server;
    QTimer *m_deadline = nullptr;
    std::optional<std::expected<QUrl, LoopbackCallbackError>> m_result;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::optional<QString> m_expectedState;
    std::chrono::milliseconds m_timeout{std::chrono::minutes(5)};
    std::chrono::milliseconds m_connectionTimeout{std::chrono::seconds(10)};
};

} // namespace Quenlark
