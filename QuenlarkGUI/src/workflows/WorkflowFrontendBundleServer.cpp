/*
 * Turns a file address into a loopback URL and answers the requests that come back for it. pageUrl
 * opens the listening socket on demand; from then on the event loop drives the rest: acceptPending
 * hands descriptors to adopt, readRequest gathers bytes until readBundleRequest decides, and
 * answer or respond writes one reply and closes. The connection table is the shared state: drop is
 * the one way out of it, whether the peer left, a deadline passed or listening stopped. Token and
 * port outlive a stop, so earlier URLs can work again.
 */
#include "workflows/WorkflowFrontendBundleServer.h"

#include "foundation/UserFile.h"
#include "workflows/BundleRequestReader.h"
#include "workflows/WorkflowFrontendServerController.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quenlark {

namespace {

// Own origin only; inline scripts and styles are allowed (a bundle's pages
// commonly carry them), data and blob URLs for images and fonts.
constexpr char securityPolicy[] =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; connect-src 'self'; form-action 'self'; "
    "base-uri 'self'; frame-ancestors 'none'";

} // namespace

WorkflowFrontendBundleServer::WorkflowFrontendBundleServer(QObject *parent) : QObject(parent) {
    // 16 random bytes become 32 hex characters, drawn once per object, so URLs handed out before a
    // pause keep a matching first segment.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    m_token = bytes.toHex();
    // Deadlines are checked on this tick, so a 2000 ms limit takes effect at roughly 2.1 s.
    m_overdue.setInterval(100);
    connect(&m_overdue, &QTimer::timeout, this, &WorkflowFrontendBundleServer::closeOverdue);
    // After a refusal that found no descriptor at all, accepting pauses a
    // moment instead of waking on the same waiting connection at once.
    m_acceptPause.setSingleShot(true);
    m_acceptPause.setInterval(250);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_acceptNotifier)
            m_acceptNotifier->setEnabled(true);
    });
}

WorkflowFrontendBundleServer::~WorkflowFrontendBundleServer() { stopListening(); }

void WorkflowFrontendBundleServer::setRootDirectory(const QString &directory) {
    if (directory == m_root)
        return;
    // No restart is needed: pageUrl and answer resolve m_root afresh on each call, so the next
    // request already reads from the new directory.
    m_root = directory;
    emit rootDirectoryChanged();
}

void WorkflowFrontendBundleServer::setActive(bool active) {
    if (active == m_active)
        return;
    // Set before listen(), which refuses while inactive. The port is still 0 if no page was ever
    // asked for, and then activation opens nothing.
    m_active = active;
    if (!active)
        stopListening();
    else if (m_port != 0)
        listen(); // a page shown again reaches its files where they were
    emit activeChanged();
}

bool WorkflowFrontendBundleServer::listen() {
    if (m_listenFd >= 0)
        return true;
    if (!m_active)
        return false;
    // Non-blocking, so the accept loop ends with EAGAIN when the queue is empty instead of holding
    // up the main thread.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The port of the last time may still hold closed connections.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Zero on the first run, which lets the kernel choose; later the port used before.
    address.sin_port = htons(m_port);
    bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // The former port has been taken by someone else: any free one will do, but URLs with the old
    // port no longer lead here and pageUrl must be asked again.
    if (!bound && m_port != 0) {
        address.sin_port = 0;
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    // getsockname reads back the port really bound, which is unknown after binding to 0.
    socklen_t length = sizeof address;
    // Room in the kernel's queue for what waits past the cap (it costs no descriptor).
    if (!bound || ::listen(fd, 128) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_port = ntohs(address.sin_port);
    // Failure here does not stop listening; refuseWaitingConnection tries to open the reserve
    // again.
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_acceptNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &WorkflowFrontendBundleServer::acceptPending);
    return true;
}

void WorkflowFrontendBundleServer::stopListening() {
    m_acceptPause.stop();
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    if (m_reserveFd >= 0)
        ::close(m_reserveFd);
    m_reserveFd = -1;
    // A copy of the keys, because drop removes entries from the table. With the notifier already
    // null, drop cannot resume accepting.
    const QList<QTcpSocket *> open = m_connections.keys();
    for (QTcpSocket *socket : open)
        drop(socket);
}

void WorkflowFrontendBundleServer::acceptPending() {
    // A bounded batch per wake-up, so a flood never holds the event loop.
    for (int batch = 0; batch < 64 && m_listenFd >= 0; ++batch) {
        if (m_connections.size() >= maxConnections) {
            // The waiting connection keeps the listening socket readable, so an enabled notifier
            // would fire again and again. drop enables it once there is room.
            m_acceptNotifier->setEnabled(false); // until one closes
            return;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            adopt(fd);
            continue;
        }
        // These concern a single attempt, such as a client that left while queued; the next one
        // may succeed.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EMFILE || errno == ENFILE) && refuseWaitingConnection())
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            m_acceptNotifier->setEnabled(false);
            m_acceptPause.start();
        }
        return; // EAGAIN: nothing is waiting
    }
}

bool WorkflowFrontendBundleServer::refuseWaitingConnection() {
    if (m_reserveFd < 0)
        m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (m_reserveFd < 0)
        return false;
    ::close(m_reserveFd);
    m_reserveFd = -1;
    // Uses the descriptor number just freed. If nothing waits or another thread took the number,
    // this fails and the caller pauses.
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

void WorkflowFrontendBundleServer::adopt(int descriptor) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        // A failed setSocketDescriptor leaves the descriptor with us, hence the close before the
        // socket object goes.
        delete socket;
        return;
    }
    // Entered before the signals are connected, since readRequest ignores sockets it cannot find
    // here.
    m_connections.insert(socket, Connection{{}, std::chrono::steady_clock::now()});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    if (!m_overdue.isActive())
        m_overdue.start();
}

