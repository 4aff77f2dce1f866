#include "remote/RemoteWorkspaceSessionPresenceProbe.h"

#include "remote/CloudGet.h"
#include "remote/WorkspaceSessionRoutes.h"

namespace Quenlark {

HTTPRemoteWorkspaceSessionPresenceProbe::HTTPRemoteWorkspaceSessionPresenceProbe(QUrl baseURL, BearerSource bearer,
                                                                                 HTTPTransport *transport)
    : m_baseURL(std::move(baseURL)), m_bearer(std::move(bearer)), m_transport(transport) {}

QCoro::Task<std::expected<RemoteWorkspaceSessionPresence, RemoteWorkspaceSessionPresenceError>>
HTTPRemoteWorkspaceSessionPresenceProbe::checkSessionPresence(QString owner, QString repo, QString sessionId) {
    using Error = RemoteWorkspaceSessionPresenceError;
    const auto url = WorkspaceSessionRoutes::sessionURL(m_baseURL, owner, repo, sessionId);
    if (!url)
        co_return std::unexpected(Error::backendUnavailable(QStringLiteral("invalid workspace session address")));
    const std::optional<QString> bearer = m_bearer ? m_bearer() : std::nullopt;
    auto sent = co_await getWithBearer(m_transport, *url, bearer);
    if (!sent)
        co_return std::unexpected(sent.error().authExpired ? Error::authExpired()
                                                           : Error::backendUnavailable(sent.error().message));
    switch (sent->statusCode) {
    case 200: co_return RemoteWorkspaceSessionPresence::present;
    case 404: co_return RemoteWorkspaceSessionPresence::missing;
    default: co_return std::unexpected(Error::backendUnavailable(unexpectedStatusText(sent->statusCode)));
    }
}

} // namespace Quenlark
