/*
 * Lets one process per user own a local socket, while a later one passes its URL there and learns
 * that it was taken. start() works in a fixed order: it checks the directory, tries to hand over,
 * and only when that fails clears the socket path and listens. From then on serve() answers
 * connections and emits what they send as urlReceived. Without a private directory or a listening
 * socket, the process runs standalone.
 */
#include "shell/SingleInstance.h"

#include "foundation/CategoryLogger.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace {

constexpr qint64 maxRequestBytes = 64 * 1024;

// The kernel supplies the uid, not the peer. A failed query counts as another user before the
// zeroed struct is compared, since its uid 0 would match a process run as root.
bool peerIsSameUser(QLocalSocket *socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = int(socket->socketDescriptor());
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString directory, QObject *parent) : QObject(parent), m_directory(directory) {}

QString SingleInstance::defaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path is passed over, as it would depend on the working directory. The fallback
    // carries the uid to keep users apart: uid 1000 gets /tmp/quenlark-1000.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/quenlark");
    return QStringLiteral("/tmp/quenlark-%1").arg(::getuid());
}

QString SingleInstance::socketPath() const { return m_directory + QStringLiteral("/gui.sock"); }

bool SingleInstance::prepareDirectory() {
    // The result of mkdir is ignored because the directory may already exist; lstat judges
    // whatever is there. It does not follow a symbolic link, so a link fails S_ISDIR. Mode 0755
    // fails too, as 0755 & 077 leaves 055.
    const QByteArray path = QFile::encodeName(m_directory);
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    // A real directory of ours that nobody else can enter, else no socket.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        CategoryLogger::lifecycle().log(LogLevel::warning, "Single-instance directory is not private; running alone",
                                        LogMetadata{{"path", m_directory.toStdString()}});
        return false;
    }
    return true;
}

bool SingleInstance::handOver(const QUrl &url) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(1000))
        return false;
    // The newline ends the request: serve() reads nothing until a whole line is there.
    socket.write(url.toEncoded() + '\n');
    if (!socket.waitForBytesWritten(2000))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

SingleInstance::Role SingleInstance::start(const QUrl &url) {
    if (!prepareDirectory())
        return Role::standalone;
    if (handOver(url))
        return Role::handedOver;
    // Nobody answered: a socket file left by a crash is removed.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        CategoryLogger::lifecycle().log(LogLevel::warning, "Single-instance socket could not listen; running alone",
                                        LogMetadata{{"error", m_server->errorString().toStdString()}});
        return Role::standalone;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Role::primary;
}

void SingleInstance::serve() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces, so an unfinished line waits for the next readyRead
            // unless it has outgrown the limit.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxRequestBytes).trimmed();
            // The reply goes out before the signal, so the sender, blocked in handOver(), does not
            // wait for the slots.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit urlReceived(QUrl::fromEncoded(line));
        });
    }
}

} // namespace Quenlark