void WorkflowFrontendBundleServer::drop(QTcpSocket *socket) {
    // Makes a second call for the same socket harmless.
    if (!m_connections.remove(socket))
        return;
    // abort() can emit disconnected, which would call back into drop. Deletion is deferred because
    // this may be running inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (m_connections.isEmpty())
        m_overdue.stop();
    if (m_acceptNotifier && !m_acceptPause.isActive() && m_connections.size() < maxConnections)
        m_acceptNotifier->setEnabled(true);
}

void WorkflowFrontendBundleServer::closeOverdue() {
    const auto now = std::chrono::steady_clock::now();
    // Collected first, as dropping during the walk would change the table under the iterator.
    QList<QTcpSocket *> overdue;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const auto age = now - it->acceptedAt;
        // Age counts from acceptance, not from the last byte, so trickling data buys no time. A
        // request line finished at 1.5 s leaves the head until 5 s; the answer's 30 s include the
        // time spent reading.
        if (it->answered ? age > answerTimeout : age > (it->requestLineEnded ? requestHeadTimeout : requestLineTimeout))
            overdue.append(it.key());
    }
    for (QTcpSocket *socket : overdue)
        drop(socket);
}

QUrl WorkflowFrontendBundleServer::pageUrl(const QUrl &address) {
    if (!address.isLocalFile())
        return address;
    // canonicalFilePath is empty for a missing path, which pathLiesInside rejects. listen() comes
    // last in the test below, so a rejected address opens no port.
    const QString root = QFileInfo(m_root).canonicalFilePath();
    const QString file = QFileInfo(address.toLocalFile()).canonicalFilePath();
    if (m_root.isEmpty() || !pathLiesInside(file, root) || file == root || !listen())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    // With root /w/app, the file /w/app/ui/index.html gets the path /token/ui/index.html, the
    // token standing for its 32 characters.
    url.setPath(QLatin1Char('/') + QString::fromLatin1(m_token) + QLatin1Char('/') + QDir(root).relativeFilePath(file));
    url.setQuery(address.query());
    url.setFragment(address.fragment());
    return url;
}

void WorkflowFrontendBundleServer::readRequest(QTcpSocket *socket) {
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = *found;
    if (connection.answered) {
        socket->readAll(); // anything after the head is not read
        return;
    }
    // Keeps the buffer to one byte past the limit: with 16000 bytes held, at most 385 more are
    // read. That extra byte tells an oversized head from one that just fits.
    connection.received += socket->read(maxRequestBytes + 1 - connection.received.size());
    const BundleRequest request = readBundleRequest(connection.received, m_token, maxRequestBytes);
    connection.requestLineEnded = request.requestLineEnded;
    if (request.state == BundleRequest::State::needMore)
        return;
    // Marked and cleared before replying: closing the socket may drop the entry this reference
    // points to.
    connection.answered = true;
    connection.received.clear();
    if (request.state == BundleRequest::State::refused)
        respond(socket, request.status, request.reason, "text/plain", {}, true);
    else
        answer(socket, request.method, request.target, request.host);
}

void WorkflowFrontendBundleServer::answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
                                          const QByteArray &host) {
    // A page of another origin that reaches this port through a name of its
    // own (DNS rebinding) names another host.
    if (host != "127.0.0.1:" + QByteArray::number(m_port)) {
        respond(socket, 421, "Misdirected Request", "text/plain", {}, true);
        return;
    }
    if (method != "GET" && method != "HEAD") {
        respond(socket, 405, "Method Not Allowed", "text/plain", {}, true);
        return;
    }
    const bool withBody = method == "GET";
    const QByteArray prefix = '/' + m_token + '/';
    // The query is cut before decoding, so an encoded question mark stays part of the file name.
    // For /token/css/a%20b.css?v=2 the relative path becomes "css/a b.css".
    QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const QString relative = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(prefix.size())));
    const QString root = QFileInfo(m_root).canonicalFilePath();
    // cleanPath folds any ".." and may well land outside the root; the pathLiesInside test below
    // decides. An empty relative path gives the root itself, and so its index.html.
    QString file = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (QFileInfo(file).isDir())
        file += QStringLiteral("/index.html");
    // Inside the bundle with every link resolved.
    if (root.isEmpty() || relative.contains(QChar(0)) || !pathLiesInside(file, root)) {
        respond(socket, 404, "Not Found", "text/plain", {}, withBody);
        return;
    }
    auto bytes = readUserFile(file, maxFileBytes);
    if (!bytes) {
        respond(socket, 404, "Not Found", "text/plain", {}, withBody);
        return;
    }
    static const QMimeDatabase mimeTypes;
    // Judged by the file name alone, without looking at the content. text/html gains the charset,
    // while image/png stays as it is.
    QByteArray type = mimeTypes.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.startsWith("text/") || type == "application/javascript")
        type += "; charset=utf-8";
    respond(socket, 200, "OK", type, *bytes, withBody);
}

void WorkflowFrontendBundleServer::respond(QTcpSocket *socket, int status, const QByteArray &reason,
                                           const QByteArray &type, const QByteArray &body, bool withBody) {
    // The answer is written at once; the connection closes once it has gone.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    // The body's size even when none is sent: HEAD for a 1200-byte file reports 1200.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += QByteArray("Content-Security-Policy: ") + securityPolicy + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (withBody)
        socket->write(body);
    // Closes only after the buffered bytes are written; the disconnected signal then leads to
    // drop, and closeOverdue steps in if the peer never reads.
    socket->disconnectFromHost();
}

} // namespace Quenlark
