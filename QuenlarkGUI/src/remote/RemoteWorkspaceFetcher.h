#pragma once
// The signed-in user's cloud workspaces over the service's REST interface:
// GET api/user/workspaces?limit=N with the bearer (read once per fetch), 60 s
// time-out. A 200 body is the {"workspaces": [...]} envelope or a bare array
// (in the order sent); 401/403 are an expired sign-in; any other status, a
// transport failure or an address a bearer may not go to (neither TLS nor
// loopback) is backendUnavailable; any other 200 body is decode "unexpected
// payload shape". Dates read as the cache rows' dates do. Keeps no state.

#include "bridge/StoreDate.h"
#include "remote/HTTPTransport.h"
#include "remote/RemoteWorkspaceSessionPresenceProbe.h"

#include <QString>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct UserWorkspaceDTO {
    std::string workspaceId;
    std::optional<std::string> repoOwner;
    std::optional<std::string> repoName;
    std::optional<std::string> title;
    std::optional<std::string> name;
    std::optional<std::string> state;
    std::optional<std::string> status;
    std::optional<StoreDate> lastAccessedAt;
    std::optional<StoreDate> lastActivityAt;
    std::optional<StoreDate> createdAt;

    bool operator==(const UserWorkspaceDTO &) const = default;
};

struct RemoteWorkspaceFetchError {
    enum class Kind { backendUnavailable, decode, authExpired };
    Kind kind = Kind::backendUnavailable;
    QString message; // backendUnavailable and decode

    static RemoteWorkspaceFetchError backendUnavailable(QString m) { return {Kind::backendUnavailable, std::move(m)}; }
    static RemoteWorkspaceFetchError decode(QString m) { return {Kind::decode, std::move(m)}; }
    static RemoteWorkspaceFetchError authExpired() { return {Kind::authExpired, {}}; }
    bool operator==(const RemoteWorkspaceFetchError &) const = default;
    QString description() const;
};

// The envelope, else a bare array; none for any other shape.
std::optional<std::vector<UserWorkspaceDTO>> decodeUserWorkspaces(const QByteArray &body);

class RemoteWorkspaceFetcher {
public:
    virtual ~RemoteWorkspaceFetcher() = default;
    virtual QCoro::Task<std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError>>
    fetchWorkspaces(int limit) = 0;
};

class HTTPRemoteWorkspaceFetcher final : public RemoteWorkspaceFetcher {
public:
    // `transport` is not owned and must outlive the fetches.
    HTTPRemoteWorkspaceFetcher(QUrl baseURL, BearerSource bearer, HTTPTransport *transport);

    QCoro::Task<std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError>>
    fetchWorkspaces(int limit) override;

private:
    const QUrl m_baseURL;
    const BearerSource m_bearer;
    HTTPTransport *const m_transport;
};

} // namespace Quenlark
