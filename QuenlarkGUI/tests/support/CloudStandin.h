#pragma once
// Starts quenlark-cloud on a free loopback port for one test (with any
// further arguments, e.g. "--demo") and talks to its admin routes. The test
// defines QUENLARK_CLOUD_BIN.

#include "remote/NetworkHTTPTransport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <qcoro/qcorotask.h>

namespace testsupport {

class CloudStandin {
public:
    explicit CloudStandin(const QStringList &arguments = {}) {
        const QString portFile = m_dir.path() + u"/port"_qs;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(QUENLARK_CLOUD_BIN),
                        QStringList{u"--port"_qs, u"0"_qs, u"--port-file"_qs, portFile, u"--exit-with-parent"_qs} +
                            arguments);
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !(QFile::exists(portFile) && QFile(portFile).size() > 0))
            QThread::msleep(20);
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            m_port = file.readAll().trimmed().toUShort();
    }
    ~CloudStandin() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    quint16 port() const { return m_port; }
    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }

    // A call of an admin route; the answer's JSON body.
    QJsonDocument admin(const QString &method, const QString &path, const QByteArray &body = {}) {
        Quenlark::HTTPRequest request;
        request.method = method;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
        if (!body.isEmpty()) {
            request.body = body;
            request.setHeader("Content-Type", "application/json");
        }
        auto result = QCoro::waitFor(m_transport.send(request));
        return result ? QJsonDocument::fromJson(result->body) : QJsonDocument();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    Quenlark::NetworkHTTPTransport m_transport;
};

} // namespace testsupport
