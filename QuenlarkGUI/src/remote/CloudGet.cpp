/*
 * Makes one authorised GET and sorts its failures into an expired sign-in or a message to show.
 * Nothing is retried or refreshed here; that is left to the caller.
 */
#include "remote/CloudGet.h"

#include "remote/WorkspaceSessionRoutes.h"

namespace Quenlark {

QCoro::Task<std::expected<HTTPTransportResult, CloudGetFailure>> getWithBearer(HTTPTransport *transport, QUrl url,
                                                                               std::optional<QString> bearer) {
    if (!bearer)
        co_return std::unexpected(CloudGetFailure{true, {}});
    // Tested before the request is built, so a refused address never reaches the transport with
    // the token.
    if (!WorkspaceSessionRoutes::mayCarryBearer(url))
        co_return std::unexpected(CloudGetFailure{false, QStringLiteral("refusing to send credentials without TLS")});
    HTTPRequest request;
    request.url = url;
    request.setHeader("Authorization", "Bearer " + bearer->toUtf8());
    request.setHeader("Accept", "application/json");
    auto sent = co_await transport->send(std::move(request));
    // An error without a message of its own falls back to its description, which depends on the
    // kind.
    if (!sent)
        co_return std::unexpected(
            CloudGetFailure{false, sent.error().message.isEmpty() ? sent.error().description() : sent.error().message});
    if (sent->statusCode == 401 || sent->statusCode == 403)
        co_return std::unexpected(CloudGetFailure{true, {}});
    co_return std::move(*sent);
}

QString unexpectedStatusText(int statusCode) {
    // Zero and negative values both read "HTTP -1".
    return QStringLiteral("HTTP ") + QString::number(statusCode > 0 ? statusCode : -1);
}

} // namespace Quenlark
