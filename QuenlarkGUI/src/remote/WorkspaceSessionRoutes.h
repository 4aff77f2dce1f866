#pragma once
// WorkspaceSessionRoutes: the cloud service's address of one workspace
// session (api/repos/<owner>/<repo>/workspace/sessions/<id>) and the
// WebSocket address of its terminal. Each value is appended as a path segment
// after the base URL's path, percent-encoded here (a space becomes %20); a "/"
// inside a value is kept and splits it into further segments. A value whose
// split holds a "." or ".." segment would lead the request to another route,
// so no address is built for it. Pure.

#include <QString>
#include <QUrl>

#include <optional>

namespace Quenlark {

namespace WorkspaceSessionRoutes {

std::optional<QUrl> sessionURL(const QUrl &baseURL, const QString &owner, const QString &repo,
                               const QString &sessionId);
// The session URL plus "terminal", with http → ws and https → wss.
std::optional<QUrl> terminalURL(const QUrl &baseURL, const QString &owner, const QString &repo,
                                const QString &sessionId);

// Appends each value's segments (split at "/") to the URL's path, encoded;
// none when a segment is "." or "..".
std::optional<QUrl> appendingPathSegments(const QUrl &url, const QStringList &values);

// A bearer may go to this address: TLS, or a loopback host.
bool mayCarryBearer(const QUrl &url);

} // namespace WorkspaceSessionRoutes

} // namespace Quenlark
