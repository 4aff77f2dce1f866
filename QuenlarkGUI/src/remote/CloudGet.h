#pragma once
// One GET of a cloud service route with the signed-in user's bearer. The
// bearer goes only where it may (TLS or a loopback host); no bearer, 401 and
// 403 read as an expired sign-in; a transport failure or a refused address
// is unavailable with its text. Any other answer comes back with its status
// for the caller to read. Main thread (the transport's).

#include "remote/HTTPTransport.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>

namespace Quenlark {

struct CloudGetFailure {
    bool authExpired = false;
    QString message; // when not authExpired
};

QCoro::Task<std::expected<HTTPTransportResult, CloudGetFailure>> getWithBearer(HTTPTransport *transport, QUrl url,
                                                                               std::optional<QString> bearer);

// "HTTP 500" for an answer no caller expects (-1 when no status was read).
QString unexpectedStatusText(int statusCode);

} // namespace Quenlark
