#pragma once
// WorkflowFrontendBundleServer: serves one front-end bundle's static files to
// its web view over loopback HTTP, so the page is an ordinary web origin that
// can read its own bundle and nothing else: the web view itself reads no file
// URLs. Files are answered under a random first path segment (another local
// user cannot guess the address) for requests naming this server in their
// Host, GET and HEAD only; a path that leaves the bundle (also through a
// link), a file that is not regular or larger than 64 MiB is answered 404.
// Every answer carries a content security policy that keeps the page's
// fetches, scripts, styles and images to this origin. Listens from the first
// pageUrl of a bundle file until it goes. Main thread only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QTcpServer;
class QTcpSocket;

namespace Quenlark {

class WorkflowFrontendBundleServer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The bundle directory (an absolute path); changing it serves the new one.
    Q_PROPERTY(QString rootDirectory READ rootDirectory WRITE setRootDirectory NOTIFY rootDirectoryChanged)

public:
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxRequestBytes = 16 * 1024;

    explicit WorkflowFrontendBundleServer(QObject *parent = nullptr);
    ~WorkflowFrontendBundleServer() override;

    QString rootDirectory() const { return m_root; }
    void setRootDirectory(const QString &directory);

    // The address the web view loads for `address`: a file URL inside the
    // bundle becomes this server's URL of that file; any other file URL
    // becomes an empty URL (not shown); other URLs are returned unchanged.
    Q_INVOKABLE QUrl pageUrl(const QUrl &address);

signals:
    void rootDirectoryChanged();

private:
    bool listen();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target, const QByteArray &host);
    static void respond(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &type,
                        const QByteArray &body, bool withBody);

    QString m_root;
    QByteArray m_token;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

} // namespace Quenlark
