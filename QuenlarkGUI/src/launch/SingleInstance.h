#pragma once
// One running application per user: the first start listens on a local
// socket in a directory only the user can enter; a later start hands its open
// request (a URL, or nothing to just bring the window up) to it and exits.
// Only peers of the same user id are served. A socket is taken over only when
// connecting to it is refused (its instance is gone): a first instance that
// is slow to answer (busy, stopped) keeps it and gets the request late, and
// the later start exits as `unreachable` instead of serving beside it.
// Main thread only. It runs before the application's logging is loaded, so
// what went wrong is kept as warnings for whoever logs them.

#include <QObject>
#include <QString>
#include <QUrl>

#include <string>
#include <vector>

class QLocalServer;

namespace Quenlark {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,     // listening; requests arrive as urlReceived
        handedOver,  // a running instance took the request: exit
        standalone,  // no usable socket directory: run without hand-over
        unreachable, // a first instance holds the socket but did not answer: exit, do not run beside it
    };

    explicit SingleInstance(QString directory = defaultDirectory(), QObject *parent = nullptr);

    // $XDG_RUNTIME_DIR/quenlark, else quenlark-instance in the user's own
    // cache directory ($XDG_CACHE_HOME, else ~/.cache), never a shared
    // /tmp name that another user could make first.
    static QString defaultDirectory();
    QString socketPath() const;

    // Hands `url` to a running instance, else starts listening.
    Role start(const QUrl &url);

    // A warning of start(), with the one value it names.
    struct Warning {
        std::string message;
        std::string key;
        QString value;
    };
    const std::vector<Warning> &warnings() const { return m_warnings; }

signals:
    // A request from another start; an empty URL asks only for the window.
    void urlReceived(const QUrl &url);

private:
    bool prepareDirectory();
    enum class HandOver { answered, noInstance, noAnswer };
    HandOver handOver(const QUrl &url);
    void serve();

    QString m_directory;
    QLocalServer *m_server = nullptr;
    std::vector<Warning> m_warnings;
};

} // namespace Quenlark
