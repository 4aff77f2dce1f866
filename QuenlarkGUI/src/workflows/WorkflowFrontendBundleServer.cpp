#include "workflows/WorkflowFrontendBundleServer.h"

#include "foundation/UserFile.h"
#include "workflows/WorkflowFrontendServerController.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

namespace Quenlark {

namespace {

// Own origin only; inline scripts and styles are allowed (a bundle's pages
// commonly carry them), data and blob URLs for images and fonts.
constexpr char securityPolicy[] =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; connect-src 'self'; form-action 'self'; "
    "base-uri 'self'; frame-ancestors 'none'";

} // namespace

WorkflowFrontendBundleServer::WorkflowFrontendBundleServer(QObject *parent) : QObject(parent) {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    m_token = bytes.toHex();
}

WorkflowFrontendBundleServer::~WorkflowFrontendBundleServer() = default;

void WorkflowFrontendBundleServer::setRootDirectory(const QString &directory) {
    if (directory == m_root)
        return;
    m_root = directory;
    emit rootDirectoryChanged();
}

bool WorkflowFrontendBundleServer::listen() {
    if (m_server)
        return m_server->isListening();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_requests.remove(socket);
                socket->deleteLater();
            });
        }
    });
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl WorkflowFrontendBundleServer::pageUrl(const QUrl &address) {
    if (!address.isLocalFile())
        return address;
    const QString root = QFileInfo(m_root).canonicalFilePath();
    const QString file = QFileInfo(address.toLocalFile()).canonicalFilePath();
    if (m_root.isEmpty() || !pathLiesInside(file, root) || file == root || !listen())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(QLatin1Char('/') + QString::fromLatin1(m_token) + QLatin1Char('/') + QDir(root).relativeFilePath(file));
    url.setQuery(address.query());
    url.setFragment(address.fragment());
    return url;
}

void WorkflowFrontendBundleServer::readRequest(QTcpSocket *socket) {
    QByteArray &request = m_requests[socket];
    request += socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (request.size() > maxRequestBytes) {
            respond(socket, 431, "Request Header Fields Too Large", "text/plain", {}, true);
            m_requests.remove(socket);
        }
        return;
    }
    const QList<QByteArray> lines = request.left(end).split('\n');
    m_requests.remove(socket);
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    QByteArray host;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
            host = line.mid(colon + 1).trimmed();
    }
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        respond(socket, 400, "Bad Request", "text/plain", {}, true);
        return;
    }
    answer(socket, requestLine[0], requestLine[1], host);
}

void WorkflowFrontendBundleServer::answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
                                          const QByteArray &host) {
    // A page of another origin that reaches this port through a name of its
    // own (DNS rebinding) names another host.
    if (host != "127.0.0.1:" + QByteArray::number(m_server->serverPort())) {
        respond(socket, 421, "Misdirected Request", "text/plain", {}, true);
        return;
    }
    if (method != "GET" && method != "HEAD") {
        respond(socket, 405, "Method Not Allowed", "text/plain", {}, true);
        return;
    }
    const bool withBody = method == "GET";
    const QByteArray prefix = '/' + m_token + '/';
    QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if (!path.startsWith(prefix)) {
        respond(socket, 404, "Not Found", "text/plain", {}, withBody);
        return;
    }
    const QString relative = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(prefix.size())));
    const QString root = QFileInfo(m_root).canonicalFilePath();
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
    QByteArray type = mimeTypes.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.startsWith("text/") || type == "application/javascript")
        type += "; charset=utf-8";
    respond(socket, 200, "OK", type, *bytes, withBody);
}

void WorkflowFrontendBundleServer::respond(QTcpSocket *socket, int status, const QByteArray &reason,
                                           const QByteArray &type, const QByteArray &body, bool withBody) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += QByteArray("Content-Security-Policy: ") + securityPolicy + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (withBody)
        socket->write(body);
    socket->disconnectFromHost();
}

} // namespace Quenlark
