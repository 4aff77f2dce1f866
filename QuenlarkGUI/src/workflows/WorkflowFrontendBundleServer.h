#pragma once
// WorkflowFrontendBundleServer: serves one front-end bundle's static files to
// its web view over loopback HTTP, so the page is an ordinary web origin that
// can read its own bundle and nothing else: the web view itself reads no file
// URLs. Files are answered under a random first path segment (another local
// user cannot guess the address) for requests naming this server in their
// Host, GET and HEAD only; a path that leaves the bundle (also through a
// link), a file that is not regular or larger than 64 MiB is answered 404.
// Every answer carries a content security policy that keeps the page's
// fetches, scripts, styles and images to this origin.
//
// Any local user can connect to the port, so a connection costs little and
// goes soon: it is refused as soon as its first bytes miss the token, closed
// when its request line has not come within 2 s or its head within 5 s, and
// when its answer has not gone out within 30 s. At most 32 are open; past
// that the server stops accepting until one closes (the rest wait in the
// kernel's queue and spend no descriptor of the application). When the
// process is out of descriptors, the connection waiting is accepted on a
// descriptor kept in reserve and closed at once, so a flood neither stalls
// the server nor takes the descriptors the application needs.
//
// It listens only while `active` (its page is shown) and from the first
// pageUrl of a bundle file; shown again, it takes the same port when it can,
// so a kept page still reaches its files. Loopback TCP rather than a unix
// socket: the web engine loads pages over TCP only. Main thread only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QSocketNotifier;
class QTcpSocket;

namespace Quenlark {

class WorkflowFrontendBundleServer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The bundle directory (an absolute path); changing it serves the new one.
    Q_PROPERTY(QString rootDirectory READ rootDirectory WRITE setRootDirectory NOTIFY rootDirectoryChanged)
    // Whether its page is shown: false closes the port and every connection.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxRequestBytes = 16 * 1024;
    static constexpr int maxConnections = 32;
    static constexpr std::chrono::milliseconds requestLineTimeout{2000};
    static constexpr std::chrono::milliseconds requestHeadTimeout{5000};
    static constexpr std::chrono::milliseconds answerTimeout{30000};

    explicit WorkflowFrontendBundleServer(QObject *parent = nullptr);
    ~WorkflowFrontendBundleServer() override;

    QString rootDirectory() const { return m_root; }
    void setRootDirectory(const QString &directory);
    bool active() const { return m_active; }
    void setActive(bool active);

    // The address the web view loads for `address`: a file URL inside the
    // bundle becomes this server's URL of that file; any other file URL
    // becomes an empty URL (not shown), as does every file URL while the
    // server is not active; other URLs are returned unchanged.
    Q_INVOKABLE QUrl pageUrl(const QUrl &address);

    bool isListening() const { return m_listenFd >= 0; }
    quint16 serverPort() const { return m_port; }
    int openConnectionCount() const { return int(m_connections.size()); }

signals:
    void rootDirectoryChanged();
    void activeChanged();

private:
    struct Connection {
        QByteArray received;
        std::chrono::steady_clock::time_point acceptedAt;
        bool requestLineEnded = false;
        bool answered = false;
    };

    bool listen();
    void stopListening();
    void acceptPending();
    // Out of descriptors: the reserve takes the waiting connection and closes it.
    bool refuseWaitingConnection();
    void adopt(int descriptor);
    void drop(QTcpSocket *socket);
    void closeOverdue();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target, const QByteArray &host);
    void respond(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &type,
                 const QByteArray &body, bool withBody);

    QString m_root;
    QByteArray m_token;
    bool m_active = true;
    int m_listenFd = -1;
    int m_reserveFd = -1;
    quint16 m_port = 0;
    QSocketNotifier *m_acceptNotifier = nullptr; // owned (a child)
    QHash<QTcpSocket *, Connection> m_connections;
    QTimer m_overdue;
    QTimer m_acceptPause;
};

} // namespace Quenlark
