/*
 * Settles at start-up whether this process serves others or passes its URL on, then answers later
 * starts. The path through start() is fixed: the directory is checked first, then a hand-over is
 * tried, and only when nobody serves the socket is the old file removed and a server made. The
 * hand-over blocks on socket waits, while serving runs on signals and needs the event loop. Both
 * sides speak one exchange per connection: an encoded URL ended by a newline, answered by "ok" and
 * a newline.
 */
#include "launch/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace {

constexpr qint64 maxRequestBytes = 64 * 1024;

// The kernel reports the user id of the connecting process, so nothing the peer sends can alter
// it. A failed query counts as another user.
bool peerIsSameUser(QLocalSocket *socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = int(socket->socketDescriptor());
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString directory, QObject *parent) : QObject(parent), m_directory(directory) {}

// Relative values of either variable are passed over: XDG_CACHE_HOME="cache" gives the same result
// as an unset one, ~/.cache/quenlark-instance.
QString SingleInstance::defaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/quenlark");
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/quenlark-instance");
}

QString SingleInstance::socketPath() const { return m_directory + QStringLiteral("/gui.sock"); }

bool SingleInstance::prepareDirectory() {
    const QByteArray path = QFile::encodeName(m_directory);
    // mkpath makes only the parents; the last directory comes from mkdir so that it starts with
    // mode 0700. The result of mkdir is not checked because a directory from an earlier start is
    // normal. The lstat below decides instead, and it does not follow a symbolic link. A mode of
    // 0750 fails there, since 0750 & 077 is 050.
    QDir().mkpath(QFileInfo(m_directory).absolutePath());
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    // A real directory of ours that nobody else can enter, else no socket.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        m_warnings.push_back({"Single-instance directory is not private; running alone", "path", m_directory});
        return false;
    }
    return true;
}

SingleInstance::HandOver SingleInstance::handOver(const QUrl &url) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(1000)) {
        // Only a refused connection (or no socket at all) means nobody serves
        // there; a full backlog or a time-out means someone does, slowly.
        const auto error = socket.error();
        if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError)
            return HandOver::noInstance;
        return HandOver::noAnswer;
    }
    // Once connected, the request waits in the socket until the instance reads it.
    socket.write(url.toEncoded() + '\n');
    if (!socket.waitForBytesWritten(2000))
        return HandOver::noAnswer;
    // The reply may arrive in pieces, so this waits until a whole line is there. The five seconds
    // start anew with each piece.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return HandOver::noAnswer;
    }
    return socket.readLine().trimmed() == "ok" ? HandOver::answered : HandOver::noAnswer;
}

SingleInstance::Role SingleInstance::start(const QUrl &url) {
    if (!prepareDirectory())
        return Role::standalone;
    switch (handOver(url)) {
    case HandOver::answered: return Role::handedOver;
    case HandOver::noAnswer:
        m_warnings.push_back(
            {"The running instance did not answer in time; not starting a second one", "path", socketPath()});
        return Role::unreachable;
    case HandOver::noInstance: break;
    }
    // Connecting was refused: the socket file was left by an instance that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_warnings.push_back(
            {"Single-instance socket could not listen; running alone", "error", m_server->errorString()});
        return Role::standalone;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Role::primary;
}

void SingleInstance::serve() {
    // One newConnection signal can stand for several waiting connections, so the queue is emptied
    // here.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request without its newline stays buffered in the socket until more arrives. Past
            // 65536 bytes with no newline the connection is dropped, which bounds the memory a
            // peer can take.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxRequestBytes).trimmed();
            // The answer goes out and is flushed before the signal is emitted, so slow receivers
            // of urlReceived do not use up the sender's wait.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit urlReceived(QUrl::fromEncoded(line));
        });
    }
}

} // namespace Quenlark
