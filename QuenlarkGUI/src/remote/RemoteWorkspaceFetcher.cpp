#include "remote/RemoteWorkspaceFetcher.h"

#include "bridge/StoreRowReader.h"
#include "remote/CloudGet.h"
#include "remote/WorkspaceSessionRoutes.h"

#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

std::optional<UserWorkspaceDTO> decodeWorkspace(const nlohmann::json &json) {
    StoreRowReader r(json, {});
    UserWorkspaceDTO dto;
    dto.workspaceId = r.text("workspace_id");
    dto.repoOwner = r.optionalText("repo_owner");
    dto.repoName = r.optionalText("repo_name");
    dto.title = r.optionalText("title");
    dto.name = r.optionalText("name");
    dto.state = r.optionalText("state");
    dto.status = r.optionalText("status");
    dto.lastAccessedAt = r.optionalDate("last_accessed_at");
    dto.lastActivityAt = r.optionalDate("last_activity_at");
    dto.createdAt = r.optionalDate("created_at");
    if (r.error())
        return std::nullopt;
    return dto;
}

std::optional<std::vector<UserWorkspaceDTO>> decodeArray(const nlohmann::json &json) {
    if (!json.is_array())
        return std::nullopt;
    std::vector<UserWorkspaceDTO> out;
    out.reserve(json.size());
    for (const auto &entry : json) {
        auto dto = decodeWorkspace(entry);
        if (!dto)
            return std::nullopt;
        out.push_back(std::move(*dto));
    }
    return out;
}

} // namespace

QString RemoteWorkspaceFetchError::description() const {
    switch (kind) {
    case Kind::backendUnavailable: return message;
    case Kind::decode: return QStringLiteral("decode: ") + message;
    case Kind::authExpired: return QStringLiteral("Your session has expired. Sign in again.");
    }
    return message;
}

std::optional<std::vector<UserWorkspaceDTO>> decodeUserWorkspaces(const QByteArray &body) {
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    if (json.is_object()) {
        const auto found = json.find("workspaces");
        if (found != json.end())
            if (auto list = decodeArray(*found))
                return list;
    }
    return decodeArray(json);
}

HTTPRemoteWorkspaceFetcher::HTTPRemoteWorkspaceFetcher(QUrl baseURL, BearerSource bearer, HTTPTransport *transport)
    : m_baseURL(std::move(baseURL)), m_bearer(std::move(bearer)), m_transport(transport) {}

QCoro::Task<std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError>>
HTTPRemoteWorkspaceFetcher::fetchWorkspaces(int limit) {
    using Error = RemoteWorkspaceFetchError;
    auto url = WorkspaceSessionRoutes::appendingPathSegments(
        m_baseURL, {QStringLiteral("api"), QStringLiteral("user"), QStringLiteral("workspaces")});
    if (!url)
        co_return std::unexpected(Error::backendUnavailable(QStringLiteral("invalid workspaces address")));
    url->setQuery(QStringLiteral("limit=") + QString::number(limit));
    url->setFragment({});
    const std::optional<QString> bearer = m_bearer ? m_bearer() : std::nullopt;
    auto sent = co_await getWithBearer(m_transport, *url, bearer);
    if (!sent)
        co_return std::unexpected(sent.error().authExpired ? Error::authExpired()
                                                           : Error::backendUnavailable(sent.error().message));
    if (sent->statusCode != 200)
        co_return std::unexpected(Error::backendUnavailable(unexpectedStatusText(sent->statusCode)));
    auto list = decodeUserWorkspaces(sent->body);
    if (!list)
        co_return std::unexpected(Error::decode(QStringLiteral("unexpected payload shape")));
    co_return std::move(*list);
}

} // namespace Quenlark
