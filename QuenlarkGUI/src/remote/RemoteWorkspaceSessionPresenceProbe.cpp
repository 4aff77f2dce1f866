#include "remote/RemoteWorkspaceSessionPresenceProbe.h"

#include "remote/WorkspaceSessionRoutes.h"

namespace Quenlark {

HTTPRemoteWorkspaceSessionPresenceProbe::HTTPRemoteWorkspaceSessionPresenceProbe(QUrl baseURL, BearerSource bearer,
                                                                                 HTTPTransport *transport)
    : m_baseURL(std::move(baseURL)), m_bearer(std::move(bearer)), m_transport(transport) {}

QCoro::Task<std::expected<RemoteWorkspaceSessionPresence, RemoteWorkspaceSessionPresenceError>>
HTTPRemoteWorkspaceSessionPresenceProbe::checkSessionPresence(QString owner, QString repo, QString sessionId) {
    using Error = RemoteWorkspaceSessionPresenceError;
    const std::optional<QString> token = m_bearer ? m_bearer() : std::nullopt;
    if (!token)
        co_return std::unexpected(Error::authExpired());
    const auto url = WorkspaceSessionRoutes::sessionURL(m_baseURL, owner, repo, sessionId);
    if (!url)
        co_return std::unexpected(Error::backendUnavailable(QStringLiteral("invalid workspace session address")));
    if (!WorkspaceSessionRoutes::mayCarryBearer(*url))
        co_return std::unexpected(
            Error::backendUnavailable(QStringLiteral("refusing to send credentials without TLS")));
    HTTPRequest request;
    request.url = *url;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader("Accept", "application/json");
    auto sent = co_await m_transport->send(std::move(request));
    if (!sent)
        co_return std::unexpected(Error::backendUnavailable(sent.error().message.isEmpty() ? sent.error().description()
                                                                                           : sent.error().message));
    switch (sent->statusCode) {
    case 200: co_return RemoteWorkspaceSessionPresence::present;
    case 404: co_return RemoteWorkspaceSessionPresence::missing;
    case 401:
    case 403: co_return std::unexpected(Error::authExpired());
    default:
        co_return std::unexpected(Error::backendUnavailable(
            QStringLiteral("HTTP ") + QString::number(sent->statusCode > 0 ? sent->statusCode : -1)));
    }
}

} // namespace Quenlark
