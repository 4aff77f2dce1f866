#pragma once
// Whether a workspace session still exists on the cloud service: a GET of
// the session's address with the signed-in user's bearer, 60 s time-out.
// 200 is present, 404 missing, 401/403 an expired sign-in; any other answer,
// a transport failure, a refused address or an address a bearer may not go
// to (neither TLS nor loopback) is backendUnavailable. The bearer function is
// read once per check. Keeps no state; main thread (the transport's).

#include "remote/HTTPTransport.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <optional>

namespace Quenlark {

enum class RemoteWorkspaceSessionPresence { present, missing };

struct RemoteWorkspaceSessionPresenceError {
    enum class Kind { backendUnavailable, authExpired };
    Kind kind = Kind::backendUnavailable;
    QString message; // backendUnavailable only

    static RemoteWorkspaceSessionPresenceError backendUnavailable(QString m) {
        return {Kind::backendUnavailable, std::move(m)};
    }
    static RemoteWorkspaceSessionPresenceError authExpired() { return {Kind::authExpired, {}}; }
    bool operator==(const RemoteWorkspaceSessionPresenceError &) const = default;
};

using BearerSource = std::function<std::optional<QString>()>;

class RemoteWorkspaceSessionPresenceProbe {
public:
    virtual ~RemoteWorkspaceSessionPresenceProbe() = default;
    virtual QCoro::Task<std::expected<RemoteWorkspaceSessionPresence, RemoteWorkspaceSessionPresenceError>>
    checkSessionPresence(QString owner, QString repo, QString sessionId) = 0;
};

class HTTPRemoteWorkspaceSessionPresenceProbe final : public RemoteWorkspaceSessionPresenceProbe {
public:
    // `transport` is not owned and must outlive the probe's checks.
    HTTPRemoteWorkspaceSessionPresenceProbe(QUrl baseURL, BearerSource bearer, HTTPTransport *transport);

    QCoro::Task<std::expected<RemoteWorkspaceSessionPresence, RemoteWorkspaceSessionPresenceError>>
    checkSessionPresence(QString owner, QString repo, QString sessionId) override;

private:
    const QUrl m_baseURL;
    const BearerSource m_bearer;
    HTTPTransport *const m_transport;
};

} // namespace Quenlark
