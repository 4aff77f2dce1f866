#pragma once
// The HTTP seam of the cloud sign-in: one request in, body, status and
// header fields out. NetworkHTTPTransport is the production form; tests
// script their own.

#include "remote/OAuth2Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <optional>

namespace Quenlark {

struct HTTPRequest {
    QString method = QStringLiteral("GET");
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // in order; setHeader replaces
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout{60000};

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

struct HTTPTransportResult {
    QByteArray body;
    int statusCode = 0;
    QMap<QString, QString> headers;
    bool operator==(const HTTPTransportResult &) const = default;
};

// Main thread only.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    // Fails with OAuth2Error::transport when the request could not be performed.
    virtual QCoro::Task<std::expected<HTTPTransportResult, OAuth2Error>> send(HTTPRequest request) = 0;
};

} // namespace Quenlark
